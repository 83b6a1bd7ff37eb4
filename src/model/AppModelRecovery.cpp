/*
 * Keeps the list of recovery sources and the state of two lanes, one for readable files and one
 * for deleted files. Each lane has its own candidates, selection, scan state and cancellation
 * token, while both share the identity of the medium their results were read from. Refreshing or
 * choosing a source compares the medium now present with that identity: the results stay if it
 * matches, otherwise the lanes are stopped or cleared. A running export is the exception, as it is
 * asked to cancel but keeps its lane until its own task reports what was copied. Paths are
 * compared in standardized form throughout.
 */
#include "model/AppModel.h"

#include "core/AppLanguage.h"
#include "model/ErrorDescription.h"
#include "model/RecoveryLaneSupport.h"
#include "platform/AlertPanel.h"
#include "platform/FolderChooser.h"
#include "recovery/ExternalRecoveryEngine.h"

#include <utility>

namespace sorvane {

using RecoveryLaneSupport::sourceIdentity;
using RecoveryLaneSupport::standardizedPath;


// Falls back to the first volume when no id is stored or the stored id is no longer listed. An
// empty result therefore means an empty list, and the volume returned can differ from
// m_selectedRecoveryVolumeID.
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

// The result follows the order of the candidate list, not of the selection set, which has none.
// Selected ids without a candidate are left out.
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
        // Selection is by id alone; the checks used when selecting everything are not repeated
        // here.
        if (m_selectedDeletedRecoveryCandidateIDs.contains(candidate.id))
            selected << candidate;
    }
    return selected;
}

// Leaves the cancellation token and the shared source identity alone. Callers that end an
// operation must deal with those themselves.
void AppModel::resetReadableRecoveryLane()
{
    setRecoveryCandidates({});
    setSelectedRecoveryCandidateIDs({});
    setRecoveryReport(std::nullopt);
    setRecoveryScanState(RecoveryScanState::idle());
    setRecoveryStatusText(std::nullopt);
}

void AppModel::resetDeletedRecoveryLane()
{
    setDeletedRecoveryCandidates({});
    setSelectedDeletedRecoveryCandidateIDs({});
    setDeletedRecoveryReport(std::nullopt);
    setDeletedRecoveryScanState(RecoveryScanState::idle());
    setDeletedRecoveryStatusText(std::nullopt);
}

void AppModel::resetRecoveryScan()
{
    resetReadableRecoveryLane();
    resetDeletedRecoveryLane();
    // Both lanes are empty now, so no result is tied to a medium any more and the next source
    // starts without a comparison.
    m_recoverySourceIdentity.reset();
}

bool AppModel::recoveryLaneIsBusy() const
{
    const auto busy = [](const RecoveryScanState& state) {
        return state.kind == RecoveryScanState::Case::scanning || state.kind == RecoveryScanState::Case::exporting;
    };
    return busy(m_recoveryScanState) || busy(m_deletedRecoveryScanState);
}

// Tries to carry the selection over to a fresh reading. Returns false without changing anything
// when the source is gone or is another medium, which leaves the caller to stop or clear the
// lanes.
bool AppModel::keepSelectedRecoverySource(const ExternalRecoveryVolume& selected,
                                          const RecoveryLaneSupport::SourceReading& reading, bool busy)
{
    const std::optional<ExternalRecoveryVolume>& live = reading.selected;
    if (!live)
        return false;
    // A running operation keeps its source only while the same medium is there;
    // a folder chosen by hand stays while it is there, with the results read from it.
    if (busy ? !m_recoverySourceIdentity || reading.selectedIdentity != *m_recoverySourceIdentity
             : live->id != selected.id ||
                   (m_recoverySourceIdentity && reading.selectedIdentity != *m_recoverySourceIdentity))
        return false;
    QList<ExternalRecoveryVolume> volumes = reading.volumes;
    const QString path = standardizedPath(live->mountURL);
    // The fresh list may already contain this mount. Removing it first keeps the source from
    // appearing twice after the insert below.
    volumes.removeIf([&path](const ExternalRecoveryVolume& listed) { return standardizedPath(listed.mountURL) == path; });
    // A folder chosen by hand keeps its place at the front; a drive its place in the list.
    qsizetype at = 0;
    if (!live->isManuallySelected) {
        // Counts the drives in front of the selected one and skips folders chosen by hand. With
        // the old list [folder, A, B, C] and B selected, only A counts, so B goes back to index 1.
        for (const ExternalRecoveryVolume& listed : std::as_const(m_recoveryVolumes)) {
            if (listed.id == selected.id)
                break;
            if (!listed.isManuallySelected)
                ++at;
        }
    }
    // The new list can be shorter than the old one. If three drives stood in front but only one is
    // left, the index is capped at 1 and the insert stays in range.
    volumes.insert(std::min(at, volumes.size()), *live);
    setRecoveryVolumes(volumes);
    // The id is taken from the live reading because it may differ from the old one during a
    // running operation.
    setSelectedRecoveryVolumeID(live->id);
    return true;
}

