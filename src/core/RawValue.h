#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

namespace sorvane {

// Every enumeration with raw values specialises allCases<E>() next to its
// rawValue(E); fromRawValue then accepts exactly those raw values, case-sensitively.
template <typename E>
const QList<E>& allCases();

template <typename E>
std::optional<E> fromRawValue(QStringView raw)
{
    for (E value : allCases<E>()) {
        if (rawValue(value) == raw)
            return value;
    }
    return std::nullopt;
}

} // namespace sorvane
