#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace sorvane::LiveDeletedRecoveryQAAcceptance {

// "--live-deleted-recovery-qa": on a mounted FAT32 test medium, writes a small
// PNG with a fresh 8.3 name, deletes it, finds it again through the drive's raw
// device, exports it elsewhere and compares it byte for byte. It changes the
// source (one file created and deleted), so it is for test media only.
std::optional<int> runIfRequested(const QStringList& arguments);

namespace detail {
// The built-in test image: a 70-byte PNG of one opaque red pixel.
QByteArray testImageData();
// "SVQA" + four upper-case hexadecimal digits + ".PNG".
QString testFileName();
// The name a deleted short entry shows: its first character lost ("_vqa1f3c.png").
QString expectedRecoveredName(const QString& testFileName);
} // namespace detail

} // namespace sorvane::LiveDeletedRecoveryQAAcceptance
