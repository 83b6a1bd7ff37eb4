#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace sorvane::AcceptanceArguments {

// The element right after the first occurrence of `name`, whatever it holds;
// nothing when the switch is absent or last.
std::optional<QString> argumentValue(const QString& name, const QStringList& arguments);
// A decimal integer with an optional sign and nothing else, or nothing.
std::optional<long long> parseInteger(const QString& text);
// Process arguments as a list, program path first.
QStringList fromArgv(int argc, char** argv);

// Output of the runners: lines to standard output (newline added), texts to
// standard error as they stand.
void printLine(const QString& line);
void writeError(const QString& text);

} // namespace sorvane::AcceptanceArguments
