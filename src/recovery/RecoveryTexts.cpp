/*
 * Builds the recovery texts for durations, the current time and folder counts; the folder texts
 * are looked up by key and language.
 */
#include "recovery/RecoveryTexts.h"

#include "core/I18n.h"

namespace sorvane::RecoveryTexts {

QString duration(const QDateTime& startedAt, const QDateTime& finishedAt)
{
    // The division drops the fraction, so 59,900 ms shows as "59s". A finish before the start
    // gives zero or less, which the next step raises to 1.
    qint64 seconds = startedAt.msecsTo(finishedAt) / 1000;
    if (seconds < 1)
        seconds = 1;
    if (seconds < 60)
        return QStringLiteral("%1s").arg(seconds);
    return QStringLiteral("%1m %2s").arg(seconds / 60).arg(seconds % 60);
}

QString isoNow()
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}

QString foldersNotFullyRead(int count, const QString& language)
{
    return I18n::counted(count, QStringLiteral("folderNotFullyRead"), QStringLiteral("foldersNotFullyRead"), language);
}

QString stoppedAtReadLimit(int foldersNotFullyRead, const QString& language)
{
    return I18n::t(QStringLiteral("deletedScanStoppedAtLimit"), language).arg(RecoveryTexts::foldersNotFullyRead(foldersNotFullyRead, language));
}

} // namespace sorvane::RecoveryTexts
