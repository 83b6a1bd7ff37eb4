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
// rest are kept. Empty when there is no usable file. A file that cannot be read
// as a whole is first set aside under a dated name (StoreFiles::setAside) and
// what could be read is written back, so nothing unread is ever overwritten.
struct Loaded {
    QList<CleanupReport> reports;
    std::optional<QString> setAsidePath; // where the unreadable file went
};
Loaded loadKeepingUnreadable();
QList<CleanupReport> load();
// Writes the first 100 reports atomically; a failure is logged, never thrown.
// A file there that cannot be read as a whole is set aside first. The caller
// learns both: the failure text (none on success), so it need not pretend the
// history changed, and where an unreadable file went.
struct Saved {
    std::optional<QString> error;
    std::optional<QString> setAsidePath;
};
Saved save(const QList<CleanupReport>& reports);

inline constexpr int maximumReports = 100;

namespace detail {
QString fileURL();
} // namespace detail

} // namespace ReportStore
} // namespace sorvane
