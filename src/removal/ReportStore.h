#pragma once

#include "core/CleanupReport.h"

#include <QList>
#include <QString>
#include <optional>

namespace sorvane {

// The cleanup history in "cleanup-history.json": newest first, at most 100
// reports, dates as seconds since 2001-01-01. The store keeps nothing in memory.
namespace ReportStore {

// The stored reports in file order; an entry that cannot be read is skipped, the
// rest are kept. Empty when there is no usable file.
QList<CleanupReport> load();
// Writes the first 100 reports atomically. A failure is logged, never thrown,
// and its text returned (nothing on success), so a caller that must not pretend
// the history changed can tell.
std::optional<QString> save(const QList<CleanupReport>& reports);

inline constexpr int maximumReports = 100;

namespace detail {
QString fileURL();
} // namespace detail

} // namespace ReportStore
} // namespace sorvane
