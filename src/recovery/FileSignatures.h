#pragma once

#include "platform/ImageIntegrity.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace sorvane::FileSignatures {

// The name of the known signature the bytes begin with: "JPEG", "PNG", "GIF",
// "PDF", "ZIP", "RAR", "ISO media", "MP3", "RIFF"; none otherwise.
std::optional<QString> knownSignature(const QByteArray& data);
// The file-name extension of a signature ("jpg", "mp4", ...).
std::optional<QString> signatureExtension(const std::optional<QString>& signature);
// Whether the extension of `name` agrees with the signature.
bool extensionMatchesSignature(const QString& name, const std::optional<QString>& signature);
// Whether the bytes, the whole file, decode without a corrupt-data warning as an
// image of the signature's type, with the format's end marker at their end.
bool validatesContent(const std::optional<QString>& signature, const QByteArray& data, bool containsEntireFile);
// The image format whose content validatesContent() checks; none for other kinds.
std::optional<platform::ImageIntegrity::Format> validatedFormat(const std::optional<QString>& signature);
// Whether the signature or the name's extension is of a kind whose content
// validatesContent() can check.
bool hasValidatableKind(const QString& name, const std::optional<QString>& signature);
// The listed and exported name of a deleted file; "_." (a short name with nothing
// left but the deletion mark) becomes "Recovered-<cluster>[.ext]".
QString safeRecoveredName(const QString& name, const std::optional<QString>& signature, quint32 cluster);

} // namespace sorvane::FileSignatures
