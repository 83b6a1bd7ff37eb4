/*
 * Measures calendar distances from the earlier moment to the later one and negates the result for
 * the reverse direction, which is what makes it round toward zero.
 */
#include "core/CalendarMath.h"

namespace sorvane::CalendarMath {

namespace {
// Whole days from a to b in local wall-clock terms, for a <= b.
qint64 forwardDays(const QDateTime& a, const QDateTime& b)
{
    // The date difference is one too high when b's time of day is still before a's: Mar 1 18:00 to
    // Mar 3 09:00 starts at 2 and drops to 1.
    qint64 days = a.date().daysTo(b.date());
    while (days > 0 && a.addDays(days) > b)
        --days;
    return days;
}

Components forward(const QDateTime& fromUtc, const QDateTime& toUtc)
{
    const QDateTime a = fromUtc.toLocalTime();
    const QDateTime b = toUtc.toLocalTime();
    Components c;
    qint64 months = qint64(b.date().year() - a.date().year()) * 12 + (b.date().month() - a.date().month());
    // addMonths() clamps to the end of a month: Jan 31 to Mar 1 in a common year starts at 2
    // months, drops to 1 (Feb 28) and leaves 1 day.
    while (months > 0 && a.addMonths(int(months)) > b)
        --months;
    const QDateTime afterMonths = a.addMonths(int(months));
    c.years = months / 12;
    c.months = months % 12;
    // Weeks split the days left after whole months, so 17 days become 2 weeks and 3 days.
    const qint64 days = forwardDays(afterMonths, b);
    c.weeks = days / 7;
    c.days = days % 7;
    const QDateTime afterDays = afterMonths.addDays(days);
    const qint64 seconds = qMax<qint64>(0, afterDays.secsTo(b));
    c.hours = seconds / 3600;
    c.minutes = (seconds % 3600) / 60;
    c.seconds = seconds % 60;
    return c;
}
} // namespace

qint64 wholeDays(const QDateTime& from, const QDateTime& to)
{
    if (!from.isValid() || !to.isValid())
        return 0;
    if (to >= from)
        return forwardDays(from.toLocalTime(), to.toLocalTime());
    return -forwardDays(to.toLocalTime(), from.toLocalTime());
}

Components difference(const QDateTime& from, const QDateTime& to)
{
    if (!from.isValid() || !to.isValid())
        return {};
    if (to >= from)
        return forward(from, to);
    Components c = forward(to, from);
    c.years = -c.years;
    c.months = -c.months;
    c.weeks = -c.weeks;
    c.days = -c.days;
    c.hours = -c.hours;
    c.minutes = -c.minutes;
    c.seconds = -c.seconds;
    return c;
}

} // namespace sorvane::CalendarMath
