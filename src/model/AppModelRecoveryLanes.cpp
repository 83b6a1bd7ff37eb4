/*
 * Runs the two recovery lanes of the model, readable files and deleted files, each with a scan and
 * an export written as a coroutine. A task checks its preconditions, puts a fresh cancellation
 * token in the lane's member, hands the engine call to a detached worker and turns the awaited
 * result or exception into lane state, status text and a message. The token doubles as proof of
 * ownership: after a wait, a task changes its lane only while the member still holds the token it
 * created, or when its export was recorded as stopped. Progress lines go through the same test on
 * the GUI thread. Each lane has its own state, token and candidates, while the source identity and
 * the export folder are common to both. An export works on candidates selected from an earlier
 * scan and first checks that the scanned source is still the one mounted.
 */
#include "model/AppModel.h"

#include "core/AppLanguage.h"
#include "model/ErrorDescription.h"
#include "model/RecoveryLaneSupport.h"
#include "platform/FileViewer.h"
#include "platform/FolderChooser.h"
#include "recovery/ExFATDeletedRecoveryEngine.h"
#include "recovery/ExternalRecoveryEngine.h"
#include "recovery/RecoveryTexts.h"

#include <QCoreApplication>
#include <QPointer>

namespace sorvane {

using namespace RecoveryLaneSupport;
using DeletedError = FATDeletedRecoveryEngine::RecoveryError;

namespace {

// Upper limit for the files ticked automatically after a scan, in both lanes. It is a qsizetype
// because std::min in the readable scan needs both arguments to be of one type.
constexpr qsizetype preselectedCount = 20;

// Reason stored in the failed state when the selection no longer matches the path the scan began
// with. Both scans use it; staleStatus is the status line that goes with it once the scan itself
// has returned.
const QString sourceChangedText = QStringLiteral("The recovery source changed while scanning.");
const QString staleStatus = QStringLiteral("Scan stopped · the selected source changed");
const QString replacedBeforeExport = QStringLiteral(
    "A different drive is now mounted where the scanned source was. Scan it again before exporting recovered files.");

// Looks at one lane's state only. Each task passes its own lane's state, so this test does not
// make a readable scan wait for a deleted-file scan or the other way round.
bool isBusy(const RecoveryScanState& state)
{
    return state.kind == RecoveryScanState::Case::scanning || state.kind == RecoveryScanState::Case::exporting;
}

// Lowercasing first makes "exFAT" and "EXFAT" match alike, while "FAT32" does not match. Callers
// take false to mean the FAT engine, so a format that is neither has to be turned away earlier, by
// formatRefusal.
bool usesExFAT(const ExternalRecoveryVolume& volume)
{
    return volume.fileSystem.toLower().contains(QLatin1String("exfat"));
}

// An empty name counts the same as the engine's own marker. Such a volume passes formatRefusal,
// and its real format is settled later: by scanDeleted from the device, and by the export from the
// scanned candidates.
bool isUnnamedFormat(const ExternalRecoveryVolume& volume)
{
    return volume.fileSystem == ExternalRecoveryEngine::unnamedFileSystem || volume.fileSystem.isEmpty();
}

// A source whose format is known and neither FAT nor exFAT is refused before
// anything is asked of the helper; an unnamed format is read from the boot
// sector once the helper is ready.
std::optional<QString> formatRefusal(const ExternalRecoveryVolume& volume)
{
    // "fat" as a substring covers "vfat", "fat32" and "exfat" in one test, but "msdos" lacks those
    // letters and needs its own. So "vfat" and an empty name give nullopt, and "ext4" gives the
    // refusal text. A nullopt means the scan may go on, not that the format has been confirmed.
    const QString format = volume.fileSystem.toLower();
    if (format.contains(QLatin1String("fat")) || format == QLatin1String("msdos") || isUnnamedFormat(volume))
        return std::nullopt;
    return QStringLiteral("Deleted-file recovery is available for FAT32 and exFAT USB and SD media. ") + volume.name +
           QStringLiteral(" uses ") + volume.fileSystem + QStringLiteral(".");
}

// The deleted-file scan of the engine the source's format calls for; an
// unnamed format is read from the drive's boot sector first, so the reader's
// own answer (a refusal, say) is what the lane reports.
FATDeletedRecoveryEngine::ScanResult scanDeleted(ExternalRecoveryVolume volume, const RecoveryCancellationToken* token,
                                                 const ExternalRecoveryEngine::Progress& progress)
{
    // The volume is a by-value parameter, so the format found here stays in this call and the
    // caller's copy remains unnamed. Without a device identifier there is nothing to read, and the
    // engine is chosen from the name as it stands; an empty name then leads to the FAT engine.
    if (isUnnamedFormat(volume) && volume.deviceIdentifier) {
        const std::optional<QString> format = ExternalRecoveryEngine::detail::fileSystemOnDevice(*volume.deviceIdentifier);
        // Thrown as unsupportedSource on purpose: scanDeletedTask leaves that kind out when it
        // offers the drive access remedy, because reconnecting a drive does not change its format.
        if (!format)
            throw DeletedError::unsupportedSource(volume.name + QStringLiteral(
                " holds no FAT32 or exFAT file system that Sorvane can read. Deleted-file recovery is available for "
                "FAT32 and exFAT USB and SD media."));
        volume.fileSystem = *format;
    }
    // Has to come after the assignment above, since usesExFAT reads volume.fileSystem. A volume
    // that arrived unnamed and was read as exFAT reaches the exFAT engine only because of that
    // order.
    return usesExFAT(volume) ? ExFATDeletedRecoveryEngine::scan(volume, token, progress)
                             : FATDeletedRecoveryEngine::scan(volume, token, progress);
}

// Runs `apply` on the GUI thread unless the model is gone by then.
void onGuiThread(const QPointer<AppModel>& model, std::function<void(AppModel&)> apply)
{
    // The application object is the context, so the lambda runs on that object's thread, and the
    // queued connection defers it to the event loop even when the caller is already there. The
    // pointer is tested when the lambda runs, not when it is posted, because the model may be
    // destroyed in between.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [model, apply = std::move(apply)] {
            if (model)
                apply(*model);
        },
        Qt::QueuedConnection);
}