// Treats each lane by its own state. An export is asked to cancel and ends later; a scan or an
// idle lane is cut loose and cleared at once.
void AppModel::stopRecoveryForChangedSource(const QString& reason)
{
    const auto stop = [this, &reason](std::shared_ptr<RecoveryCancellationToken>& token, const RecoveryScanState& state,
                                      void (AppModel::*reset)(), void (AppModel::*setStatus)(std::optional<QString>)) {
        if (state.kind == RecoveryScanState::Case::exporting && token) {
            // The export ends through its own task, which tells what it copied.
            token->cancel();
            // The first reason is kept if the source changes again before the export ends.
            // endStoppedRecoveryExport removes the entry.
            if (!m_stoppedRecoveryExports.contains(token.get()))
                m_stoppedRecoveryExports.insert(token.get(), reason);
            (this->*setStatus)(QStringLiteral("Cancelling safely"));
            return;
        }
        // Cancelling comes before letting go of the token, because afterwards the lane has no way
        // to reach the running scan.
        if (token)
            token->cancel();
        token.reset();
        (this->*reset)();
    };
    stop(m_recoveryCancellationToken, m_recoveryScanState, &AppModel::resetReadableRecoveryLane,
         &AppModel::setRecoveryStatusText);
    stop(m_deletedRecoveryCancellationToken, m_deletedRecoveryScanState, &AppModel::resetDeletedRecoveryLane,
         &AppModel::setDeletedRecoveryStatusText);
}

