#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>

namespace sorvane::StoreFiles {

// Creates the file's folder (with its parents) and writes the bytes atomically:
// the old file stays whole until the new one is complete. Returns the failure's
// text, or nothing on success; a path that is not UTF-8 (FileNames::readsAsText)
// is refused and creates nothing.
std::optional<QString> writeAtomically(const QString& path, const QByteArray& bytes);

// Renames a store file that cannot be read as a whole to a dated name beside it
// ("cleanup-history.json" becomes "cleanup-history.unreadable-20250301-083000.json",
// with "-2", "-3" ... when taken), never replacing anything, so the next save
// cannot overwrite it. Returns the new path, or nothing when no file was there or
// it could not be renamed (logged).
std::optional<QString> setAside(const QString& path);

// Removes what atomic writes of these files that were cut off left behind:
// regular files of ours named "<file name>.XXXXXX" beside each. Run at start
// with every file the application saves atomically in its data folder.
void removeLeftoverTemporaryFiles(const QStringList& paths);

// One warning line in the log, taken as plain text.
void logLine(const QString& text);

// A JSON number that holds a whole 64-bit integer exactly.
std::optional<qint64> exactInteger(const QJsonValue& value);

// ISO-8601 internet date and time in UTC with whole seconds and "Z".
QString isoDateText(const QDateTime& date);
// Reads that form (an offset instead of "Z" is accepted, a fraction is not).
std::optional<QDateTime> isoDate(const QJsonValue& value);

} // namespace sorvane::StoreFiles
