/*
 * Maintains the queue of files to repair: it turns chosen paths into jobs, diagnoses them one
 * after another in detached tasks, and keeps track of the selected one. A change to a job is made
 * on a copy of the list, which setRepairJobs then puts in place. Results come back through
 * updateRepairJob, which looks the job up by id and does nothing if it has been removed. The
 * workspace's diagnostic follows the selected job, so changing the selection or updating that job
 * publishes it again.
 */
#include "model/AppModel.h"

#include "core/AppLanguage.h"
#include "model/ErrorDescription.h"
#include "platform/FilePanels.h"
#include "repair/ZadiDezurEziEngine.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace sorvane {

namespace {
// Works on the text alone: "/a/./b//c" becomes "/a/b/c". Links are not resolved and a relative
// path stays relative.
QString standardized(const QString& path)
{
    return QDir::cleanPath(path);
}

QString lastPathComponent(const QString& path)
{
    return QFileInfo(path).fileName();
}

// The chooser's filter: every supported extension, in both cases.
QStringList repairNameFilters(const QString& language)
{
    QStringList patterns;
    for (const QString& extension : ZadiDezurEziEngine::supportedExtensions()) {
        patterns << QStringLiteral("*.") + extension.toLower();
        // An extension without letters is the same in both cases and is listed once. One like
        // "abc" gives "*.abc" and "*.ABC", but no mixed spelling.
        if (extension.toUpper() != extension.toLower())
            patterns << QStringLiteral("*.") + extension.toUpper();
    }
    patterns.removeDuplicates();
    return {pickText(language, QStringLiteral("Repairable files"), QStringLiteral("可修复的文件")) + QStringLiteral(" (")
            + patterns.join(QLatin1Char(' ')) + QLatin1Char(')')};
}
} // namespace

// Falls back to the first job when nothing is selected or the selected id is no longer in the
// queue, so the result is empty only for an empty queue. The returned copy stays usable after the
// list is replaced.
std::optional<FileRepairJob> AppModel::selectedRepairJob() const
{
    if (m_repairJobs.isEmpty())
        return std::nullopt;
    if (m_selectedRepairJobID) {
        for (const FileRepairJob& job : m_repairJobs) {
            if (job.id == *m_selectedRepairJobID)
                return job;
        }
    }
    return m_repairJobs.constFirst();
}

int AppModel::readyRepairJobCount() const
{
    int count = 0;
    for (const FileRepairJob& job : m_repairJobs) {
        if (job.phase == RepairTaskPhase::ready && job.diagnostic && job.diagnostic->canAttemptRepair)
            ++count;
    }
    return count;
}

void AppModel::chooseRepairFile()
{
    platform::FilePanels::OpenPanel panel;
    panel.title = pickText(m_language, QStringLiteral("Choose files to diagnose"), QStringLiteral("选择要诊断的文件"));
    panel.message = pickText(m_language,
                             QStringLiteral("Sorvane will inspect files locally. Originals will not be changed."),
                             QStringLiteral("仅在本机读取文件，不会修改原件。"));
    panel.canChooseFiles = true;
    panel.canChooseDirectories = false;
    panel.allowsMultipleSelection = true;
    panel.nameFilters = repairNameFilters(m_language);
    const QStringList chosen = platform::FilePanels::runOpen(panel);
    if (chosen.isEmpty())
        return;
    // The returned future is not waited for; the diagnosis goes on after this method returns.
    addRepairFiles(chosen);
}

// Queues the files and starts their diagnosis. The future ends with that diagnosis, or is already
// finished when no path was accepted.
QFuture<void> AppModel::addRepairFiles(const QStringList& paths)
{
    // The paths queued before this call, in cleaned form, so a queued file is recognised even when
    // its path is given with extra slashes or dots.
    QSet<QString> queued;
    queued.reserve(m_repairJobs.size());
    for (const FileRepairJob& job : m_repairJobs)
        queued.insert(standardized(job.sourceURL));

    QList<FileRepairJob> added;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        // Empty paths, missing files and folders are passed over without a message, and the
        // remaining paths are still added.
        if (path.isEmpty() || !info.exists() || info.isDir())
            continue;
        if (queued.contains(standardized(path)))
            continue;
        added.append(FileRepairJob(path));
    }
    if (added.isEmpty())
        return QtFuture::makeReadyFuture();

    QList<QUuid> ids;
    ids.reserve(added.size());
    for (const FileRepairJob& job : added)
        ids.append(job.id);
    QList<FileRepairJob> jobs = m_repairJobs;
    jobs.append(added);
    // The jobs must be in the model before the diagnosis starts, because the task looks each one
    // up by id and skips those it cannot find.
    setRepairJobs(std::move(jobs));
    // An existing selection is left alone, so adding files does not move the user away from the
    // current job.
    if (!m_selectedRepairJobID)
        setSelectedRepairJobID(ids.constFirst());
    return diagnoseRepairJobs(ids);
}

QFuture<void> AppModel::diagnoseRepairJobs(QList<QUuid> ids)
{
    return diagnoseRepairJobsTask(std::move(ids)).future();
}