// Finishes an export that was cancelled because its source changed. The token serves only as a key
// and for comparing addresses; it is not dereferenced, so it need not be the lane's current one.
void AppModel::endStoppedRecoveryExport(const RecoveryCancellationToken* token, const QString& reason,
                                        const QString& folder, qsizetype copied, qsizetype selected, bool deletedLane)
{
    m_stoppedRecoveryExports.remove(token);
    // If the lane has since been given another token, its contents belong to another operation.
    // They are then left alone and only the message is shown.
    const bool ownsLane = deletedLane ? m_deletedRecoveryCancellationToken.get() == token
                                      : m_recoveryCancellationToken.get() == token;
    if (ownsLane) {
        if (deletedLane) {
            resetDeletedRecoveryLane();
            // Must follow the reset, which clears the status text of this lane.
            setDeletedRecoveryStatusText(QStringLiteral("Deleted-file export cancelled"));
        } else {
            resetReadableRecoveryLane();
        }
        // The identity is shared, so it is dropped only when the other lane is not working either.
        // Otherwise that operation would fail the comparison at the next refresh.
        if (!recoveryLaneIsBusy())
            m_recoverySourceIdentity.reset();
    }
    QString message = QStringLiteral("Export cancelled because ") + reason + QStringLiteral(". ");
    if (copied == 0)
        message += QStringLiteral("No file was copied before it stopped.");
    else
        message += countedText(selected, QStringLiteral("The selected file had been copied; it remains in "),
                               QString::number(copied) + QStringLiteral(" of %n selected files had been copied; they remain in "))
                   + folder + QStringLiteral(".");
    presentAction(message, ActionResultKind::warning, std::nullopt, std::nullopt, std::nullopt);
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

namespace {
const QString exportRunsText =
    QStringLiteral("An export is running from the selected source. Wait for it to finish, or cancel it, before choosing another source.");
}

// Narrower than recoveryLaneIsBusy: a scan does not block a change of source, since it can be
// cancelled and its results dropped, while an export has already written files the user must be
// told about.
bool AppModel::recoveryExportIsRunning() const
{
    return m_recoveryScanState.kind == RecoveryScanState::Case::exporting ||
           m_deletedRecoveryScanState.kind == RecoveryScanState::Case::exporting;
}

void AppModel::selectRecoveryVolume(const std::optional<QString>& identifier)
{
    // Choosing the current source again keeps its results. Two empty values count as equal too.
    if (identifier == m_selectedRecoveryVolumeID)
        return;
    // Another source would leave a running export without a lane to end in.
    if (recoveryExportIsRunning()) {
        presentAction(exportRunsText, ActionResultKind::info, std::nullopt, std::nullopt, std::nullopt);
        return;
    }
    setSelectedRecoveryVolumeID(identifier);
    // The lanes are cancelled before they are cleared, so a scan that is just finishing can't fill
    // the emptied lanes with results from the old source.
    cancelRecoveryLanes();
    resetRecoveryScan();
}

// Reads the sources again and decides what happens to the current one. A reading that fails
// changes no list, a source that is still valid keeps its results, and otherwise a new selection
// is made by path.
void AppModel::refreshRecoveryVolumes()
{
    const std::optional<ExternalRecoveryVolume> previous = selectedRecoveryVolume();
    const std::optional<QString> previousPath =
        previous ? std::optional<QString>(standardizedPath(previous->mountURL)) : std::nullopt;
    // This is the stored id, which may be empty even though previous holds the fallback volume.
    // The check at the end needs that difference.
    const std::optional<QString> previousID = m_selectedRecoveryVolumeID;
    const bool busy = recoveryLaneIsBusy();
    // A source is read separately only if an operation depends on it or it was chosen by hand; an
    // idle drive is looked up in the general list instead.
    const bool rereadSelected = previous && (busy || previous->isManuallySelected);

    const std::optional<RecoveryLaneSupport::SourceReading> reading =
        RecoveryLaneSupport::readSources(rereadSelected ? previous : std::nullopt);
    if (!reading) {
        // The system did not answer in time, most likely the source's own
        // driver: what runs from it is asked to stop, and ends once its read
        // returns. The list stays as it is.
        if (previous && busy)
            stopRecoveryForChangedSource(previous->name + QStringLiteral(" stopped responding"));
        return;
    }
    // The selected source is still the right one, and keepSelectedRecoverySource has already
    // updated the list and the selection.
    if (rereadSelected && keepSelectedRecoverySource(*previous, *reading, busy))
        return;
    bool stopped = false;
    // The operation has lost its medium. The reason differs depending on whether something is
    // still readable at that place.
    if (previous && busy) {
        stopRecoveryForChangedSource(RecoveryLaneSupport::changedSourceReason(previous->name, reading->selected.has_value()));
        stopped = true;
    }

    const QList<ExternalRecoveryVolume>& volumes = reading->volumes;
    setRecoveryVolumes(volumes);
    std::optional<QString> selection;
    if (previousPath) {
        for (const ExternalRecoveryVolume& volume : volumes) {
            // Matching by path finds the same mount even if its id changed. When it is gone, the
            // first listed volume is taken, or none if the list is empty.
            if (standardizedPath(volume.mountURL) == *previousPath) {
                selection = volume.id;
                break;
            }
        }
    }
    if (!selection && !volumes.isEmpty())
        selection = volumes.constFirst().id;
    setSelectedRecoveryVolumeID(selection);

    // After a stop the lanes are already dealt with, and a cancelled export still needs its token
    // to end properly. Without a stop they are cleared when no volume is left or the stored id
    // changed; a first selection, with no id before, clears nothing.
    if (!stopped && (volumes.isEmpty() || (previousID && previousID != selection))) {
        cancelRecoveryLanes();
        resetRecoveryScan();
    }
}

void AppModel::chooseRecoverySource()
{
    // Asked before the dialog opens, so the user doesn't pick a folder only to have it refused.
    if (recoveryExportIsRunning()) {
        presentAction(exportRunsText, ActionResultKind::info, std::nullopt, std::nullopt, std::nullopt);
        return;
    }
    const std::optional<QString> chosen = platform::FolderChooser::chooseFolder(
        {QStringLiteral("Choose a mounted recovery source"),
         QStringLiteral("Choose an external drive, SD card, USB volume, or a mounted folder to scan locally. Sorvane will not alter it."),
         false});
    if (!chosen || chosen->isEmpty())
        return;
    ExternalRecoveryVolume volume;
    try {
        // May throw for a folder that can't be used. The list is changed only afterwards, so a
        // failure leaves the source and its results as they were.
        volume = ExternalRecoveryEngine::manuallySelectedVolume(*chosen);
    } catch (const std::exception& error) {
        presentAction(ErrorDescription::of(error), ActionResultKind::failure, std::nullopt, std::nullopt, std::nullopt);
        return;
    }
    QList<ExternalRecoveryVolume> volumes = m_recoveryVolumes;
    const QString path = standardizedPath(volume.mountURL);
    // Choosing a folder that is already listed replaces its entry and moves it to the front, so
    // each path appears only once.
    volumes.removeIf([&path](const ExternalRecoveryVolume& listed) { return standardizedPath(listed.mountURL) == path; });
    volumes.prepend(volume);
    setRecoveryVolumes(volumes);
    // Goes through the common path, which clears the lanes for a new source but leaves them alone
    // if the id is already the selected one.
    selectRecoveryVolume(volume.id);
}

// Reads the selected source again before it is used. An empty result means it is gone or does not
// answer; a volume with *replaced set to true means another medium now stands at the same place.
std::optional<ExternalRecoveryVolume> AppModel::liveRecoveryVolume(bool* replaced)
{
    // Set first, so the caller finds a defined value on the early returns too.
    if (replaced)
        *replaced = false;
    const std::optional<ExternalRecoveryVolume> selected = selectedRecoveryVolume();
    if (!selected)
        return std::nullopt;
    // A source whose driver hangs is not waited for: it counts as gone.
    const std::optional<RecoveryLaneSupport::SourceReading> reading = RecoveryLaneSupport::readSources(selected, false);
    if (!reading || !reading->selected)
        return std::nullopt;
    const std::optional<ExternalRecoveryVolume>& live = reading->selected;

    QList<ExternalRecoveryVolume> volumes = m_recoveryVolumes;
    const QString selectedPath = standardizedPath(selected->mountURL);
    for (ExternalRecoveryVolume& listed : volumes) {
        // The id or the path is enough, as a source mounted again may keep only one of them. The
        // first match is overwritten in place, so the order of the list stays.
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
        stopRecoveryForChangedSource(RecoveryLaneSupport::changedSourceReason(selected->name, true));
        // Cleared even if a cancelled export is still ending, so the old identity is not held
        // against the medium now present.
        m_recoverySourceIdentity.reset();
        if (replaced)
            *replaced = true;
    }
    return live;
}

void AppModel::toggleRecoveryCandidate(const RecoveryCandidate& candidate)
{
    QSet<QString> selection = m_selectedRecoveryCandidateIDs;
    // QSet::remove returns false when the id was not there, so a single lookup decides between
    // deselecting and selecting.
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
        // Selects only files whose clusters are in one piece and still free and whose content
        // passed validation. Others can still be picked one at a time, as the toggle does not test
        // this.
        if (candidate.isContiguousAndFree && candidate.contentIsValidated)
            selection.insert(candidate.id);
    }
    setSelectedDeletedRecoveryCandidateIDs(std::move(selection));
}

