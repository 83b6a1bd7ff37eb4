#include "recovery/RecoveryTexts.h"

#include <QLocale>
#include <cmath>

namespace sorvane::RecoveryTexts {

namespace {
QString trimmedNumber(double value, int decimals)
{
    QString text = QLocale(QLocale::English).toString(value, 'f', decimals);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}
} // namespace

QString byteCount(qint64 bytes)
{
    if (bytes < 1)
        return QStringLiteral("0 B");
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    const double value = double(bytes);
    if (value < 1e6)
        return trimmedNumber(std::round(value / 1e3), 0) + QStringLiteral(" KB");
    if (value < 1e9)
        return trimmedNumber(value / 1e6, 1) + QStringLiteral(" MB");
    return trimmedNumber(value / 1e9, 2) + QStringLiteral(" GB");
}

QString relativeDate(const QDateTime& date, const QDateTime& now)
{
    const qint64 seconds = date.secsTo(now);
    const qint64 magnitude = seconds < 0 ? -seconds : seconds;
    struct Unit { qint64 size; const char* name; };
    static const Unit units[] = {
        {365 * 86400, "yr."}, {30 * 86400, "mo."}, {7 * 86400, "wk."},
        {86400, "day"}, {3600, "hr."}, {60, "min."}, {1, "sec."},
    };
    QString amount = QStringLiteral("now");
    for (const Unit& unit : units) {
        if (magnitude >= unit.size) {
            const qint64 count = magnitude / unit.size;
            QString name = QString::fromLatin1(unit.name);
            if (name == QLatin1String("day") && count != 1)
                name = QStringLiteral("days");
            amount = QStringLiteral("%1 %2").arg(count).arg(name);
            break;
        }
    }
    if (amount == QLatin1String("now"))
        return amount;
    return seconds >= 0 ? amount + QStringLiteral(" ago") : QStringLiteral("in ") + amount;
}

QString duration(const QDateTime& startedAt, const QDateTime& finishedAt)
{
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

} // namespace sorvane::RecoveryTexts
