#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

namespace sorvane::platform {

// The user's Trash, as the freedesktop.org Trash layout that file managers and
// command-line trash tools share: "<trash>/files/<name>" holds the item and
// "<trash>/info/<name>.trashinfo" records where it came from and when.
//
// Items on the home volume go to the home trash ($XDG_DATA_HOME/Trash); items on
// another volume go to that volume's top-directory trash ($topdir/.Trash/$uid when
// the administrator prepared a sticky $topdir/.Trash, else $topdir/.Trash-$uid).
// Everything is a rename inside one volume: nothing is ever copied and deleted, so
// an item that cannot be renamed into a trash stays where it is.
// Failures are thrown as std::system_error with the errno of the failing call.
namespace Trash {

struct TrashedItem {
    QString trashedPath; // "<trash>/files/<name>"
    QString infoPath;    // "<trash>/info/<name>.trashinfo"
};

struct TrashInfo {
    QString originalPath;   // absolute, decoded
    QDateTime deletionDate; // local time as written
};

// "$XDG_DATA_HOME/Trash" (or "~/.local/share/Trash" when the variable is unset or
// not absolute). Reading it creates nothing.
QString homeTrashDirectory();

// Creates the home trash with its "files" and "info" folders (mode 0700) when they
// are missing, and returns its path. Throws when a part of it is not a real folder.
QString ensureHomeTrash();

// Told the item's place in the trash before its .trashinfo is created (and again
// whenever another name must be taken), so a caller can record where it will land
// and remove a .trashinfo whose item never arrived. An exception thrown here
// leaves the item in place and creates nothing.
using ClaimObserver = std::function<void(const TrashedItem& claim)>;

// Moves the item at `path` (the entry itself; a final symbolic link is moved, not
// followed) into the trash of its volume under a free name, after writing the
// matching .trashinfo. Never replaces anything. The item's folder is opened
// without following a link: a folder that is a link now moves nothing (ELOOP or
// ENOTDIR).
TrashedItem moveToTrash(const QString& path, const ClaimObserver& claimed = {});

// `name` with `insert` put before its extension, shortened (the extension too,
// when it is long) so the name and its ".trashinfo" both fit in one directory
// entry of 255 bytes.
QString fittedName(const QString& name, const QString& insert);
// The name an item takes in a trash folder: `name` itself for n = 1, then with
// " n" before its extension, fitted as above.
QString trashName(const QString& name, int n);

// Reserves "<trash>/info/<name>.trashinfo" for an item that someone else is about
// to rename to "<trash>/files/<name>": the file is created exclusively, so no other
// trash client takes the same name. Returns the info path; throws EEXIST when the
// name is taken.
QString reserveInfo(const QString& trashDirectory, const QString& name, const QString& originalPath);

// Puts a trashed item back at `destination` (never replacing an entry there) and
// removes its .trashinfo, so no orphan stays behind.
void putBack(const QString& trashedPath, const QString& destination);

// The text of a .trashinfo file; `pathKey` is the original path (absolute for the
// home trash, relative to the top directory for a volume's trash).
QByteArray trashInfoText(const QString& pathKey, const QDateTime& deletionDate);

// Reads a .trashinfo; a relative Path is taken relative to `topDirectory`.
std::optional<TrashInfo> readTrashInfo(const QString& infoPath, const QString& topDirectory = {});

// The .trashinfo that belongs to "<trash>/files/<name>".
QString infoPathFor(const QString& trashedPath);

} // namespace Trash
} // namespace sorvane::platform
