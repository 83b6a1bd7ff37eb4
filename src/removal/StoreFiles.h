#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace sorvane::StoreFiles {

// Creates the file's folder (with its parents) and writes the bytes atomically:
// the old file stays whole until the new one is complete. Returns the failure's
// text, or nothing on success.
std::optional<QString> writeAtomically(const QString& path, const QByteArray& bytes);

// One warning line in the log, taken as plain text.
void logLine(const QString& text);

// A JSON number that holds a whole 64-bit integer exactly.
std::optional<qint64> exactInteger(const QJsonValue& value);

// ISO-8601 internet date and time in UTC with whole seconds and "Z".
QString isoDateText(const QDateTime& date);
// Reads that form (an offset instead of "Z" is accepted, a fraction is not).
std::optional<QDateTime> isoDate(const QJsonValue& value);

} // namespace sorvane::StoreFiles
