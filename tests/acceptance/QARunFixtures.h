#pragma once

#include <QDir>
#include <QString>
#include <QStringList>
#include <functional>

namespace sorvane::test {

// Collects the lines a self-check prints.
struct PrintedLines {
    QStringList lines;
    std::function<void(const QString&)> sink()
    {
        return [this](const QString& line) { lines << line; };
    }
};

// Names in a folder that begin with the prefix (hidden ones included).
inline QStringList entriesStartingWith(const QString& folder, const QString& prefix)
{
    return QDir(folder).entryList({prefix + QLatin1Char('*')},
                                  QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::CaseSensitive);
}

inline QStringList entriesOf(const QString& folder)
{
    return entriesStartingWith(folder, QString());
}

} // namespace sorvane::test
