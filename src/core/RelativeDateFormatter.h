#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace sorvane {

// Relative-date text in short units and numeric style: always a number with a
// unit ("3 days ago", "in 1 hr."), never a named day. The largest non-zero
// calendar unit of the difference is shown. The locale is the current locale,
// not the interface language; Chinese locales get Chinese units, all others English.
namespace RelativeDateFormatter {
QString sorvaneString(const QDateTime& date);

namespace detail {
QString sorvaneString(const QDateTime& date, const QDateTime& now, const QLocale& locale);
} // namespace detail
} // namespace RelativeDateFormatter

} // namespace sorvane
