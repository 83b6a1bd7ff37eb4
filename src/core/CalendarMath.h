#pragma once

#include <QDateTime>
#include <QtGlobal>

namespace sorvane {

// Calendar differences in the user's local time (Gregorian), so a day is a
// calendar day also across daylight-saving changes.
namespace CalendarMath {

struct Components {
    qint64 years = 0;
    qint64 months = 0;
    qint64 weeks = 0;
    qint64 days = 0;
    qint64 hours = 0;
    qint64 minutes = 0;
    qint64 seconds = 0;
};

// Whole calendar days from `from` to `to`, rounded toward zero; negative when
// `to` lies before `from`.
qint64 wholeDays(const QDateTime& from, const QDateTime& to);

// Years, months, weeks, days, hours, minutes and seconds from `from` to `to`,
// each rounded toward zero, all with the sign of the difference.
Components difference(const QDateTime& from, const QDateTime& to);

} // namespace CalendarMath

} // namespace sorvane
