/*
 * Turns an existing absolute path into tagged UTF-8 bytes and back, checking in both directions
 * that something exists there.
 */
#include "platform/FileBookmark.h"

#include <QDir>
#include <QFileInfo>

namespace sorvane::platform::FileBookmark {

namespace {
// Part of the stored format: changing it makes every bookmark stored earlier unresolvable.
const QByteArray formatTag = QByteArrayLiteral("sorvane-bookmark-1\n");

bool existsAt(const QString& path)
{
    return QFileInfo::exists(path);
}
} // namespace

std::optional<QByteArray> create(const QString& path)
{
    if (!QDir::isAbsolutePath(path))
        return std::nullopt;
    // Works on the text alone, without following links: "/a/./b/../c" is stored as "/a/c".
    const QString clean = QDir::cleanPath(path);
    if (!existsAt(clean))
        return std::nullopt;
    return formatTag + clean.toUtf8();
}

std::optional<QString> resolve(const QByteArray& bookmark)
{
    if (!bookmark.startsWith(formatTag))
        return std::nullopt;
    const QByteArray raw = bookmark.mid(formatTag.size());
    if (raw.isEmpty() || raw.contains('\0'))
        return std::nullopt;
    const QString path = QString::fromUtf8(raw);
    // Bytes that are not valid UTF-8 do not survive the round trip.
    if (path.toUtf8() != raw || !QDir::isAbsolutePath(path) || !existsAt(path))
        return std::nullopt;
    return path;
}

} // namespace sorvane::platform::FileBookmark