// A progress callback that shows "<percent>% · <message>" as the lane's status,
// only while the operation is still the lane's own and not being cancelled: a
// late line never replaces a later state or "Cancelling safely".
ExternalRecoveryEngine::Progress laneProgress(AppModel* model, std::function<bool(const AppModel&)> stillCurrent,
                                              void (AppModel::*setStatus)(std::optional<QString>))
{
    // Workers call the returned function from their own thread, so it carries a QPointer rather
    // than the bare model pointer. stillCurrent reads model members and is therefore evaluated
    // inside the queued call, not at the moment the engine reports.
    const QPointer<AppModel> guard(model);
    return [guard, stillCurrent, setStatus](double fraction, const QString& message) {
        onGuiThread(guard, [stillCurrent, setStatus, line = progressLine(fraction, message)](AppModel& target) {
            if (stillCurrent(target))
                (target.*setStatus)(line);
        });
    };
}

} // namespace

// Common gate for both exports. It returns a volume only if the source is mounted and is still the
// one scanned; in the other two cases the user has already been told why, so callers just return
// on nullopt.
std::optional<ExternalRecoveryVolume> AppModel::recoveryExportSource()
{
    bool replaced = false;
    // liveRecoveryVolume reports a replaced drive through the flag while still returning a volume.
    // Checking only the optional would let candidates from one drive be exported from another
    // mounted in the same place.
    const std::optional<ExternalRecoveryVolume> live = liveRecoveryVolume(&replaced);
    if (!live) {
        presentAction(QStringLiteral("The selected source is no longer mounted. Reconnect it before exporting recovered files."),
                      ActionResultKind::info, std::nullopt, std::nullopt, std::nullopt);
        return std::nullopt;
    }
    if (replaced) {
        presentAction(replacedBeforeExport, ActionResultKind::info, std::nullopt, std::nullopt, std::nullopt);
        return std::nullopt;
    }
    return live;
}

// Returns nullopt when the dialog yields no folder or an empty path, and then leaves
// m_exportFolder untouched. A real choice is remembered there and passed to the next dialog,
// whichever lane opens it.
std::optional<QString> AppModel::chooseRecoveryDestination(const QString& message)
{
    const std::optional<QString> destination =
        platform::FolderChooser::chooseFolder({QStringLiteral("Choose a different destination"), message, true, m_exportFolder});
    if (!destination || destination->isEmpty())
        return std::nullopt;
    m_exportFolder = *destination;
    return destination;
}

// ---- Readable files ----------------------------------------------------------

QFuture<void> AppModel::scanSelectedRecoveryVolume()
{
    return scanReadableTask().future();
}

QFuture<void> AppModel::exportSelectedRecoveryCandidates()
{
    return exportReadableTask().future();
}

