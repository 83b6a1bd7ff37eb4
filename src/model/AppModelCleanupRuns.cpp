/*
 * Turns a list of picked leftovers or safe cleanup items into moves to Trash, one at a time, with
 * a journal, a saved report and a closing message. Two entry points filter their input and pack
 * what differs between them, such as wording, follow-ups and a recheck per item, into a
 * StandaloneRemoval. One shared coroutine then runs it, holding the in-progress flag from before
 * the first move until the closing rescans are done.
 */
#include "model/AppModel.h"

#include "core/AppLanguage.h"
#include "core/ByteTotals.h"
#include "model/ErrorDescription.h"
#include "removal/CleanupJournalStore.h"
#include "removal/SafetyPolicy.h"
#include "removal/TrashExecutor.h"

namespace sorvane {

QFuture<void> AppModel::moveLeftoverCandidatesToTrash(LeftoverGroup group, QList<CleanupCandidate> candidates)
{
    StandaloneRemoval run;
    for (const CleanupCandidate& candidate : std::as_const(candidates)) {
        // Rejected candidates are dropped without a message, so the counts cover allowed ones
        // only: five picked with two refused reads as three. The lambda keeps its own copy of the
        // candidate, so the same policy can be asked again when that item's turn comes.
        if (SafetyPolicy::canMoveStandaloneCandidateToTrash(candidate))
            run.allowed << StandaloneRemoval::Item {candidate.label, candidate.path, candidate.sizeBytes, [candidate] {
                return SafetyPolicy::canMoveStandaloneCandidateToTrash(candidate);
            }};
    }
    run.nothingAllowedMessage = QStringLiteral("No selected leftovers can be safely moved to Trash.");
    run.firstStatus = countedText(run.allowed.size(), QStringLiteral("Preparing to move %n leftover for "),
                                  QStringLiteral("Preparing to move %n leftovers for "))
        + group.name;
    run.journalName = QStringLiteral("Leftovers: ") + group.name;
    run.nothingMovedSummary = QStringLiteral("No leftovers were moved to Trash.");
    run.movedSummary = [](const QStringList& moved) {
        return QStringLiteral("Moved leftovers to Trash: ") + moved.join(QStringLiteral(", ")) + QLatin1Char('.');
    };
    run.reportName = QStringLiteral("Leftovers: ") + group.name;
    run.leftoverFollowUps = true;
    return standaloneRemovalTask(std::move(run)).future();
}

// Differs from the leftover run in its policy check, its summary, which gives a count instead of
// names, and the order of its rescans.
QFuture<void> AppModel::moveSafeCleanupItemsToTrash(QList<SafeCleanupItem> items)
{
    StandaloneRemoval run;
    for (const SafeCleanupItem& item : std::as_const(items)) {
        if (SafetyPolicy::canMoveSafeCleanupItemToTrash(item))
            run.allowed << StandaloneRemoval::Item {item.name, item.path, item.sizeBytes, [item] {
                return SafetyPolicy::canMoveSafeCleanupItemToTrash(item);
            }};
    }
    run.nothingAllowedMessage = QStringLiteral("No safe cleanup items can be moved to Trash.");
    run.firstStatus =
        countedText(run.allowed.size(), QStringLiteral("Moving %n safe cleanup item to Trash"),
                    QStringLiteral("Moving %n safe cleanup items to Trash"));
    run.journalName = QStringLiteral("Cleanup Extras");
    run.nothingMovedSummary = QStringLiteral("No safe cleanup items were moved.");
    run.movedSummary = [](const QStringList& moved) {
        return countedText(moved.size(), QStringLiteral("Moved %n safe cleanup item to Trash."),
                           QStringLiteral("Moved %n safe cleanup items to Trash."));
    };
    run.reportName = QStringLiteral("Safe Cleanup");
    run.leftoverFollowUps = false;
    return standaloneRemovalTask(std::move(run)).future();
}

// Takes the run by value because the coroutine outlives its caller's local variable and reads the
// items and texts after each suspension.
ModelTask AppModel::standaloneRemovalTask(StandaloneRemoval run)
{
    // A second request during a run ends silently. There is no co_await between this check and
    // setting the flag below, so the coroutine cannot be suspended between the two.
    if (m_cleanupInProgress)
        co_return;
    if (run.allowed.isEmpty()) {
        presentAction(run.nothingAllowedMessage, ActionResultKind::failure, std::nullopt, std::nullopt, std::nullopt);
        co_return;
    }
    // Checked before the flag is set and the journal begun, so a refusal leaves no state to undo.
    if (const auto refusal = historyFolderRefusal()) {
        presentAction(*refusal, ActionResultKind::failure, std::nullopt, std::nullopt, std::nullopt);
        co_return;
    }

    setCleanupInProgress(true);
    setCleanupStatusText(run.firstStatus);
    QStringList moved;
    QStringList failed;
    QStringList gone;
    QStringList goneTexts;
    qint64 recoveredBytes = 0;
    CleanupExecutionJournal journal = beginJournal(run.journalName, run.allowed.size());
    // Each item as it was reviewed, compared again just before it moves.
    QList<ReviewedEntry> reviewed;
    // Captured for the whole list before the first move, in the same order, so reviewed[index]
    // belongs to run.allowed[index] in the loop below.
    for (const StandaloneRemoval::Item& item : std::as_const(run.allowed))
        reviewed << ReviewedEntry::capture(item.path);

    for (qsizetype index = 0; index < run.allowed.size(); ++index) {
        const StandaloneRemoval::Item& item = run.allowed[index];
        setCleanupStatusText(QStringLiteral("Moving ") + item.label + QStringLiteral(" to Trash"));
        std::optional<QString> errorText;
        bool vanished = false;
        // The await sits inside the try, so an error surfacing there counts against this item
        // alone and the loop goes on to the next.
        try {
            const GuardedMove guard =
                guardedMove(journal, item.label, item.sizeBytes, reviewed[index], item.stillPassesGate);
            // The detached work gets its own copies of the path and guard rather than references
            // into this coroutine.
            auto move = ModelTask::detached(this, QThread::NormalPriority, [path = item.path, guard] {
                TrashExecutor::moveToTrash(path, false, true, QStringLiteral("English"), guard.stillAllowed,
                                           guard.claimed);
            });
            co_await move;
        } catch (const std::exception& error) {
            errorText = ErrorDescription::of(error);
            vanished = isVanished(error);
        }
        if (errorText) {
            const QString text = item.label + QStringLiteral(": ") + *errorText;
            // A vanished item is kept apart from failures: its label goes into the summary and its
            // full error text into the report.
            if (vanished) {
                gone << item.label;
                goneTexts << text;
            } else {
                failed << text;
            }
            CleanupJournalStore::recordFailure(text, journal);
        } else {
            moved << item.label;
            // Only moved items count: with 10 MB moved and 5 MB failed, the total is 10 MB.
            recoveredBytes = ByteTotals::add(recoveredBytes, item.sizeBytes);
            CleanupJournalStore::recordMoved(item.label, item.sizeBytes, journal);
        }
    }

    // With A moved, B failed and C vanished, a leftover run names A on the first line, B with its
    // error on the second and C on the third.
    QString summary = moved.isEmpty() ? run.nothingMovedSummary : run.movedSummary(moved);
    if (!failed.isEmpty())
        summary += QStringLiteral("\nFailed: ") + failed.join(QStringLiteral(" | "));
    if (!gone.isEmpty())
        summary += QStringLiteral("\nGone before the move, not in Trash and not restorable: ")
            + gone.join(QStringLiteral(", ")) + QLatin1Char('.');
    addReport(CleanupReport {journal.id, QDateTime::currentDateTimeUtc(), run.reportName, moved,
                             failed + goneTexts, recoveredBytes});
    // The report is saved: from here on the run is finished, whatever happens
    // during the rescans below.
    CleanupJournalStore::finish();
    // Vanished items are passed along with the failures when the result kind is chosen, although
    // the text lists them separately.
    presentAction(summary, resultKind(moved, failed + gone), std::nullopt, std::nullopt, std::nullopt);

    if (run.leftoverFollowUps) {
        // Forced, so it goes ahead even while another scan is running. Launch items are not read;
        // startup details from an earlier scan are carried over. The inventory is awaited before
        // the leftover scan starts.
        auto inventory = ModelTask::finished(this, scan(true, false, false, std::nullopt, std::nullopt));
        co_await inventory;
        auto leftovers = ModelTask::finished(this, scanLeftovers());
        co_await leftovers;
    } else {
        auto safeItems = ModelTask::finished(this, scanSafeCleanup());
        co_await safeItems;
        auto inventory = ModelTask::finished(this, scan(true, false, false, std::nullopt, std::nullopt));
        co_await inventory;
    }

    // Cleared only after both rescans, so no new run can start while the lists are being
    // refreshed.
    setCleanupInProgress(false);
    setCleanupStatusText(std::nullopt);
}

} // namespace sorvane
