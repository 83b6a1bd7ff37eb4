/*
 * Runs the model's repair operations that write files: one repaired copy, the extraction of
 * readable contents, and a batch over the repairable jobs of the queue. Each one asks for a
 * destination, takes a fresh cancellation token from beginRepairOperation, runs the engine in a
 * detached task, and resumes to record the result in the job and tell the user. Progress travels
 * separately, as calls queued to the GUI thread that carry the same token. A run that has begun
 * must reach endRepairOperation, which clears the busy flag, the token and the status text. Jobs
 * are addressed by id, because the queue can change while a coroutine is suspended.
 */
#include "model/AppModel.h"

#include "core/AppLanguage.h"
#include "core/SorvaneError.h"
#include "model/ErrorDescription.h"
#include "platform/FileBookmark.h"
#include "platform/FileManager.h"
#include "platform/FilePanels.h"
#include "repair/RepairHistoryStore.h"
#include "repair/ZadiDezurEziEngine.h"
#include "repair/ZadiDezurEziEngineExtraction.h"
#include "repair/ZadiDezurEziEngineNaming.h"

#include <QFileInfo>
#include <QPointer>

namespace sorvane {

namespace {

// Hands each engine report to the GUI thread, in the order they were made; a
// report that arrives after the model is gone, or after the operation was
// cancelled (it was queued before the cancel), is dropped, so the progress and
// status shown at the cancel stay.
ZadiDezurEziEngine::RepairProgress progressOnGuiThread(
    AppModel* model, std::shared_ptr<RepairCancellationToken> token,
    std::function<void(AppModel&, RepairProgressStage, double, const QString&)> apply)
{
    // The callback keeps a QPointer instead of the raw pointer, so a report delivered after the
    // model's destruction finds null rather than a dangling address.
    const QPointer<AppModel> guard(model);
    return [guard, token = std::move(token), apply = std::move(apply)](RepairProgressStage stage, double fraction,
                                                                       const QString& message) {
        // The call is posted to the application object and not to the model, because the reporting
        // thread cannot tell whether the model still exists. Without an application there is no
        // event loop to deliver to, and the report is dropped.
        QObject* application = QCoreApplication::instance();
        if (!application)
            return;
        // The inner lambda copies the message, since the reference passed in need not outlive this
        // call while the queued call runs later. Both checks therefore happen at delivery, on the
        // GUI thread, and not when the report is made.
        QMetaObject::invokeMethod(
            application,
            [guard, token, apply, stage, fraction, message] {
                if (guard && !token->isCancelled())
                    apply(*guard, stage, fraction, message);
            },
            Qt::QueuedConnection);
    };
}

// Only verifying has a phase of its own; a report from another stage shows the job as repairing.
RepairTaskPhase phaseForStage(RepairProgressStage stage)
{
    return stage == RepairProgressStage::verifying ? RepairTaskPhase::verifying : RepairTaskPhase::repairing;
}

// An outcome that is not fully repaired still counts as a written copy and is shown as partial.
// Failures do not pass through here: they arrive as exceptions.
RepairTaskPhase phaseForOutcome(const FileRepairOutcome& outcome)
{
    return outcome.state == RepairOutcomeState::repaired ? RepairTaskPhase::repaired : RepairTaskPhase::partial;
}

// An exception_ptr cannot be inspected directly, so the error is rethrown and caught by type. The
// pointer must not be null, as rethrowing a null one is undefined; callers ask only when no
// outcome was produced, which means the catch block has stored an error.
bool isCancellation(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Has the same precondition as isCancellation: a non-null pointer. Something thrown that does not
// derive from std::exception carries no text to show, so it gets a fixed one.
QString describe(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& thrown) {
        return ErrorDescription::of(thrown);
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

// The folder panel of the extraction and the batch; nothing when dismissed.
std::optional<QString> chooseOutputFolder(const QString& title, const QString& message, const QString& directory)
{
    platform::FilePanels::OpenPanel panel;
    panel.title = title;
    panel.message = message;
    panel.canChooseFiles = false;
    panel.canChooseDirectories = true;
    panel.allowsMultipleSelection = false;
    panel.canCreateDirectories = true;
    panel.directory = directory;
    const QStringList chosen = platform::FilePanels::runOpen(panel);
    // An empty path is treated like a dismissed panel, so callers have a single case to check
    // before they use the folder.
    if (chosen.isEmpty() || chosen.constFirst().isEmpty())
        return std::nullopt;
    return QFileInfo(chosen.constFirst()).absoluteFilePath();
}

const QString noLongerAvailable = QStringLiteral("This repaired copy is no longer available at its saved location.");

} // namespace

QFuture<void> AppModel::exportRepairCopy()
{
    return singleRepairOperationTask(RepairExportKind::repairedCopy).future();
}

QFuture<void> AppModel::extractReadableRepairContents()
{
    return singleRepairOperationTask(RepairExportKind::extractedContents).future();
}

QFuture<void> AppModel::exportAllRepairableCopies()
{
    return exportAllRepairableCopiesTask().future();
}

// The export of a repaired copy and the extraction of readable contents share
// everything but the panel, the engine call and what follows a result.
ModelTask AppModel::singleRepairOperationTask(RepairExportKind kind)
{
    const bool extraction = kind == RepairExportKind::extractedContents;
    const std::optional<FileRepairJob> job = selectedRepairJob();
    if (!job)
        co_return;
    // The job's own diagnostic wins; the one shown in the workspace is used only when the job
    // carries none. With neither, the operation ends without a message.
    const std::optional<FileRepairDiagnostic> chosenDiagnostic = job->diagnostic ? job->diagnostic : m_repairDiagnostic;
    if (!chosenDiagnostic)
        co_return;
    const FileRepairDiagnostic diagnostic = *chosenDiagnostic;
    // Both refusals come before a panel opens, so the user is not asked for a destination that
    // could not be used. Here the diagnostic's recommended action serves as the explanation.
    if (!extraction && !diagnostic.canAttemptRepair) {
        presentAction(diagnostic.recommendedAction, ActionResultKind::failure, std::nullopt, std::nullopt, std::nullopt);
        co_return;
    }
    if (extraction && !diagnostic.canExtractReadableContent) {
        presentAction(QStringLiteral("Sorvane could not find enough ZIP structure to safely extract readable contents."),
                      ActionResultKind::failure, std::nullopt, std::nullopt, std::nullopt);
        co_return;
    }

    QString output;
    if (extraction) {
        const std::optional<QString> folder = chooseOutputFolder(
            QStringLiteral("Choose a folder for recovered contents"),
            QStringLiteral("Sorvane will create a separate folder containing individually readable files. "
                           "The original will not be changed."),
            m_exportFolder);
        if (!folder)
            co_return;
        output = *folder;
        // The folder is remembered as the starting point of the next panel, and the three
        // operations share it.
        m_exportFolder = output;
    } else {
        platform::FilePanels::SavePanel panel;
        panel.title = QStringLiteral("Export repaired copy");
        panel.message = QStringLiteral(
            "Choose where to save the repaired copy. Sorvane will not overwrite the original damaged file.");
        panel.proposedName = ZadiDezurEziEngine::suggestedOutputName(diagnostic);
        // With no remembered folder the panel opens beside the damaged source; after that it opens
        // where the last output went.
        panel.directory = m_exportFolder.isEmpty() ? QFileInfo(diagnostic.sourceURL).absolutePath() : m_exportFolder;
        const std::optional<QString> chosen = platform::FilePanels::runSave(panel);
        if (!chosen || chosen->isEmpty())
            co_return;
        output = QFileInfo(*chosen).absoluteFilePath();
        // The same file also through a link or another spelling of its folder.
        if (ZadiDezurEziEngine::detail::isSameFile(output, diagnostic.sourceURL)) {
            presentAction(QStringLiteral("Choose a different output path. Sorvane never overwrites the original file."),
                          ActionResultKind::failure, std::nullopt, std::nullopt, std::nullopt);
            co_return;
        }
        // Stored only after the check above, so a refused destination does not change the
        // remembered folder.
        m_exportFolder = QFileInfo(output).absolutePath();
    }

    // The early returns all stand above this point, where there is nothing to undo yet. From here
    // on, success, failure and cancellation must all run down to endRepairOperation, or the model
    // would stay marked as busy.
    const std::shared_ptr<RepairCancellationToken> token = beginRepairOperation();
    const QUuid id = job->id;
    // Also clears the error of an earlier attempt, so that a retried job does not show it beside
    // the new progress.
    updateRepairJob(id, [extraction](FileRepairJob& changed) {
        changed.phase = RepairTaskPhase::repairing;
        changed.statusText = extraction ? QStringLiteral("Preparing content recovery") : QStringLiteral("Preparing export");
        changed.progress = 0.05;
        changed.errorMessage.reset();
    });
    setRepairStatusText(extraction ? QStringLiteral("Extracting readable contents")
                                   : QStringLiteral("Exporting repaired copy"));

    // The callback holds the job's id and not the job. If the job is removed during the run,
    // updateRepairJob finds no match and the report changes only the status text.
    const auto progress = progressOnGuiThread(
        this, token, [id](AppModel& model, RepairProgressStage stage, double fraction, const QString& message) {
            model.setRepairStatusText(rawValue(stage) + QStringLiteral(": ") + message);
            model.updateRepairJob(id, [stage, fraction, &message](FileRepairJob& changed) {
                changed.phase = phaseForStage(stage);
                changed.statusText = message;
                changed.progress = fraction;
            });
        });
    // After the try block one of these two is set: the outcome when the engine returned, the error
    // when it threw. The branches below choose by the outcome.
    std::optional<FileRepairOutcome> outcome;
    std::exception_ptr error;
    try {
        // The worker owns copies of all it uses, because it runs while this coroutine is
        // suspended. Capturing the shared token also keeps alive the object behind the raw pointer
        // that the engine receives.
        auto work = ModelTask::detached(this, QThread::NormalPriority, [extraction, diagnostic, output, token, progress] {
            return extraction
                ? ZadiDezurEziEngine::extractReadableContents(diagnostic, output, token.get(), progress)
                : ZadiDezurEziEngine::repair(diagnostic, output, token.get(), progress);
        });
        outcome = co_await work;
    } catch (...) {
        error = std::current_exception();
    }

    if (outcome && extraction) {
        const FileRepairOutcome result = *outcome;
        updateRepairJob(id, [&result](FileRepairJob& changed) {
            changed.outcome = result;
            // Extraction ends as partial whatever state the outcome reports, and its message is
            // shown as a warning. It is neither diagnosed again nor entered in the history.
            changed.phase = RepairTaskPhase::partial;
            changed.statusText = QStringLiteral("Readable contents extracted");
            changed.progress = 1.0;
        });
        QString message = result.message + QStringLiteral("\nSaved to: ") + result.outputURL;
        if (!result.warnings.isEmpty())
            message += QStringLiteral("\n\nNotes:\n") + result.warnings.join(QLatin1Char('\n'));
        presentAction(message, ActionResultKind::warning, std::nullopt, std::nullopt, std::nullopt);
        platform::FileManager::showItems({result.outputURL}, sayWhenNotShown(result.outputURL));
    } else if (outcome) {
        QString message = outcome->message + QStringLiteral("\nSaved to: ") + outcome->outputURL;
        if (!outcome->warnings.isEmpty())
            message += QStringLiteral("\n\nWarnings:\n") + outcome->warnings.join(QLatin1Char('\n'));
        // Success is reserved for a copy without warnings; with even one, the message lists them
        // and is shown as a warning.
        presentAction(message, outcome->warnings.isEmpty() ? ActionResultKind::success : ActionResultKind::warning,
                      std::nullopt, std::nullopt, std::nullopt);
        platform::FileManager::showItems({outcome->outputURL}, sayWhenNotShown(outcome->outputURL));

        // The new copy is itself diagnosed, so the workspace can show the condition of the result
        // instead of that of the damaged source. This step is optional: if it throws, the export
        // still counts and the source's diagnostic is shown instead.
        std::optional<FileRepairDiagnostic> written;
        try {
            const QString writtenURL = outcome->outputURL;
            auto diagnosis = ModelTask::detached(this, QThread::NormalPriority,
                                                 [writtenURL] { return ZadiDezurEziEngine::diagnose(writtenURL); });
            written = co_await diagnosis;
        } catch (...) {
            written.reset();
        }
        const FileRepairOutcome result = *outcome;
        // This must come before setRepairDiagnostic below. For the selected job, updateRepairJob
        // publishes the job's own diagnostic, which is still that of the source, and would
        // overwrite the diagnosis of the copy if it ran later.
        updateRepairJob(id, [&result](FileRepairJob& changed) {
            changed.outcome = result;
            changed.phase = phaseForOutcome(result);
            changed.statusText = rawValue(result.state);
            changed.progress = 1.0;
        });
        // Uses the job copied at the start, so the history gets its entry even if the job has left
        // the queue in the meantime.
        appendRepairHistory(*job, diagnostic, result);
        // Only while the exported job is still the one shown: the diagnosis of its
        // copy must not land on another job.
        if (const std::optional<FileRepairJob> shown = selectedRepairJob(); shown && shown->id == id)
            setRepairDiagnostic(written ? written : std::optional<FileRepairDiagnostic>(diagnostic));
    } else {
        // A cancellation takes the same path as a failure but gets its own phase, a neutral text
        // and a warning instead of a failure. The description goes into errorMessage in both
        // cases.
        const bool cancelled = isCancellation(error);
        const QString description = describe(error);
        QString message;
        if (extraction)
            message = cancelled ? QStringLiteral("Content recovery cancelled.")
                                : QStringLiteral("Could not extract readable contents: ") + description;
        else
            message = cancelled ? QStringLiteral("Repair cancelled.")
                                : QStringLiteral("Could not export repaired copy: ") + description;
        updateRepairJob(id, [cancelled, &message, &description](FileRepairJob& changed) {
            changed.phase = cancelled ? RepairTaskPhase::cancelled : RepairTaskPhase::failed;
            changed.statusText = message;
            changed.errorMessage = description;
        });
        presentAction(message, cancelled ? ActionResultKind::warning : ActionResultKind::failure, std::nullopt,
                      std::nullopt, std::nullopt);
    }
    // Comes last, after the job and the message are settled, so the model counts as busy during
    // the second diagnosis too.
    endRepairOperation();
}

// Each run gets a new token, so the cancel of an earlier run cannot stop this one. The member lets
// cancelRepair reach the token; the returned pointer belongs to the run and stays valid after the
// member is reset.
std::shared_ptr<RepairCancellationToken> AppModel::beginRepairOperation()
{
    setRepairInProgress(true);
    m_repairCancellationToken = std::make_shared<RepairCancellationToken>();
    return m_repairCancellationToken;
}

// Dropping the member leaves cancelRepair nothing to cancel. Progress calls that are still queued
// hold their own reference to the token and can go on asking it.
void AppModel::endRepairOperation()
{
    setRepairInProgress(false);
    m_repairCancellationToken.reset();
    setRepairStatusText(std::nullopt);
}

// Works on a snapshot of the jobs that are ready at the start. Files added during the batch are
// not picked up, and jobs already repaired or failed are left out because their phase is no longer
// ready.
ModelTask AppModel::exportAllRepairableCopiesTask()
{
    QList<FileRepairJob> batch;
    for (const FileRepairJob& job : m_repairJobs) {
        // The same three conditions as in readyRepairJobCount; they must stay in step, or the
        // count would differ from what the batch processes.
        if (job.phase == RepairTaskPhase::ready && job.diagnostic && job.diagnostic->canAttemptRepair)
            batch.append(job);
    }
    const qsizetype n = batch.size();
    if (n == 0) {
        presentAction(QStringLiteral("Add and diagnose at least one repairable file first."), ActionResultKind::info,
                      std::nullopt, std::nullopt, std::nullopt);
        co_return;
    }

    const std::optional<QString> chosenFolder = chooseOutputFolder(
        QStringLiteral("Choose a folder for repaired copies"),
        QStringLiteral("Sorvane will create repaired copies here and leave every original untouched."), m_exportFolder);
    if (!chosenFolder)
        co_return;
    const QString folder = *chosenFolder;
    m_exportFolder = folder;

    const std::shared_ptr<RepairCancellationToken> token = beginRepairOperation();
    QStringList written;
    QStringList failedTitles;
    // A double, so that the position within the batch keeps its fraction instead of being cut to
    // zero by integer division.
    const double divisor = double(std::max<qsizetype>(n, 1));

    for (qsizetype i = 0; i < n; ++i) {
        // Asked before each file, so a cancel that arrives as one file completes stops the next
        // from starting. The jobs not reached keep their ready phase and can be exported later.
        if (token->isCancelled())
            break;
        // The reference stays valid across the co_await below because the local batch is not
        // modified, whatever happens to the model's own list.
        const FileRepairJob& job = batch.at(i);
        // A job the user removed while the batch ran is not repaired after all.
        if (!repairJob(job.id))
            continue;
        // The optional can be dereferenced because the batch admits only jobs that have a
        // diagnostic.
        const FileRepairDiagnostic diagnostic = *job.diagnostic;
        // Asked for just before each repair and not for all files up front, so copies written
        // earlier in this batch are already in the folder when the name is chosen.
        const QString outputURL = ZadiDezurEziEngine::uniqueOutputURL(diagnostic, folder);
        const QUuid id = job.id;
        // Starts the bar at the job's place in the batch: for the third of four files, i is 2 and
        // the bar starts at 0.5. The first file would start at 0 and gets 0.04 instead.
        const double start = std::max(0.04, double(i) / divisor);
        updateRepairJob(id, [start](FileRepairJob& changed) {
            changed.phase = RepairTaskPhase::repairing;
            changed.statusText = QStringLiteral("Preparing export");
            changed.progress = start;
            changed.errorMessage.reset();
        });
        setRepairStatusText(QStringLiteral("Repairing %1 of %2: %3").arg(i + 1).arg(n).arg(job.title()));

        const auto progress = progressOnGuiThread(
            this, token, [id, i, n, divisor](AppModel& model, RepairProgressStage stage, double fraction, const QString& message) {
                model.setRepairStatusText(QStringLiteral("%1/%2: %3").arg(i + 1).arg(n).arg(message));
                model.updateRepairJob(id, [stage, fraction, &message, i, divisor](FileRepairJob& changed) {
                    changed.phase = phaseForStage(stage);
                    changed.statusText = message;
                    // Scales the engine's fraction into the job's share of the batch. With four
                    // files, the third (i = 2) at fraction 0.5 shows 2.5 / 4 = 0.625; a finished
                    // job is then set to 1.0.
                    changed.progress = (double(i) + fraction) / divisor;
                });
            });
        std::optional<FileRepairOutcome> outcome;
        std::exception_ptr error;
        try {
            auto repair = ModelTask::detached(this, QThread::NormalPriority, [diagnostic, outputURL, token, progress] {
                return ZadiDezurEziEngine::repair(diagnostic, outputURL, token.get(), progress);
            });
            outcome = co_await repair;
        } catch (...) {
            error = std::current_exception();
        }

        // Unlike the single export, the batch does not diagnose the written copy again.
        if (outcome) {
            const FileRepairOutcome result = *outcome;
            updateRepairJob(id, [&result](FileRepairJob& changed) {
                changed.outcome = result;
                changed.phase = phaseForOutcome(result);
                changed.statusText = rawValue(result.state);
                changed.progress = 1.0;
            });
            appendRepairHistory(job, diagnostic, result);
            written.append(result.outputURL);
        } else if (isCancellation(error)) {
            updateRepairJob(id, [](FileRepairJob& changed) {
                changed.phase = RepairTaskPhase::cancelled;
                changed.statusText = QStringLiteral("Repair cancelled");
            });
            break;
        } else {
            const QString description = describe(error);
            updateRepairJob(id, [&description](FileRepairJob& changed) {
                changed.phase = RepairTaskPhase::failed;
                changed.statusText = QStringLiteral("Could not export repaired copy");
                changed.errorMessage = description;
            });
            failedTitles.append(job.title());
        }
    }

    // The check also guards constFirst, which needs a non-empty list. The copies are shown
    // together once, rather than one by one during the batch.
    if (!written.isEmpty())
        platform::FileManager::showItems(written, sayWhenNotShown(written.constFirst()));
    const QString exported =
        countedText(written.size(), QStringLiteral("Exported %n repaired copy"), QStringLiteral("Exported %n repaired copies"));
    // The token decides first, so a batch that had failures before the cancel reports the
    // cancellation and does not list the failed titles.
    if (token->isCancelled()) {
        // A stopped batch is never reported as done.
        presentAction(QStringLiteral("Batch repair cancelled. ") + exported + QStringLiteral(" before cancellation."),
                      ActionResultKind::warning, std::nullopt, std::nullopt, std::nullopt);
    } else if (failedTitles.isEmpty()) {
        presentAction(exported + QStringLiteral(" to ") + folder + QLatin1Char('.'),
                      ActionResultKind::success, std::nullopt, std::nullopt, std::nullopt);
    } else {
        presentAction(exported + QStringLiteral(". Could not repair: ") + failedTitles.join(QStringLiteral(", "))
                          + QLatin1Char('.'),
                      ActionResultKind::warning, std::nullopt, std::nullopt, std::nullopt);
    }
    endRepairOperation();
}

// Only raises the request. The running coroutine ends the operation itself once the engine has
// returned or thrown, and endRepairOperation then clears this text.
void AppModel::cancelRepair()
{
    if (m_repairCancellationToken)
        m_repairCancellationToken->cancel();
    setRepairStatusText(QStringLiteral("Cancelling repair"));
}

// Empties both the list in memory and the stored one, as otherwise the saved records would remain.
// The repaired files themselves are not touched.
void AppModel::clearRepairHistory()
{
    setRepairHistory({});
    RepairHistoryStore::save({});
}

// The path comes from an earlier export, and the file may have been moved or deleted since, so its
// existence is checked at the moment of use.
void AppModel::revealRepairOutput(const QString& path)
{
    if (!path.isEmpty() && QFileInfo::exists(path))
        platform::FileManager::showItems({path}, sayWhenNotShown(path));
    else
        presentAction(noLongerAvailable, ActionResultKind::warning, std::nullopt, std::nullopt, std::nullopt);
}

void AppModel::openRepairOutput(const QString& path)
{
    if (!path.isEmpty() && QFileInfo::exists(path))
        platform::FileManager::openItem(path);
    else
        presentAction(noLongerAvailable, ActionResultKind::warning, std::nullopt, std::nullopt, std::nullopt);
}

// Call it only after the engine has written the copy, because the bookmark and the output size are
// taken from the file at outputURL. The source size comes from the diagnostic instead, so the
// original is not read again.
void AppModel::appendRepairHistory(const FileRepairJob& job, const FileRepairDiagnostic& diagnostic,
                                   const FileRepairOutcome& outcome)
{
    RepairHistoryRecord record;
    record.id = QUuid::createUuid();
    record.sourceName = job.title();
    record.outputName = QFileInfo(outcome.outputURL).fileName();
    record.outputBookmark = platform::FileBookmark::create(outcome.outputURL);
    record.kindRawValue = rawValue(diagnostic.kind);
    record.stateRawValue = rawValue(outcome.state);
    record.sourceSizeBytes = diagnostic.sizeBytes;
    record.outputSizeBytes = ZadiDezurEziEngine::fileByteSize(outcome.outputURL);
    record.completedAt = QDateTime::currentDateTimeUtc();
    record.message = outcome.message;
    QList<RepairHistoryRecord> history = m_repairHistory;
    // Newest first. The changed copy goes through the setter, and the complete list is then saved,
    // not just the new record.
    history.prepend(record);
    setRepairHistory(history);
    RepairHistoryStore::save(history);
}

} // namespace sorvane