ModelTask AppModel::scanReadableTask()
{
    // Called without the replaced flag, unlike in recoveryExportSource: a scan may start on a
    // different drive, because it records that drive's identity afresh below.
    const std::optional<ExternalRecoveryVolume> live = liveRecoveryVolume();
    if (!live) {
        presentAction(QStringLiteral("The selected source is no longer mounted. Reconnect it, choose it again, then scan."),
                      ActionResultKind::info, std::nullopt, std::nullopt, std::nullopt);
        co_return;
    }
    if (isBusy(m_recoveryScanState))
        co_return;

    // Results of the previous scan are dropped before the new one starts, so candidates of an
    // earlier source can't be selected and exported as if they belonged to this one.
    setRecoveryScanState(RecoveryScanState::scanning());
    setRecoveryCandidates({});
    setSelectedRecoveryCandidateIDs({});
    setRecoveryReport(std::nullopt);
    // Held by a shared_ptr because the worker gets only the raw pointer. The copies in the
    // worker's lambda and in this coroutine keep the token alive even after the lane's member is
    // reset or points to a newer token.
    const auto token = std::make_shared<RecoveryCancellationToken>();
    m_recoveryCancellationToken = token;
    // Ties the coming candidates to this particular drive. The deleted-file scan writes the same
    // field, so it describes the source of whichever scan started last.
    m_recoverySourceIdentity = sourceIdentity(*live);
    // Kept for the comparison after the wait. The path is standardized on both sides so that two
    // spellings of the same mount point do not look like a changed source.
    const QString startPath = standardizedPath(live->mountURL);
    setRecoveryStatusText(QStringLiteral("Preparing a read-only scan of ") + live->name);

    // The test fails in three cases: the token was cancelled, another operation replaced it, or
    // this task reset the member at its end. The last one keeps a progress line still in the queue
    // from overwriting the final "Scan complete" text.
    const auto progress = laneProgress(this, [token](const AppModel& model) {
        return model.m_recoveryCancellationToken == token && !token->isCancelled();
    }, &AppModel::setRecoveryStatusText);
    // A separate copy, so the worker and the error message below do not depend on the model's
    // current selection, which can change while the scan runs.
    const ExternalRecoveryVolume volume = *live;
    auto scan = ModelTask::detached(this, QThread::NormalPriority, [volume, token, progress] {
        return ExternalRecoveryEngine::scan(volume, token.get(), progress);
    });
    try {
        ExternalRecoveryEngine::ScanResult result = co_await scan;
        // A different token means the lane has moved on during the wait. The result is then
        // dropped without a message, since state and status now belong to someone else.
        if (m_recoveryCancellationToken == token) {
            const std::optional<ExternalRecoveryVolume> selected = selectedRecoveryVolume();
            // The token alone does not prove that the selection is unchanged, so the path is
            // compared too. On a mismatch the candidates are discarded rather than shown under
            // another source.
            if (!selected || standardizedPath(selected->mountURL) != startPath) {
                setRecoveryScanState(RecoveryScanState::failed(sourceChangedText));
                setRecoveryStatusText(staleStatus);
            } else {
                // Ticks the first candidates in the order the engine returned them: with 35
                // results the first 20 are selected, with 7 all of them, with none the set stays
                // empty.
                QSet<QString> preselected;
                for (qsizetype i = 0; i < std::min(preselectedCount, result.candidates.size()); ++i)
                    preselected.insert(result.candidates[i].id());
                // Counted before the list is moved into the model; afterwards result.candidates
                // can no longer be relied on for the status text.
                const qsizetype found = result.candidates.size();
                setRecoveryCandidates(std::move(result.candidates));
                setRecoveryReport(result.report);
                setSelectedRecoveryCandidateIDs(std::move(preselected));
                setRecoveryScanState(RecoveryScanState::completed());
                setRecoveryStatusText(found == 0 ? QStringLiteral("Scan complete · no supported visible files found")
                                                 : countedText(found, QStringLiteral("Scan complete · found %n readable file"),
                                                               QStringLiteral("Scan complete · found %n readable files")));
            }
        }
    } catch (const std::exception& error) {
        if (m_recoveryCancellationToken == token) {
            // Cancelling arrives as an exception too, but it is something the user asked for. It
            // returns the lane to idle with a status line and no failure message.
            if (isCancellation(error)) {
                setRecoveryScanState(RecoveryScanState::idle());
                setRecoveryStatusText(QStringLiteral("Readable-file scan cancelled"));
            } else {
                const QString description = ErrorDescription::of(error);
                setRecoveryScanState(RecoveryScanState::failed(description));
                setRecoveryStatusText(QStringLiteral("Scan could not start · ") + description);
                presentAction(QStringLiteral("Could not scan ") + volume.name + QStringLiteral(": ") + description,
                              ActionResultKind::failure, std::nullopt, std::nullopt, std::nullopt);
            }
        }
    }
    // Only the task's own token is cleared. Resetting unconditionally would take the token away
    // from an operation that started meanwhile, which would then fail its own ownership checks and
    // leave its lane unfinished.
    if (m_recoveryCancellationToken == token)
        m_recoveryCancellationToken.reset();
}

