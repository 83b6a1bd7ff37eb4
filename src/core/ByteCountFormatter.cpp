/*
 * Turns a byte count into text by choosing a unit, rounding to that unit's precision and trimming
 * padding zeros in the current locale's digits.
 */
#include "core/ByteCountFormatter.h"

#include <QLocale>
#include <array>
#include <cmath>

namespace sorvane::ByteCountFormatter {

namespace {
struct Unit {
    const char* name;
    double size;
    int fractionDigits;
};
constexpr std::array<Unit, 3> kUnits = {{{"KB", 1e3, 0}, {"MB", 1e6, 1}, {"GB", 1e9, 2}}};

QString number(const QLocale& locale, double value, int digits)
{
    QString text = locale.toString(value, 'f', digits);
    if (digits == 0)
        return text;
    // Adaptive precision shows no padding zeros: 1.50 GB reads 1.5 GB, 2.00 GB reads 2 GB.
    const QString point = locale.decimalPoint();
    const QString zero = locale.zeroDigit();
    const qsizetype pointAt = text.lastIndexOf(point);
    // Without this return, a pointAt of -1 would let the loop below strip the zeros of a whole
    // number, "100" to "1".
    if (pointAt < 0)
        return text;
    while (text.size() > pointAt + point.size() && text.endsWith(zero))
        text.chop(zero.size());
    if (text.size() == pointAt + point.size())
        text.chop(point.size());
    return text;
}

double roundTo(double value, int digits)
{
    double scale = 1;
    for (int i = 0; i < digits; ++i)
        scale *= 10;
    return std::round(value * scale) / scale;
}
} // namespace

QString sorvaneString(qint64 bytes)
{
    if (bytes < 1)
        return QStringLiteral("0 B");
    // Plain bytes run up to 1024 although the units count in thousands: 1023 reads "1023 B", 1024
    // reads "1 KB".
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    std::size_t index = 0;
    if (bytes >= 1'000'000'000)
        index = 2;
    else if (bytes >= 1'000'000)
        index = 1;
    // A value that rounds up to 1000 of its unit reads as 1 of the next unit.
    while (index + 1 < kUnits.size()
           && roundTo(double(bytes) / kUnits[index].size, kUnits[index].fractionDigits) >= 1000)
        ++index;
    // 999'600 bytes start in KB, round to 1000 there and so arrive here as MB, where 0.9996 shows
    // as "1 MB". GB is the last unit, so larger counts stay in it.
    const Unit& unit = kUnits[index];
    const QLocale locale;
    return number(locale, double(bytes) / unit.size, unit.fractionDigits) + QLatin1Char(' ')
        + QLatin1String(unit.name);
}

} // namespace sorvane::ByteCountFormatter
