#pragma once

#include "core/SorvaneError.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <ostream>

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* os) { *os << '[' << list.join(QStringLiteral(", ")).toStdString() << ']'; }

namespace sorvane::test {

// The user-facing text of what the action throws, or "<no error>".
inline QString errorText(const std::function<void()>& action)
{
    try {
        action();
    } catch (const SorvaneError& error) {
        return error.description();
    }
    return QStringLiteral("<no error>");
}

} // namespace sorvane::test
