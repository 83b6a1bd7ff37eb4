#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace sorvane::StoreFiles {

// Creates the file's folder (with its parents) and writes the bytes atomically:
// to a temporary file beside it, flushed to the disk, then renamed over it, so
// the old file stays whole until the new one is complete. A link is followed;
// a replaced file keeps its mode. Returns the failure's text, or nothing on success;
// a path that is not UTF-8 (FileNames::readsAsText) is refused and creates nothing.
std::optional<QString> writeAtomically(const QString& path, const QByteArray& bytes);

// Renames a store file that cannot be read as a whole to a dated name beside it
// ("cleanup-history.json" becomes "cleanup-history.unreadable-20250301-083000.json",
// with "-2", "-3" ... when taken), never replacing anything, so the next save
// cannot overwrite it. Returns the new path, or nothing when no file was there or
// it could not be renamed (logged).
std::optional<QString> setAside(const QString& path);

// Removes what atomic writes of these files that were cut off left behind:
// regular files of ours named as writeAtomically names its temporaries,
// "<file name>.sorvane-save-" and six letters or digits, beside each; no other
// name. Run at start with every file the application saves atomically in its
// data folder.
void removeLeftoverTemporaryFiles(const QStringList& paths);

// One warning line in the log, taken as plain text.
void logLine(const QString& text);

// A JSON number that holds a whole 64-bit integer exactly.
std::optional<qint64> exactInteger(const QJsonValue& value);

// ISO-8601 internet date and time in UTC with whole seconds and "Z".
QString isoDateText(const QDateTime& date);
// Reads that form (an offset instead of "Z" is accepted, a fraction is not).
std::optional<QDateTime> isoDate(const QJsonValue& value);

namespace detail {
// What only this writer puts into its temporaries' names, after the file's own.
inline constexpr char temporaryInfix[] = ".sorvane-save-";
// writeAtomically(), calling `beforeRename` with the temporary's path once it is
// written; a test throws from there to leave what a save cut off leaves.
std::optional<QString> writeAtomically(const QString& path, const QByteArray& bytes,
                                       const std::function<void(const QString&)>& beforeRename);
} // namespace detail

} // namespace sorvane::StoreFiles
