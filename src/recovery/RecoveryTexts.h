#pragma once

#include <QDateTime>
#include <QString>

namespace sorvane::RecoveryTexts {

// Whole seconds of finish - start (at least 1): "42s" or "75m 3s" (no hour unit).
QString duration(const QDateTime& startedAt, const QDateTime& finishedAt);
// The current time as ISO 8601 in UTC to the second with a trailing Z.
QString isoNow();
// "3 folders not fully read", in `language`.
QString foldersNotFullyRead(int count, const QString& language);
// What a deleted-file scan that a limit ended says in place of the
// overwritten-files text: that it stopped, and how many folders it left.
QString stoppedAtReadLimit(int foldersNotFullyRead, const QString& language);

} // namespace sorvane::RecoveryTexts
