#pragma once

#include <QString>

namespace sorvane {

// The fallback when the text has no characters at all (blanks count as text).
inline QString ifEmpty(const QString& text, const QString& fallback)
{
    return text.isEmpty() ? fallback : text;
}

} // namespace sorvane
