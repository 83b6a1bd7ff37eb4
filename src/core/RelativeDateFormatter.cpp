/*
 * Words the gap between two moments as one number and unit; the public function supplies the
 * current time and the default locale, and the detail function works from its arguments.
 */
#include "core/RelativeDateFormatter.h"

#include "core/CalendarMath.h"

#include <array>

namespace sorvane::RelativeDateFormatter {

namespace detail {

namespace {
struct UnitText {
    const char* english;      // short English unit for every count but one
    const char* englishOne;   // short English unit for one
    const char* chinese;
};
} // namespace

QString sorvaneString(const QDateTime& date, const QDateTime& now, const QLocale& locale)
{
    const CalendarMath::Components c = CalendarMath::difference(now, date);
    // Order matters: the loop stops at the first non-zero count, so the units run from largest to
    // smallest, and seconds must stay last as the fallback for a zero difference.
    const std::array<std::pair<qint64, UnitText>, 7> units = {{
        {c.years, {"yr.", "yr.", "年"}},
        {c.months, {"mo.", "mo.", "个月"}},
        {c.weeks, {"wk.", "wk.", "周"}},
        {c.days, {"days", "day", "天"}},
        {c.hours, {"hr.", "hr.", "小时"}},
        {c.minutes, {"min.", "min.", "分钟"}},
        {c.seconds, {"sec.", "sec.", "秒钟"}},
    }};
    // The largest non-zero unit; a difference of nothing reads as zero seconds ahead.
    qint64 value = 0;
    UnitText unit = units.back().second;
    for (const auto& [count, text] : units) {
        if (count != 0) {
            value = count;
            unit = text;
            break;
        }
    }
    // The sign of the chosen count decides the direction. With -3 days and -5 hours the count is
    // -3, giving "3 days ago"; the hours are dropped, not rounded.
    const bool past = value < 0;
    const qint64 magnitude = past ? -value : value;
    const QString number = locale.toString(magnitude);
    if (locale.language() == QLocale::Chinese)
        return number + QString::fromUtf8(unit.chinese) + (past ? QStringLiteral("前") : QStringLiteral("后"));
    const QString text = number + QLatin1Char(' ')
        + QString::fromUtf8(magnitude == 1 ? unit.englishOne : unit.english);
    return past ? text + QStringLiteral(" ago") : QStringLiteral("in ") + text;
}

} // namespace detail

QString sorvaneString(const QDateTime& date)
{
    return detail::sorvaneString(date, QDateTime::currentDateTimeUtc(), QLocale());
}

} // namespace sorvane::RelativeDateFormatter
