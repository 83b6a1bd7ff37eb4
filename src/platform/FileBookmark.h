#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace sorvane::platform {

// Stored references to files that are resolved again in a later run.
// Linux has no security-scoped bookmarks: the bookmark holds the file's absolute
// path behind a format tag, and resolving it succeeds while something exists at
// that path. It does not follow a file that was moved.
namespace FileBookmark {

// Nothing when `path` is not absolute or nothing exists there.
std::optional<QByteArray> create(const QString& path);

// The path the bookmark refers to; nothing when the bytes are not a bookmark of
// ours or nothing exists at the path any longer.
std::optional<QString> resolve(const QByteArray& bookmark);

} // namespace FileBookmark
} // namespace sorvane::platform