void AppModel::cancelRecoveryScan()
{
    // Only asks for a stop. The token stays with the lane, unlike in cancelRecoveryLanes, so the
    // scan can still end as the lane's own operation.
    if (m_recoveryCancellationToken)
        m_recoveryCancellationToken->cancel();
    setRecoveryStatusText(QStringLiteral("Cancelling safely"));
}

void AppModel::cancelDeletedRecoveryScan()
{
    // Acts on the deleted-file lane alone; an operation in the readable lane has its own token and
    // goes on.
    if (m_deletedRecoveryCancellationToken)
        m_deletedRecoveryCancellationToken->cancel();
    setDeletedRecoveryStatusText(QStringLiteral("Cancelling safely"));
}

bool AppModel::recoveryHelperNeedsApproval() const
{
    // Without an installed callback the answer is false, as the function object is tested before
    // it is called.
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
         {platform::AlertPanel::okButton()}});
}
} // namespace

void AppModel::openRecoveryHelperSettings() const
{
    // The callback is optional. Testing it first avoids the exception an empty std::function
    // throws and still gives the button a visible effect.
    if (m_services.recoveryReader.openHelperSettings)
        m_services.recoveryReader.openHelperSettings();
    else
        explainRawAccess();
}

void AppModel::openFullDiskAccessSettings() const
{
    // Has its own callback, so a reader may offer one settings page and not the other; each button
    // falls back separately.
    if (m_services.recoveryReader.openFullDiskAccessSettings)
        m_services.recoveryReader.openFullDiskAccessSettings();
    else
        explainRawAccess();
}

} // namespace sorvane
