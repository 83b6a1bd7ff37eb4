#pragma once

#include "core/SorvaneError.h"
#include "platform/VolumeResources.h"
#include "recovery/ExternalRecoveryVolume.h"
#include "recovery/RecoveryCancellationToken.h"
#include "recovery/RecoveryCandidate.h"
#include "recovery/RecoveryScanReport.h"

#include <QList>
#include <QStringList>
#include <QVariantMap>
#include <functional>

namespace sorvane::ExternalRecoveryEngine {

class RecoveryError : public SorvaneError {
public:
    enum class Case { sourceUnavailable, unsafeDestination, noCandidates, cancelled, sourceLost };

    RecoveryError(Case kind, QString message = {}) : m_case(kind), m_message(std::move(message)) {}
    static RecoveryError sourceUnavailable(const QString& m) { return {Case::sourceUnavailable, m}; }
    static RecoveryError unsafeDestination(const QString& m) { return {Case::unsafeDestination, m}; }
    static RecoveryError noCandidates() { return {Case::noCandidates}; }
    static RecoveryError cancelled() { return {Case::cancelled}; }
    // The source went away during an export: `copied` files are in `folder`.
    static RecoveryError sourceLost(const QString& m, qsizetype copied, const QString& folder)
    {
        RecoveryError error {Case::sourceLost, m};
        error.m_copied = copied;
        error.m_folder = folder;
        return error;
    }

    Case kind() const { return m_case; }
    qsizetype copied() const { return m_copied; }
    const QString& folder() const { return m_folder; }
    QString description() const override;

private:
    Case m_case;
    QString m_message;
    qsizetype m_copied = 0;
    QString m_folder;
};

using Progress = std::function<void(double fraction, const QString& text)>;

struct ScanResult {
    QList<RecoveryCandidate> candidates;
    RecoveryScanReport report;
};

// The format of a source whose file system the system did not name. Listing
// and refreshing sources never ask the Recovery Reader (that waits on its
// approval); a deleted-file scan reads the boot sector instead.
inline const QString unnamedFileSystem = QStringLiteral("Mounted volume");

// Mounted local external volumes, sorted by name.
QList<ExternalRecoveryVolume> mountedExternalVolumes();
// A folder chosen by hand as a source; throws sourceUnavailable for a file or nothing.
ExternalRecoveryVolume manuallySelectedVolume(const QString& path);
// The source rebuilt from the live system, or nothing when it is gone.
std::optional<ExternalRecoveryVolume> refreshedVolume(const ExternalRecoveryVolume& volume);
// The volume's device identifier follows the disk rule and /dev/<id> is a block device.
bool rawDeviceIsAvailable(const ExternalRecoveryVolume& volume);
// What kind of mount holds the volume, for telling why no drive stands behind it.
enum class MountKind { other, userSpaceDriver, network };
MountKind mountKind(const ExternalRecoveryVolume& volume);

// Walks the source read-only and lists readable files of a supported kind.
ScanResult scan(const ExternalRecoveryVolume& volume, const RecoveryCancellationToken* cancellationToken = nullptr,
                const Progress& progress = {});
// Copies the candidates into a new folder in the destination (never on the
// source's file system) and writes the report; returns the files copied. When
// the source goes away meanwhile (unmounted, removed, its device gone) the
// export stops there, says so once in the report, and throws sourceLost.
QStringList exportCandidates(const QList<RecoveryCandidate>& candidates, const ExternalRecoveryVolume& volume,
                             const QString& destination, const RecoveryCancellationToken* cancellationToken = nullptr,
                             const Progress& progress = {});

namespace detail {
bool isVirtualDiskImage(const QVariantMap& diskInfo);
bool isExternalVolume(const platform::VolumeResources::Values& values, const QVariantMap& diskInfo);
// "exfat" or "vfat" when the sector is an exFAT or FAT boot sector.
std::optional<QString> fileSystemInBootSector(const QByteArray& boot);
// The file system named by the device's boot sector, read through the raw
// reader (the Recovery Reader for a drive): "exfat", "vfat", or nothing when
// the sector names neither. The reader's errors (a refusal among them) pass.
std::optional<QString> fileSystemOnDevice(const QString& deviceIdentifier);
ExternalRecoveryVolume makeVolume(const QString& path, const platform::VolumeResources::Values& values,
                                  const std::optional<QVariantMap>& diskInfo, bool manuallySelected);
void sortCandidates(QList<RecoveryCandidate>& candidates);
} // namespace detail

} // namespace sorvane::ExternalRecoveryEngine
