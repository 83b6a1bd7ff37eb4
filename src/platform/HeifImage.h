#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace sorvane::platform {

// HEIF photos (what phones write as .heic), decoded with libheif: Qt has no
// decoder for them here.
namespace HeifImage {

// Whether the data's leading bytes are a HEIF file-type box with a still-image brand.
bool announced(const QByteArray& head);

struct Decoded {
    QImage image;    // null when nothing decodes
    QString problem; // empty when the file decoded without a complaint
};

// Decodes the primary image, rotated and mirrored as the file says. Images above
// ImageIntegrity::maximumPixels are not decoded.
Decoded decode(const QByteArray& data);

} // namespace HeifImage
} // namespace sorvane::platform