ModelTask AppModel::exportReadableTask()
{
    // Checks run from the source to the selection to the busy state, and the folder dialog opens
    // only when all have passed, so nobody picks a destination for an export that can't start.
    const std::optional<ExternalRecoveryVolume> live = recoveryExportSource();
    if (!live)
        co_return;
    const QList<RecoveryCandidate> selected = selectedRecoveryCandidates();
    if (selected.isEmpty()) {
        presentAction(QStringLiteral("Select at least one readable file to export."), ActionResultKind::info,
                      std::nullopt, std::nullopt, std::nullopt);
        co_return;
    }
    // One operation at a time: a second export would take over the lane's token.
    if (isBusy(m_recoveryScanState))
        co_return;
    const std::optional<QString> destination = chooseRecoveryDestination(
        QStringLiteral("Recovered files must be exported to another drive or folder. The source will not be changed."));
    if (!destination)
        co_return;

    // From here on the lane reads as busy. The state stays at exporting unless a branch below
    // changes it, and the end of the task relies on that to recognise an export that went through.
    setRecoveryScanState(RecoveryScanState::exporting());
    const auto token = std::make_shared<RecoveryCancellationToken>();
    m_recoveryCancellationToken = token;
    setRecoveryStatusText(QStringLiteral("Preparing export"));

    const auto progress = laneProgress(this, [token](const AppModel& model) {
        return model.m_recoveryCancellationToken == token && !token->isCancelled();
    }, &AppModel::setRecoveryStatusText);
    const ExternalRecoveryVolume volume = *live;
    const QString folder = *destination;
    // Has to be listed before the worker starts. traceExport receives it as the earlier content of
    // the destination, so entries made by this export must not be in it yet.
    const QStringList folderBefore = entryNames(folder);
    auto copy = ModelTask::detached(this, QThread::NormalPriority, [selected, volume, folder, token, progress] {
        return ExternalRecoveryEngine::exportCandidates(selected, volume, folder, token.get(), progress);
    });
    // How an export stopped because its source changed ends: `copied` when
    // known, else what the destination holds.
    const auto endStopped = [&](const QString& reason, std::optional<qsizetype> copied) {
        const ExportTrace trace = traceExport(folder, folderBefore);
        endStoppedRecoveryExport(token.get(), reason, trace.folder, copied.value_or(trace.files), selected.size(), false);
    };
    try {
        const QStringList files = co_await copy;
        // Tested before the ownership check, because an export stopped over its source still needs
        // its closing report even if the lane's token has changed. The map is keyed by the token's
        // address, which can't be reused while this coroutine holds the token.
        if (m_stoppedRecoveryExports.contains(token.get())) {
            endStopped(m_stoppedRecoveryExports.value(token.get()), files.size());
        } else if (m_recoveryCancellationToken == token) {
            if (token->isCancelled()) {
                // Stopped after the last copy: what was copied stays, but the
                // export did not finish as asked.
                setRecoveryScanState(RecoveryScanState::idle());
                if (!files.isEmpty())
                    presentAction(countedText(files.size(),
                                              QStringLiteral("Export cancelled. %n readable file already copied remains in the recovery folder."),
                                              QStringLiteral("Export cancelled. %n readable files already copied remain in the recovery folder.")),
                                  ActionResultKind::warning, std::nullopt, std::nullopt, std::nullopt);
            } else if (files.isEmpty()) {
                // The selection was checked to be non-empty, so an empty result means that every
                // selected file failed. That counts as a failure even though the engine returned
                // normally.
                const QString reason = QStringLiteral(
                    "None of the selected files could be copied. The report in the recovery folder lists why.");
                setRecoveryScanState(RecoveryScanState::failed(reason));
                presentAction(QStringLiteral("Could not export recovery files: ") + reason, ActionResultKind::failure,
                              std::nullopt, std::nullopt, std::nullopt);
            } else {
                platform::FileViewer::reveal(files.constFirst(), sayWhenNotShown(files.constFirst()));
                QString message = countedText(files.size(), QStringLiteral("Exported %n readable file to a separate recovery folder."),
                                              QStringLiteral("Exported %n readable files to a separate recovery folder."))
                                  + QStringLiteral(" The source volume was not changed.");
                // Files that fail singly shorten the returned list instead of throwing. With 5
                // selected and 3 returned, the message reports 3 exported and adds that 2 could
                // not be copied, and it is shown as a warning rather than a success.
                const bool partial = files.size() < selected.size();
                if (partial)
                    message += countedText(selected.size() - files.size(),
                                           QStringLiteral(" %n selected file could not be copied; the report in the recovery folder lists it."),
                                           QStringLiteral(" %n selected files could not be copied; the report in the recovery folder lists them."));
                presentAction(message, partial ? ActionResultKind::warning : ActionResultKind::success, std::nullopt,
                              std::nullopt, std::nullopt);
            }
        }
    } catch (const std::exception& error) {
        // After these lines a non-null pointer means exactly one thing: the engine lost the source
        // during the copy. Other kinds of RecoveryError are set back to null and handled as
        // ordinary errors below.
        const auto* lost = dynamic_cast<const ExternalRecoveryEngine::RecoveryError*>(&error);
        if (lost && lost->kind() != ExternalRecoveryEngine::RecoveryError::Case::sourceLost)
            lost = nullptr;
        // A stop already recorded by the model wins over the error, because the error is often
        // just its consequence. The count comes from the exception if it carries one; otherwise
        // nullopt makes endStopped use the number of files traced in the destination.
        if (m_stoppedRecoveryExports.contains(token.get())) {
            endStopped(m_stoppedRecoveryExports.value(token.get()),
                       lost ? std::optional<qsizetype>(lost->copied()) : std::nullopt);
        } else if (lost && m_recoveryCancellationToken == token) {
            // Here the engine noticed the loss before any stop was recorded, so the reason is
            // built on the spot, and the exception itself supplies the folder and the count
            // instead of a trace.
            endStoppedRecoveryExport(token.get(), changedSourceReason(volume.name, false), lost->folder(),
                                     lost->copied(), selected.size(), false);
        } else if (m_recoveryCancellationToken == token) {
            if (isCancellation(error)) {
                setRecoveryScanState(RecoveryScanState::idle());
            } else {
                const QString description = ErrorDescription::of(error);
                setRecoveryScanState(RecoveryScanState::failed(description));
                presentAction(QStringLiteral("Could not export recovery files: ") + description, ActionResultKind::failure,
                              std::nullopt, std::nullopt, std::nullopt);
            }
        }
    }
    // Common end for the branches that still own the lane. Idle and failed were set on purpose and
    // are kept; only a state still at exporting, after a full or partial success, becomes
    // completed. The status text is cleared in each case, as the messages have already told the
    // result.
    if (m_recoveryCancellationToken == token) {
        m_recoveryCancellationToken.reset();
        setRecoveryStatusText(std::nullopt);
        if (m_recoveryScanState.kind == RecoveryScanState::Case::exporting)
            setRecoveryScanState(RecoveryScanState::completed());
    }
}

