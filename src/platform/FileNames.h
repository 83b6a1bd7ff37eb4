#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace sorvane::platform::FileNames {

// File names are bytes, and not every name is valid UTF-8. These turn a name or
// path into text and back without losing a byte: valid UTF-8 reads as itself,
// and each byte that is not part of it reads as one code unit U+DC80..U+DCFF (a
// lone surrogate, which no valid name produces), which `encode` turns back into
// that byte. Paths read with `decode` must be given to the system with `encode`.
QString decode(QByteArrayView bytes);
QByteArray encode(const QString& path);

// The path with every link and "." or ".." resolved (realpath), read back with
// `decode`; empty when it does not exist or cannot be resolved.
QString canonical(const QString& path);

// The text a person sees: each byte kept by `decode` shows as U+FFFD.
QString shown(const QString& path);

// Whether no byte of the path was kept by `decode`. Qt's own file classes (QFile,
// QDir, QSaveFile, QLockFile, QSettings, QProcess) write a kept byte as the bytes
// of U+FFFD and so reach, or create, another entry: they are given a path only
// when this holds.
bool readsAsText(const QString& path);

// Creates the folder and each missing folder above it by their bytes (mode
// `mode`, less the umask). True when the folder is there afterwards.
bool makePath(const QString& path, unsigned mode = 0777);

} // namespace sorvane::platform::FileNames
