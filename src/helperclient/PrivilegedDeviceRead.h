#pragma once

#include "helperclient/RecoveryHelperLifecycle.h"

#include <QByteArray>
#include <QString>
#include <exception>

namespace sorvane::PrivilegedDeviceRead {

// Exactly `length` bytes of the device at `offset`, read by the helper. Throws
// FATDeletedRecoveryEngine::RecoveryError: unavailableSource or
// administratorAuthorizationFailed, with a message the user can act on. With
// `kept`, a disk image's file is kept open across the reads that share it.
QByteArray read(const QString& deviceIdentifier, qint64 offset, qint64 length,
                PrivilegedDiskReader::BackingFile* kept = nullptr);

// Registers, refreshes or checks the helper before a drive scan.
void prepareRecoveryReader();
bool helperNeedsApproval();
// The Linux counterparts of the two settings pages: each explains what to do,
// and the approval one lets the next scan ask for administrator approval again.
void openHelperSettings();
void openFullDiskAccessSettings();

// Makes the deleted-file engines read live drives through the helper.
void installDeviceReader();

namespace detail {
// The mapping of a failed read to the user's error (rethrows it mapped).
[[noreturn]] void rethrowMapped(std::exception_ptr error);
} // namespace detail

} // namespace sorvane::PrivilegedDeviceRead