// ---- Deleted files -----------------------------------------------------------

QFuture<void> AppModel::scanDeletedFiles()
{
    return scanDeletedTask().future();
}

QFuture<void> AppModel::exportSelectedDeletedRecoveryCandidates()
{
    return exportDeletedTask().future();
}

ModelTask AppModel::scanDeletedTask()
{
    const std::optional<ExternalRecoveryVolume> live = liveRecoveryVolume();
    if (!live) {
        presentAction(QStringLiteral("The selected FAT32 or exFAT source is no longer mounted. Reconnect it, choose it again, then scan."),
                      ActionResultKind::info, std::nullopt, std::nullopt, std::nullopt);
        co_return;
    }
    // A press while the lane works changes nothing, whatever the device does.
    if (isBusy(m_deletedRecoveryScanState))
        co_return;
    // Comes before the token is created and the old results are cleared, so a source without a
    // readable device ends here without starting an operation.
    if (!ExternalRecoveryEngine::rawDeviceIsAvailable(*live)) {
        // A source mounted through FUSE or from the network has no drive here
        // to read, and reconnecting would not change that.
        const ExternalRecoveryEngine::MountKind kind = ExternalRecoveryEngine::mountKind(*live);
        refreshRecoveryVolumes();
        // Drops a remedy left by an earlier attempt. It is assigned ahead of the failed state so
        // that anything reading it in response to the state change finds the value that fits this
        // failure.
        m_deletedRecoveryRemedy = RecoveryRemedy::none;
        setDeletedRecoveryScanState(RecoveryScanState::failed(QStringLiteral("The selected raw device is unavailable.")));
        switch (kind) {
        case ExternalRecoveryEngine::MountKind::userSpaceDriver:
            setDeletedRecoveryStatusText(QStringLiteral("Scan could not start · the source is mounted through a user-space driver"));
            presentAction(pickText(m_language,
                                   QStringLiteral("Deleted-file scans need the drive itself; ") + live->name +
                                       QStringLiteral(" is mounted through a user-space driver, which does not give Sorvane "
                                                      "the drive behind it. Its readable files can still be scanned and exported."),
                                   QStringLiteral("扫描已删除文件需要直接读取驱动器本身；") + live->name +
                                       QStringLiteral(" 是通过用户空间驱动挂载的，Sorvane 无法读取其背后的驱动器。"
                                                      "仍可扫描并导出其中可读取的文件。")),
                          ActionResultKind::info, std::nullopt, std::nullopt, std::nullopt);
            break;
        case ExternalRecoveryEngine::MountKind::network:
            setDeletedRecoveryStatusText(QStringLiteral("Scan could not start · the source is a network share"));
            presentAction(pickText(m_language,
                                   QStringLiteral("Deleted-file scans need the drive itself; ") + live->name +
                                       QStringLiteral(" is a network share, whose drive belongs to another computer. "
                                                      "Its readable files can still be scanned and exported."),
                                   QStringLiteral("扫描已删除文件需要直接读取驱动器本身；") + live->name +
                                       QStringLiteral(" 是网络共享，其驱动器属于另一台计算机。仍可扫描并导出其中可读取的文件。")),
                          ActionResultKind::info, std::nullopt, std::nullopt, std::nullopt);
            break;
        case ExternalRecoveryEngine::MountKind::other:
            setDeletedRecoveryStatusText(QStringLiteral("Scan could not start · the selected drive changed or disconnected"));
            presentAction(QStringLiteral("The selected drive changed or disconnected. Reconnect it, choose it again, then scan."),
                          ActionResultKind::info, std::nullopt, std::nullopt, std::nullopt);
            break;
        }
        co_return;
    }

    // Same opening as the readable scan, on this lane's own members: old results go first, then a
    // new token makes this task the owner of the lane.
    setDeletedRecoveryScanState(RecoveryScanState::scanning());
    setDeletedRecoveryCandidates({});
    setSelectedDeletedRecoveryCandidateIDs({});
    setDeletedRecoveryReport(std::nullopt);
    const auto token = std::make_shared<RecoveryCancellationToken>();
    m_deletedRecoveryCancellationToken = token;
    m_recoverySourceIdentity = sourceIdentity(*live);
    const QString startPath = standardizedPath(live->mountURL);
    const ExternalRecoveryVolume volume = *live;
    setDeletedRecoveryStatusText(QStringLiteral("Checking Recovery Reader permission for ") + volume.name);

    const auto progress = laneProgress(this, [token](const AppModel& model) {
        return model.m_deletedRecoveryCancellationToken == token && !token->isCancelled();
    }, &AppModel::setDeletedRecoveryStatusText);
    m_deletedRecoveryRemedy = RecoveryRemedy::none;
    // Failures of the raw reads themselves (not of the helper's preparation) are
    // the ones reconnecting or re-choosing the drive can help with.
    bool reading = false;
    try {
        // Thrown instead of handled on the spot, so that a refusal ends in the same catch block as
        // other failures. As reading is still false, it can't lead to the drive access remedy.
        if (const std::optional<QString> refusal = formatRefusal(volume))
            throw DeletedError::unsupportedSource(*refusal);
        // The capture copies the prepare function, so the worker does not reach into the model. If
        // the function is empty, the error is thrown inside the worker and surfaces at the
        // co_await below.
        auto prepare = ModelTask::detached(this, QThread::NormalPriority, [reader = m_services.recoveryReader.prepare] {
            if (!reader)
                throw DeletedError::unavailableSource(QStringLiteral(
                    "The Recovery Reader helper is not available, so the drive's raw directory records cannot be read."));
            reader();
        });
        co_await prepare;
        if (m_deletedRecoveryCancellationToken != token)
            co_return;   // another source was chosen meanwhile
        // Preparation may end normally although the user cancelled meanwhile. Throwing sends this
        // through the cancellation branch, which puts the lane back to idle before a raw read has
        // begun.
        if (token->isCancelled())
            throw DeletedError::cancelled();
        // Preparing the helper can take a while, so the selection is checked again before the
        // drive is read. The same check follows after the scan, because the selection can change
        // during either wait.
        const std::optional<ExternalRecoveryVolume> selected = selectedRecoveryVolume();
        if (!selected || standardizedPath(selected->mountURL) != startPath)
            throw DeletedError::unavailableSource(sourceChangedText);
        setDeletedRecoveryStatusText(QStringLiteral("Reading deleted-file records from ") + volume.name);
        reading = true;

        auto scan = ModelTask::detached(this, QThread::NormalPriority, [volume, token, progress] {
            return scanDeleted(volume, token.get(), progress);
        });
        FATDeletedRecoveryEngine::ScanResult result = co_await scan;
        if (m_deletedRecoveryCancellationToken == token) {
            const std::optional<ExternalRecoveryVolume> now = selectedRecoveryVolume();
            // Sets the state directly instead of throwing as the earlier check does. The scan has
            // run by now, so the catch block's "Scan could not start" would be the wrong text.
            if (!now || standardizedPath(now->mountURL) != startPath) {
                setDeletedRecoveryScanState(RecoveryScanState::failed(sourceChangedText));
                setDeletedRecoveryStatusText(staleStatus);
            } else {
                QSet<QString> preselected;
                // Stricter than in the readable lane: only candidates with high confidence and
                // validated content are ticked, in engine order. If 25 of 60 qualify, the first 20
                // of those are selected; if 3 qualify, just those 3. The rest is still listed and
                // can be chosen by hand.
                for (const auto& candidate : result.candidates) {
                    if (preselected.size() >= preselectedCount)
                        break;
                    if (candidate.confidence == FATDeletedRecoveryEngine::Confidence::high && candidate.contentIsValidated)
                        preselected.insert(candidate.id);
                }
                const qsizetype found = result.candidates.size();
                setDeletedRecoveryCandidates(std::move(result.candidates));
                setDeletedRecoveryReport(result.report);
                setSelectedDeletedRecoveryCandidateIDs(std::move(preselected));
                setDeletedRecoveryScanState(RecoveryScanState::completed());
                if (found == 0) {
                    // An empty result is a completed scan, not a failure, so the state stays
                    // completed and the message is informational.
                    setDeletedRecoveryStatusText(QStringLiteral("Scan complete · no recoverable deleted entries found"));
                    // Folders left unread, not overwritten data, are then the likelier reason.
                    const int unread = result.report.directoriesLeftUnread;
                    presentAction(unread > 0 ? RecoveryTexts::stoppedAtReadLimit(unread, language())
                                             : QStringLiteral("No recoverable deleted FAT32 or exFAT directory entries were found. Files may "
                                                              "have been overwritten, stored without a surviving directory record, or use a "
                                                              "format Sorvane does not yet support."),
                                  ActionResultKind::info, std::nullopt, std::nullopt, std::nullopt);
                } else {
                    setDeletedRecoveryStatusText(countedText(found, QStringLiteral("Scan complete · found %n deleted-file candidate"),
                                                             QStringLiteral("Scan complete · found %n deleted-file candidates")));
                }
            }
        }
    } catch (const std::exception& error) {
        if (m_deletedRecoveryCancellationToken == token) {
            if (isCancellation(error)) {
                setDeletedRecoveryScanState(RecoveryScanState::idle());
                setDeletedRecoveryStatusText(QStringLiteral("Deleted-file scan cancelled"));
            } else {
                // Null for exceptions of other types, which then get the general description and
                // no drive access remedy.
                const auto* deleted = dynamic_cast<const DeletedError*>(&error);
                // The Reader's answer names what it wants (the approval, the
                // installed Sorvane, polkit running), in the window's language.
                const bool answered = deleted && deleted->isReaderAnswer();
                const QString description = answered ? deleted->readerAnswerText(language()) : ErrorDescription::of(error);
                // Approval is asked about first, because a missing approval can also show up as a
                // failed read. Drive access is offered only for an engine error raised during the
                // raw reads that is neither the Reader's own answer nor an unsupported format. In
                // other cases the remedy stays at none, as set before the try block.
                if (recoveryHelperNeedsApproval())
                    m_deletedRecoveryRemedy = RecoveryRemedy::helperApproval;
                else if (reading && deleted && !answered && deleted->kind() != DeletedError::Case::unsupportedSource)
                    m_deletedRecoveryRemedy = RecoveryRemedy::driveAccess;
                setDeletedRecoveryScanState(RecoveryScanState::failed(description));
                setDeletedRecoveryStatusText(QStringLiteral("Scan could not start · ") + description);
                presentAction(QStringLiteral("Could not inspect deleted files: ") + description, ActionResultKind::failure,
                              std::nullopt, std::nullopt, std::nullopt);
            }
        }
    }
    // The early return after the preparation skips this line without harm: it is taken only when
    // the member already holds something other than this task's token.
    if (m_deletedRecoveryCancellationToken == token)
        m_deletedRecoveryCancellationToken.reset();
}

