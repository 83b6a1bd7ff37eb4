#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace sorvane::platform {

// Strict whole-file checks of JPEG, PNG and GIF data. Qt's decoders return a
// picture for truncated or garbled data (the missing part painted grey), so a
// picture alone proves nothing about a recovered or repaired file. Here the
// whole file is decoded and any corrupt-data warning fails it, and the format's
// end marker must be the last thing in the data.
namespace ImageIntegrity {

enum class Format { jpeg, png, gif };

struct Result {
    bool intact = false;
    QString problem; // empty when intact
};

// Images above this many pixels are not decoded; they count as not intact.
inline constexpr qint64 maximumPixels = 100'000'000;

// The format the data's leading bytes announce.
std::optional<Format> formatOf(const QByteArray& data);
Result check(Format format, const QByteArray& data);
// check() of the announced format; not intact when no format is announced.
Result check(const QByteArray& data);

} // namespace ImageIntegrity
} // namespace sorvane::platform
