#include "model/AppModel.h"

#include "model/ErrorDescription.h"
#include "model/RecoveryLaneSupport.h"
#include "platform/AlertPanel.h"
#include "platform/FolderChooser.h"
#include "recovery/ExternalRecoveryEngine.h"

#include <utility>

namespace sorvane {

using RecoveryLaneSupport::sourceIdentity;
using RecoveryLaneSupport::standardizedPath;


std::optional<ExternalRecoveryVolume> AppModel::selectedRecoveryVolume() const
{
    if (m_recoveryVolumes.isEmpty())
        return std::nullopt;
    if (m_selectedRecoveryVolumeID) {
        for (const ExternalRecoveryVolume& volume : m_recoveryVolumes) {
            if (volume.id == *m_selectedRecoveryVolumeID)
                return volume;
        }
    }
    return m_recoveryVolumes.constFirst();
}

QList<RecoveryCandidate> AppModel::selectedRecoveryCandidates() const
{
    QList<RecoveryCandidate> selected;
    for (const RecoveryCandidate& candidate : m_recoveryCandidates) {
        if (m_selectedRecoveryCandidateIDs.contains(candidate.id()))
            selected << candidate;
    }
    return selected;
}

QList<FATDeletedRecoveryEngine::Candidate> AppModel::selectedDeletedRecoveryCandidates() const
{
    QList<FATDeletedRecoveryEngine::Candidate> selected;
    for (const auto& candidate : m_deletedRecoveryCandidates) {
        if (m_selectedDeletedRecoveryCandidateIDs.contains(candidate.id))
            selected << candidate;
    }
    return selected;
}

void AppModel::resetRecoveryScan()
{
    setRecoveryCandidates({});
    setSelectedRecoveryCandidateIDs({});
    setRecoveryReport(std::nullopt);
    setRecoveryScanState(RecoveryScanState::idle());
    setRecoveryStatusText(std::nullopt);
    setDeletedRecoveryCandidates({});
    setSelectedDeletedRecoveryCandidateIDs({});
    setDeletedRecoveryReport(std::nullopt);
    setDeletedRecoveryScanState(RecoveryScanState::idle());
    setDeletedRecoveryStatusText(std::nullopt);
    m_recoverySourceIdentity.reset();
}

void AppModel::cancelRecoveryLanes()
{
    // The running operations stop at their next check; once their token is no
    // longer the lane's, nothing they finish with reaches the lanes.
    if (m_recoveryCancellationToken)
        m_recoveryCancellationToken->cancel();
    if (m_deletedRecoveryCancellationToken)
        m_deletedRecoveryCancellationToken->cancel();
    m_recoveryCancellationToken.reset();
    m_deletedRecoveryCancellationToken.reset();
}

void AppModel::selectRecoveryVolume(const std::optional<QString>& identifier)
{
    if (identifier == m_selectedRecoveryVolumeID)
        return;
    setSelectedRecoveryVolumeID(identifier);
    cancelRecoveryLanes();
    resetRecoveryScan();
}

void AppModel::refreshRecoveryVolumes()
{
    const QList<ExternalRecoveryVolume> volumes = ExternalRecoveryEngine::mountedExternalVolumes();
    const std::optional<ExternalRecoveryVolume> previous = selectedRecoveryVolume();
    const std::optional<QString> previousPath =
        previous ? std::optional<QString>(standardizedPath(previous->mountURL)) : std::nullopt;
    const std::optional<QString> previousID = m_selectedRecoveryVolumeID;

    setRecoveryVolumes(volumes);
    std::optional<QString> selection;
    if (previousPath) {
        for (const ExternalRecoveryVolume& volume : volumes) {
            if (standardizedPath(volume.mountURL) == *previousPath) {
                selection = volume.id;
                break;
            }
        }
    }
    if (!selection && !volumes.isEmpty())
        selection = volumes.constFirst().id;
    setSelectedRecoveryVolumeID(selection);

    if (volumes.isEmpty() || (previousID && previousID != selection)) {
        cancelRecoveryLanes();
        resetRecoveryScan();
    }
}

void AppModel::chooseRecoverySource()
{
    const std::optional<QString> chosen = platform::FolderChooser::chooseFolder(
        {QStringLiteral("Choose a mounted recovery source"),
         QStringLiteral("Choose an external drive, SD card, USB volume, or a mounted folder to scan locally. Sorvane will not alter it."),
         false});
    if (!chosen || chosen->isEmpty())
        return;
    ExternalRecoveryVolume volume;
    try {
        volume = ExternalRecoveryEngine::manuallySelectedVolume(*chosen);
    } catch (const std::exception& error) {
        presentAction(ErrorDescription::of(error), ActionResultKind::failure, std::nullopt, std::nullopt, std::nullopt);
        return;
    }
    QList<ExternalRecoveryVolume> volumes = m_recoveryVolumes;
    const QString path = standardizedPath(volume.mountURL);
    volumes.removeIf([&path](const ExternalRecoveryVolume& listed) { return standardizedPath(listed.mountURL) == path; });
    volumes.prepend(volume);
    setRecoveryVolumes(volumes);
    selectRecoveryVolume(volume.id);
}

std::optional<ExternalRecoveryVolume> AppModel::liveRecoveryVolume(bool* replaced)
{
    if (replaced)
        *replaced = false;
    const std::optional<ExternalRecoveryVolume> selected = selectedRecoveryVolume();
    if (!selected)
        return std::nullopt;
    const std::optional<ExternalRecoveryVolume> live = ExternalRecoveryEngine::refreshedVolume(*selected);
    if (!live)
        return std::nullopt;

    QList<ExternalRecoveryVolume> volumes = m_recoveryVolumes;
    const QString selectedPath = standardizedPath(selected->mountURL);
    for (ExternalRecoveryVolume& listed : volumes) {
        if (listed.id == selected->id || standardizedPath(listed.mountURL) == selectedPath) {
            listed = *live;
            break;
        }
    }
    setRecoveryVolumes(volumes);
    setSelectedRecoveryVolumeID(live->id);

    // Results read from one medium are never exported from another one that now
    // stands at the same place.
    if (m_recoverySourceIdentity && *m_recoverySourceIdentity != sourceIdentity(*live)) {
        cancelRecoveryLanes();
        resetRecoveryScan();
        if (replaced)
            *replaced = true;
    }
    return live;
}

void AppModel::toggleRecoveryCandidate(const RecoveryCandidate& candidate)
{
    QSet<QString> selection = m_selectedRecoveryCandidateIDs;
    if (!selection.remove(candidate.id()))
        selection.insert(candidate.id());
    setSelectedRecoveryCandidateIDs(std::move(selection));
}

void AppModel::selectAllRecoveryCandidates()
{
    QSet<QString> selection;
    for (const RecoveryCandidate& candidate : std::as_const(m_recoveryCandidates))
        selection.insert(candidate.id());
    setSelectedRecoveryCandidateIDs(std::move(selection));
}

void AppModel::toggleDeletedRecoveryCandidate(const FATDeletedRecoveryEngine::Candidate& candidate)
{
    QSet<QString> selection = m_selectedDeletedRecoveryCandidateIDs;
    if (!selection.remove(candidate.id))
        selection.insert(candidate.id);
    setSelectedDeletedRecoveryCandidateIDs(std::move(selection));
}

void AppModel::selectAllDeletedRecoveryCandidates()
{
    QSet<QString> selection;
    for (const auto& candidate : std::as_const(m_deletedRecoveryCandidates)) {
        if (candidate.isContiguousAndFree && candidate.contentIsValidated)
            selection.insert(candidate.id);
    }
    setSelectedDeletedRecoveryCandidateIDs(std::move(selection));
}

void AppModel::cancelRecoveryScan()
{
    if (m_recoveryCancellationToken)
        m_recoveryCancellationToken->cancel();
    setRecoveryStatusText(QStringLiteral("Cancelling safely"));
}

void AppModel::cancelDeletedRecoveryScan()
{
    if (m_deletedRecoveryCancellationToken)
        m_deletedRecoveryCancellationToken->cancel();
    setDeletedRecoveryStatusText(QStringLiteral("Cancelling safely"));
}

bool AppModel::recoveryHelperNeedsApproval() const
{
    return m_services.recoveryReader.needsApproval && m_services.recoveryReader.needsApproval();
}

namespace {
// A model without the helper client's reader (the application installs one)
// explains what the settings buttons would do instead of opening nothing.
void explainRawAccess()
{
    platform::AlertPanel::runModal(
        {platform::AlertPanel::Style::informational, QStringLiteral("Raw drive access"),
         QStringLiteral("Deleted-file recovery reads the drive's raw directory records through the Recovery Reader "
                        "helper, which is installed with administrator approval. Sorvane never writes to the source."),
         {{QStringLiteral("OK"), platform::AlertPanel::returnKey}}});
}
} // namespace

void AppModel::openRecoveryHelperSettings() const
{
    if (m_services.recoveryReader.openHelperSettings)
        m_services.recoveryReader.openHelperSettings();
    else
        explainRawAccess();
}

void AppModel::openFullDiskAccessSettings() const
{
    if (m_services.recoveryReader.openFullDiskAccessSettings)
        m_services.recoveryReader.openFullDiskAccessSettings();
    else
        explainRawAccess();
}

} // namespace sorvane