// The ids are taken by value because a coroutine keeps its parameters across suspensions; a
// reference could outlive the caller's list.
ModelTask AppModel::diagnoseRepairJobsTask(QList<QUuid> ids)
{
    if (ids.isEmpty())
        co_return;
    // A counter and not a flag, because adding files during one pass starts another. With two
    // passes running, the first to end brings it from 2 to 1 and leaves the busy state on; the
    // second reaches 0 and clears it.
    ++m_runningRepairDiagnosisPasses;
    setIsDiagnosingRepair(true);

    for (const QUuid& id : ids) {
        const std::optional<FileRepairJob> job = repairJob(id);
        if (!job)
            continue;   // removed before its turn
        const QString url = job->sourceURL;
        updateRepairJob(id, [](FileRepairJob& changed) {
            changed.phase = RepairTaskPhase::diagnosing;
            changed.statusText = QStringLiteral("Inspecting structure");
            changed.progress = 0.12;
            changed.errorMessage.reset();
        });
        setRepairStatusText(QStringLiteral("Diagnosing ") + lastPathComponent(url));

        std::optional<FileRepairDiagnostic> diagnostic;
        QString failure;
        try {
            auto diagnosis = ModelTask::detached(this, QThread::NormalPriority,
                                                 [url] { return ZadiDezurEziEngine::diagnose(url); });
            diagnostic = co_await diagnosis;
        } catch (const std::exception& error) {
            failure = ErrorDescription::of(error);
        }

        if (diagnostic) {
            const bool passed = diagnostic->archiveReadCheckPassed();
            const FileRepairDiagnostic result = *diagnostic;
            updateRepairJob(id, [&result, passed](FileRepairJob& changed) {
                changed.diagnostic = result;
                // The phase depends on canAttemptRepair alone; the read check only chooses the
                // wording. Only a job made ready here can enter the batch export.
                if (result.canAttemptRepair) {
                    changed.phase = RepairTaskPhase::ready;
                    changed.statusText = passed ? QStringLiteral("No structural damage detected")
                                                : QStringLiteral("Copy export available");
                    changed.progress = 1.0;
                } else {
                    changed.phase = RepairTaskPhase::failed;
                    changed.statusText = passed ? QStringLiteral("No structural damage detected")
                                                : result.recommendedAction;
                    changed.progress = 0.35;
                }
            });
            // A job removed while it was diagnosed takes neither the selection
            // nor the workspace's diagnostic with it.
            if (repairJob(id) && (!m_selectedRepairJobID || *m_selectedRepairJobID == id)) {
                // For a job already selected this repeats what updateRepairJob has published. It
                // matters when nothing is selected: the job just diagnosed then becomes the
                // selection.
                setSelectedRepairJobID(id);
                setRepairDiagnostic(result);
            }
        } else {
            // A failure is recorded and reported for this file only; the loop goes on with the
            // next id. A diagnostic from an earlier pass stays in the job.
            updateRepairJob(id, [&failure](FileRepairJob& changed) {
                changed.phase = RepairTaskPhase::failed;
                changed.statusText = QStringLiteral("Diagnosis failed");
                changed.progress = 0;
                changed.errorMessage = failure;
            });
            presentAction(QStringLiteral("Could not diagnose ") + lastPathComponent(url) + QStringLiteral(": ") + failure,
                          ActionResultKind::failure, std::nullopt, std::nullopt, std::nullopt);
        }
    }

    if (--m_runningRepairDiagnosisPasses == 0) {
        setIsDiagnosingRepair(false);
        setRepairStatusText(std::nullopt);
    }
}

void AppModel::selectRepairJob(const FileRepairJob& job)
{
    // Copied before the first setter, because the job is passed by reference and code reacting to
    // the new selection could replace the list it belongs to.
    const std::optional<FileRepairDiagnostic> diagnostic = job.diagnostic;
    setSelectedRepairJobID(job.id);
    setRepairDiagnostic(diagnostic);
}

void AppModel::removeRepairJob(const FileRepairJob& job)
{
    // `job` may be an element of the list that is about to be replaced.
    const QUuid id = job.id;
    QList<FileRepairJob> jobs = m_repairJobs;
    jobs.removeIf([&id](const FileRepairJob& queued) { return queued.id == id; });
    setRepairJobs(std::move(jobs));
    // Runs after the list is replaced, so the first remaining job is read from the new list.
    // Removing a job that is not selected leaves the selection as it is.
    if (m_selectedRepairJobID && *m_selectedRepairJobID == id) {
        if (m_repairJobs.isEmpty()) {
            setSelectedRepairJobID(std::nullopt);
            setRepairDiagnostic(std::nullopt);
        } else {
            setSelectedRepairJobID(m_repairJobs.constFirst().id);
            setRepairDiagnostic(m_repairJobs.constFirst().diagnostic);
        }
    }
}

// An empty result tells a resumed coroutine that the job was removed while it was suspended.
std::optional<FileRepairJob> AppModel::repairJob(const QUuid& id) const
{
    for (const FileRepairJob& job : m_repairJobs) {
        if (job.id == id)
            return job;
    }
    return std::nullopt;
}

// Applies the change at most once and before returning, which is why callers can let their lambdas
// capture locals by reference.
void AppModel::updateRepairJob(const QUuid& id, const std::function<void(FileRepairJob&)>& change)
{
    const auto found = std::find_if(m_repairJobs.cbegin(), m_repairJobs.cend(),
                                    [&id](const FileRepairJob& job) { return job.id == id; });
    if (found == m_repairJobs.cend())
        return;   // the job left the queue: its late results are dropped
    QList<FileRepairJob> jobs = m_repairJobs;
    // The position is computed in the model's list and applied to the copy: a match at index 2
    // changes jobs[2]. The iterator itself belongs to the old list and cannot be used on the new
    // one.
    FileRepairJob& job = jobs[found - m_repairJobs.cbegin()];
    change(job);
    // Taken before the move, because job refers into the list that is handed over on the next
    // line.
    const std::optional<FileRepairDiagnostic> diagnostic = job.diagnostic;
    setRepairJobs(std::move(jobs));
    if (m_selectedRepairJobID && *m_selectedRepairJobID == id)
        setRepairDiagnostic(diagnostic);
}

} // namespace sorvane
