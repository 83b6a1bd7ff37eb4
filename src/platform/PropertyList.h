#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace sorvane::platform {

// Property lists (Info.plist, launch item definitions), XML or binary, on libplist.
// The tree comes back as QVariants:
//   dictionary -> QVariantMap, array -> QVariantList, string -> QString,
//   integer -> qlonglong (qulonglong above the signed range), real -> double,
//   boolean -> bool, date -> QDateTime (UTC), data -> QByteArray,
//   keyed-archive UID -> QVariantMap {"CF$UID": qulonglong}.
// Files are read only when they are regular files (links followed) no larger than
// the size limit, so a planted FIFO or device cannot block or flood the reader;
// an XML list's text, decoded from UTF-16 or another encoding, is held to the
// same limit in UTF-8.
namespace PropertyList {

enum class Format { Xml, Binary };

inline constexpr qint64 defaultSizeLimit = 8 * 1024 * 1024;

// Parses XML or binary data; absent when it is not a property list.
std::optional<QVariant> parse(const QByteArray& data);
// Reads and parses a file; absent (with a reason in *error) when it is missing,
// not a regular file, larger than the limit or not a property list.
std::optional<QVariant> readFile(const QString& path, qint64 sizeLimit = defaultSizeLimit, QString* error = nullptr);
// readFile() of a file whose top level is a dictionary.
std::optional<QVariantMap> readDictionary(const QString& path, qint64 sizeLimit = defaultSizeLimit);

// Encodes a tree of the types above (QVariantHash, QStringList and the other
// integer types are accepted too); empty when a value has no property-list form.
QByteArray serialize(const QVariant& value, Format format);
// serialize() written atomically to path.
bool writeFile(const QString& path, const QVariant& value, Format format, QString* error = nullptr);

} // namespace PropertyList
} // namespace sorvane::platform
