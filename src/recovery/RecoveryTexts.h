#pragma once

#include <QDateTime>
#include <QString>

namespace sorvane::RecoveryTexts {

// Whole seconds of finish - start (at least 1): "42s" or "75m 3s" (no hour unit).
QString duration(const QDateTime& startedAt, const QDateTime& finishedAt);
// The current time as ISO 8601 in UTC to the second with a trailing Z.
QString isoNow();

} // namespace sorvane::RecoveryTexts
