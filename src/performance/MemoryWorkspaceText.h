#pragma once

#include "core/ResourceAppRow.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The performance check's texts: English and Simplified Chinese pairs chosen by
// the interface language (Chinese only for "简体中文"). Pure functions.
namespace sorvane::MemoryWorkspaceText {

bool isChinese(const QString& language);
// The Chinese text when the language is Simplified Chinese, else the English.
QString text(const QString& language, const QString& chinese, const QString& english);
// A byte count, clamped to the signed 64-bit range; "Unknown" when absent.
QString bytes(const QString& language, std::optional<std::uint64_t> value);
// The memory-pressure level 1, 2 or 4; anything else is unknown.
QString pressureLabel(const QString& language, std::optional<std::int64_t> pressure);
// One sentence on why a row is as it is; `now` decides "running for over a day".
QString reason(const QString& language, const ResourceAppRow& row, const QDateTime& now);
QString protectionLabel(const QString& language, const ResourceAppRow& row);
// "At least " prefix when some footprints were unreadable.
QString memoryText(const QString& language, const ResourceAppRow& row);
QString cpuText(const QString& language, const ResourceAppRow& row);
QString processCountText(const QString& language, const ResourceAppRow& row);
// The display text of a quit outcome code.
QString outcome(const QString& language, const QString& code);

} // namespace sorvane::MemoryWorkspaceText