ModelTask AppModel::exportDeletedTask()
{
    // Same order of checks as in exportReadableTask, up to the folder dialog; the differences lie
    // in the choice of engine and in how the status text ends.
    const std::optional<ExternalRecoveryVolume> live = recoveryExportSource();
    if (!live)
        co_return;
    const QList<FATDeletedRecoveryEngine::Candidate> selected = selectedDeletedRecoveryCandidates();
    if (selected.isEmpty()) {
        presentAction(QStringLiteral("Select at least one deleted-file candidate to export."), ActionResultKind::info,
                      std::nullopt, std::nullopt, std::nullopt);
        co_return;
    }
    // One operation at a time: a second export would take over the lane's token.
    if (isBusy(m_deletedRecoveryScanState))
        co_return;
    const std::optional<QString> destination = chooseRecoveryDestination(
        QStringLiteral("Recovered files must be written somewhere other than the source drive. Sorvane will not modify the source."));
    if (!destination)
        co_return;

    setDeletedRecoveryScanState(RecoveryScanState::exporting());
    const auto token = std::make_shared<RecoveryCancellationToken>();
    m_deletedRecoveryCancellationToken = token;
    setDeletedRecoveryStatusText(QStringLiteral("Preparing deleted-file export"));

    const auto progress = laneProgress(this, [token](const AppModel& model) {
        return model.m_deletedRecoveryCancellationToken == token && !token->isCancelled();
    }, &AppModel::setDeletedRecoveryStatusText);
    const ExternalRecoveryVolume volume = *live;
    const QString folder = *destination;
    const QStringList folderBefore = entryNames(folder);
    // scanDeleted changed only its own copy of the volume, so a source that was unnamed then is
    // still unnamed here. With an empty file system name and a first candidate marked "exFAT", the
    // exFAT engine is used; marked otherwise, the FAT engine. One candidate is enough, as a scan
    // runs a single engine for the whole volume.
    auto copy = ModelTask::detached(this, QThread::NormalPriority, [selected, volume, folder, token, progress] {
        // A source of unnamed format goes by what its scan found there.
        const bool exFAT = usesExFAT(volume) || (isUnnamedFormat(volume) && !selected.isEmpty() &&
                                                 selected.constFirst().sourceFormat == QLatin1String("exFAT"));
        return exFAT ? ExFATDeletedRecoveryEngine::exportCandidates(selected, volume, folder, token.get(), progress)
                     : FATDeletedRecoveryEngine::exportCandidates(selected, volume, folder, token.get(), progress);
    });
    // Takes no reason, unlike its namesake in the readable export: both calls are made only after
    // the map was found to contain this token. The final true marks the deleted-file lane, where
    // the readable export passes false.
    const auto endStopped = [&](std::optional<qsizetype> copied) {
        const ExportTrace trace = traceExport(folder, folderBefore);
        endStoppedRecoveryExport(token.get(), m_stoppedRecoveryExports.value(token.get()), trace.folder,
                                 copied.value_or(trace.files), selected.size(), true);
    };
    try {
        const QStringList files = co_await copy;
        if (m_stoppedRecoveryExports.contains(token.get())) {
            endStopped(files.size());
        } else if (m_deletedRecoveryCancellationToken == token) {
            // Reached when the cancellation came too late to interrupt the engine, which then
            // returned its list normally. The message appears only if something was recovered;
            // with an empty list the idle state and the status line are enough.
            if (token->isCancelled()) {
                setDeletedRecoveryScanState(RecoveryScanState::idle());
                setDeletedRecoveryStatusText(QStringLiteral("Deleted-file export cancelled"));
                if (!files.isEmpty())
                    presentAction(countedText(files.size(),
                                              QStringLiteral("Export cancelled. %n deleted-file candidate already recovered remains in the recovery folder."),
                                              QStringLiteral("Export cancelled. %n deleted-file candidates already recovered remain in the recovery folder.")),
                                  ActionResultKind::warning, std::nullopt, std::nullopt, std::nullopt);
            } else if (files.isEmpty()) {
                const QString reason = QStringLiteral(
                    "No selected candidate could be recovered. The report in the recovery folder lists why.");
                setDeletedRecoveryScanState(RecoveryScanState::failed(reason));
                setDeletedRecoveryStatusText(QStringLiteral("Could not export selected files · ") + reason);
                presentAction(QStringLiteral("Could not export deleted-file candidates: ") + reason,
                              ActionResultKind::failure, std::nullopt, std::nullopt, std::nullopt);
            } else {
                platform::FileViewer::reveal(files.constFirst(), sayWhenNotShown(files.constFirst()));
                QString message = countedText(files.size(), QStringLiteral("Recovered %n deleted-file candidate to a separate folder."),
                                              QStringLiteral("Recovered %n deleted-file candidates to a separate folder."))
                                  + QStringLiteral(" Verify the recovered files before relying on them; the source was not changed.");
                // Works on counts alone: 4 selected and 3 recovered gives a warning that mentions
                // 1 candidate, and the report in the folder has to say which one.
                const bool partial = files.size() < selected.size();
                if (partial)
                    message += countedText(selected.size() - files.size(),
                                           QStringLiteral(" %n selected candidate could not be recovered; the report in the recovery folder lists it."),
                                           QStringLiteral(" %n selected candidates could not be recovered; the report in the recovery folder lists them."));
                presentAction(message, partial ? ActionResultKind::warning : ActionResultKind::success, std::nullopt,
                              std::nullopt, std::nullopt);
            }
        }
    } catch (const std::exception& error) {
        if (m_stoppedRecoveryExports.contains(token.get())) {
            // The exception gives no count here, so nullopt makes endStopped report the number of
            // files that traceExport finds in the destination.
            endStopped(std::nullopt);
        } else if (m_deletedRecoveryCancellationToken == token) {
            if (isCancellation(error)) {
                setDeletedRecoveryScanState(RecoveryScanState::idle());
                setDeletedRecoveryStatusText(QStringLiteral("Deleted-file export cancelled"));
            } else {
                const QString description = ErrorDescription::of(error);
                setDeletedRecoveryScanState(RecoveryScanState::failed(description));
                setDeletedRecoveryStatusText(QStringLiteral("Could not export selected files · ") + description);
                presentAction(QStringLiteral("Could not export deleted-file candidates: ") + description,
                              ActionResultKind::failure, std::nullopt, std::nullopt, std::nullopt);
            }
        }
    }
    // The status text is replaced only when the export went through, so the cancelled and failed
    // lines set above stay visible. The readable lane differs here and clears its status in each
    // case.
    if (m_deletedRecoveryCancellationToken == token) {
        m_deletedRecoveryCancellationToken.reset();
        if (m_deletedRecoveryScanState.kind == RecoveryScanState::Case::exporting) {
            setDeletedRecoveryScanState(RecoveryScanState::completed());
            setDeletedRecoveryStatusText(QStringLiteral("Deleted-file export complete"));
        }
    }
}

} // namespace sorvane
