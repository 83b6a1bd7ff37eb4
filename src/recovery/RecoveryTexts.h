#pragma once

#include <QDateTime>
#include <QString>

namespace sorvane::RecoveryTexts {

// "0 B", "512 B", then decimal KB/MB/GB with adaptive precision (file count style).
QString byteCount(qint64 bytes);
// Short relative date text such as "3 min. ago" or "in 2 days".
QString relativeDate(const QDateTime& date, const QDateTime& now = QDateTime::currentDateTimeUtc());
// Whole seconds of finish - start (at least 1): "42s" or "75m 3s" (no hour unit).
QString duration(const QDateTime& startedAt, const QDateTime& finishedAt);
// The current time as ISO 8601 in UTC to the second with a trailing Z.
QString isoNow();

} // namespace sorvane::RecoveryTexts
