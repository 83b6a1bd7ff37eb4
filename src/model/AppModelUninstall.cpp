/*
 * Moves an application and its related items to the Trash, with a journal kept during the run and
 * a report saved after it. uninstallTask() first makes checks that change nothing, then opens the
 * journal, captures each item's state, quits the application if needed and moves the items one by
 * one in priority order. The moves and other slow steps run on worker threads, while the coroutine
 * keeps the model's state and the result lists. Once the report is saved the journal is finished,
 * and the rescans and follow-up checks only add to the message shown.
 */
#include "model/AppModel.h"

#include "core/AppLanguage.h"
#include "core/ByteTotals.h"
#include "core/I18n.h"
#include "model/ErrorDescription.h"
#include "platform/FileNames.h"
#include "platform/Locations.h"
#include "removal/CleanupHistoryLocation.h"
#include "removal/CleanupJournalStore.h"
#include "removal/LaunchAgentController.h"
#include "removal/ProcessController.h"
#include "removal/ReportStore.h"
#include "removal/ReviewedEntry.h"
#include "removal/SafetyPolicy.h"
#include "removal/TrashExecutor.h"
#include "scanner/AppScanner.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace sorvane {

namespace {

// Makes the path absolute and drops "." and ".." parts and doubled separators, so that
// /Applications/./X.app and /Applications/X.app compare equal.
QString standardisedPath(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Links are not resolved: a copy of the bundle reached through a link is a
// different application as far as this test goes.
bool isThisApplication(const AppInfo& app)
{
    const QString bundle = platform::Locations::mainBundlePath();
    return !bundle.isEmpty() && standardisedPath(bundle) == standardisedPath(app.path);
}

// Both cases mean the user turned down the authorization; uninstallTask() then stops the whole run
// instead of listing the item as failed.
bool isCancellation(const TrashExecutor::TrashError& error)
{
    using Case = TrashExecutor::TrashError::Case;
    return error.errorCase() == Case::adminAuthorizationCancelled || error.errorCase() == Case::adminRemovalCancelled;
}

// What a startup item's service left behind, as the outcome names it; nothing
// when it was stopped and disabled, or there was none.
std::optional<QString> bootoutFailureText(LaunchAgentController::BootoutOutcome outcome, const QString& label,
                                          bool chinese)
{
    using Outcome = LaunchAgentController::BootoutOutcome;
    // Puts the label between a fixed start and the given ending: for the label Updater the English
    // text begins "Stop Updater: the service manager could not".
    const auto text = [&](const char* english, const char* simplifiedChinese) {
        return chinese ? QStringLiteral("停止 ") + label + QString::fromUtf8(simplifiedChinese)
                       : QStringLiteral("Stop ") + label + QString::fromUtf8(english);
    };
    switch (outcome) {
    case Outcome::notALaunchAgent:
    case Outcome::notLoaded:
    case Outcome::unloaded:
        return std::nullopt;
    case Outcome::leftEnabled:
        return text(": the service manager could not disable it; it may start again at your next login",
                    "：服务管理器未能停用它，下次登录时它可能再次启动");
    case Outcome::leftRunning:
        return text(": the service manager could not stop it; it may keep running until you log out",
                    "：服务管理器未能停止它，注销前它可能仍在运行");
    // Leaves the switch for the general text below, which thus also serves as the return for a
    // value outside the listed cases.
    case Outcome::failed:
        break;
    }
    return text(": the service manager could not stop or disable it; it may keep running until you log out",
                "：服务管理器未能停止或停用它，注销前它可能仍在运行");
}

} // namespace

// Builds the two callbacks that TrashExecutor::moveToTrash() receives for one item. They run on a
// worker thread after this method has returned, so everything they use is captured by value.
AppModel::GuardedMove AppModel::guardedMove(const CleanupExecutionJournal& journal, const QString& label,
                                            qint64 sizeBytes, const ReviewedEntry& reviewed,
                                            std::function<bool()> policy)
{
    GuardedMove move;
    // A gone item is let through: the move then reports it as gone.
    move.stillAllowed = [reviewed, policy = std::move(policy)] {
        // The policy is asked only when the entry is unchanged; an entry that differs from its
        // reviewed state is refused without asking.
        return reviewed.isGone() || (reviewed.isUnchanged() && policy());
    };
    // The two trash paths stay empty until the executor reports its claim. The callback fills them
    // in on a copy, so the journal entry ties the original path to the place in the Trash.
    const CleanupExecutionJournal::PendingMove pending {label, sizeBytes, reviewed.path, {}, {}};
    move.claimed = [journal, pending](const platform::Trash::TrashedItem& claim) {
        CleanupExecutionJournal::PendingMove arriving = pending;
        arriving.trashedPath = claim.trashedPath;
        arriving.infoPath = claim.infoPath;
        CleanupJournalStore::recordPending(journal, arriving);
    };
    return move;
}

// Opens the journal for one run. If begin() reports a path it set aside, a notice for the user is
// queued; the new journal is returned either way.
CleanupExecutionJournal AppModel::beginJournal(const QString& name, qint64 itemCount)
{
    std::optional<QString> aside;
    CleanupExecutionJournal journal = CleanupJournalStore::begin(name, itemCount, &aside);
    if (aside)
        m_setAsideNotices << setAsideNotice(QStringLiteral("The record of an unfinished cleanup"), *aside);
    return journal;
}

// Gives the text to show when the history folder's path does not read as text, or nothing when the
// run may go ahead.
std::optional<QString> AppModel::historyFolderRefusal() const
{
    const QString folder = CleanupHistoryLocation::directory();
    if (platform::FileNames::readsAsText(folder))
        return std::nullopt;
    return t(QStringLiteral("historyFolderNotText")).arg(platform::FileNames::shown(folder));
}

bool AppModel::isVanished(const std::exception& error)
{
    // The pointer form of dynamic_cast yields null for other exception types, so those simply
    // count as not vanished.
    const auto* trashError = dynamic_cast<const TrashExecutor::TrashError*>(&error);
    return trashError && trashError->errorCase() == TrashExecutor::TrashError::Case::itemVanished;
}

// Lower numbers move first. An item that may need administrator approval leads, so a refused or
// failed approval ends the run before the rest is touched. Without one, launch agents go first
// (0), ordinary files next (10), then links (90) and the bundle last (100). With a bundle that
// needs approval, an agent and a cache folder, the order is bundle (-2), agent (0), folder (10).
int AppModel::cleanupMovePriority(const CleanupCandidate& candidate)
{
    using Kind = CleanupCandidate::Kind;
    if (SafetyPolicy::mayRequestAdminForRemoval(candidate))
        return candidate.kind == Kind::appBundle ? -2 : -1;
    switch (candidate.kind) {
    case Kind::launchAgent:
        return 0;
    case Kind::appLink:
        return 90;
    case Kind::appBundle:
        return 100;
    default:
        return 10;
    }
}

// Nothing moved is a failure even when the failed list is empty. Three moved and none failed is a
// success; three moved and one failed is a warning.
ActionResultKind AppModel::resultKind(const QStringList& moved, const QStringList& failed)
{
    if (moved.isEmpty())
        return ActionResultKind::failure;
    return failed.isEmpty() ? ActionResultKind::success : ActionResultKind::warning;
}

void AppModel::addReport(const CleanupReport& report)
{
    // The newest report goes to the front. The save below reads m_reports, so it has to come after
    // setReports().
    QList<CleanupReport> updated = m_reports;
    updated.prepend(report);
    setReports(updated);
    if (const auto aside = ReportStore::save(m_reports).setAsidePath)
        m_setAsideNotices << setAsideNotice(QStringLiteral("The cleanup history"), *aside);
}

QFuture<void> AppModel::moveCleanupCandidatesToTrash(AppInfo app, QList<CleanupCandidate> candidates,
                                                     bool allowForceQuit, bool allowAdminAuthorization)
{
    return uninstallTask(std::move(app), std::move(candidates), allowForceQuit, allowAdminAuthorization).future();
}

ModelTask AppModel::uninstallTask(AppInfo app, QList<CleanupCandidate> candidates, bool allowForceQuit,
                                  bool allowAdminAuthorization)
{
    using Kind = CleanupCandidate::Kind;
    // One cleanup at a time. The flag is set only after the checks below, and there is no co_await
    // in between; adding one would let a second call pass this test before the first has set the
    // flag.
    if (m_cleanupInProgress)
        co_return;

    const bool chinese = isSimplifiedChinese(m_language);
    const auto pick = [chinese](const QString& english, const QString& simplifiedChinese) {
        return chinese ? simplifiedChinese : english;
    };
    // For messages that carry no leftover check, no destination and no way to restore the
    // application.
    const auto present = [this](const QString& text, ActionResultKind kind) {
        presentAction(text, kind, std::nullopt, std::nullopt, std::nullopt);
    };

    // Checks: nothing has changed yet.
    QList<CleanupCandidate> eligible;
    // Refused candidates are dropped from the moves but stay in the candidates list, so the
    // summary later names them as not processed.
    for (const CleanupCandidate& candidate : candidates) {
        if (SafetyPolicy::canMoveCandidateToTrash(candidate, app))
            eligible << candidate;
    }
    if (eligible.isEmpty()) {
        present(pick(QStringLiteral("No selected items can be safely moved to Trash."),
                     QStringLiteral("没有可安全移到回收站的已选项目。")),
                ActionResultKind::failure);
        co_return;
    }
    // Without its journal a run cut short could not be accounted for.
    if (const auto refusal = historyFolderRefusal()) {
        present(*refusal, ActionResultKind::failure);
        co_return;
    }

    // Sorvane may be removing itself. It then skips the running check and the quit, since it is
    // the process doing the work, and terminates once the report is saved.
    const bool thisApplication = isThisApplication(app);
    const qsizetype adminItemCount = std::count_if(eligible.cbegin(), eligible.cend(), [](const CleanupCandidate& c) {
        return SafetyPolicy::mayRequestAdminForRemoval(c);
    });
    const bool bundleSelected = std::any_of(eligible.cbegin(), eligible.cend(),
                                            [](const CleanupCandidate& c) { return c.kind == Kind::appBundle; });

    // At most one item per run may ask for approval. A bundle and a link that both need it stop
    // here with a hint to remove them separately.
    if (adminItemCount > 1) {
        present(pick(QStringLiteral("Remove the app and its link separately to avoid multiple authorization prompts."),
                     QStringLiteral("请分两次移除 App 和应用链接，以免重复授权。")),
                ActionResultKind::info);
        co_return;
    }
    const auto unreadText = [&] { return I18n::t(QStringLiteral("removalRunningUnknown"), m_language).arg(app.name); };
    // The state is read only when the bundle is selected and an item may need approval. Such a run
    // never quits the application itself, so the user is asked to do it. In the other cases
    // notRunning only means that this check does not apply; the quit step further down looks at
    // app.isRunning instead.
    const ProcessController::RunningState state = !thisApplication && bundleSelected && adminItemCount > 0
        ? ProcessController::runningState(app)
        : ProcessController::RunningState::notRunning;
    // An unreadable state is not taken as "not running": the run stops here before anything has
    // changed.
    if (state == ProcessController::RunningState::unknown) {
        present(unreadText(), ActionResultKind::info);
        co_return;
    }
    if (state == ProcessController::RunningState::running) {
        present(pick(QStringLiteral("Save your work, quit ") + app.name
                         + QStringLiteral(", and try again. No files were moved or startup items disabled."),
                     QStringLiteral("请先保存工作并手动退出 ") + app.name
                         + QStringLiteral("，然后重试。未移动文件，也未停用启动项。")),
                ActionResultKind::info);
        co_return;
    }

    // Preparation.
    QList<CleanupCandidate> ordered = eligible;
    // Stable, so items of equal priority keep the order in which the caller passed them.
    std::stable_sort(ordered.begin(), ordered.end(), [](const CleanupCandidate& a, const CleanupCandidate& b) {
        return cleanupMovePriority(a) < cleanupMovePriority(b);
    });
    setCleanupInProgress(true);
    // Every exit from here on has to call this first. Otherwise m_cleanupInProgress stays set, and
    // further cleanups and startup scans return without doing anything. A run that reaches the
    // summary finishes the journal twice: once after the report is saved and once here.
    const auto closing = [this] {
        CleanupJournalStore::finish();
        setCleanupInProgress(false);
        setCleanupStatusText(std::nullopt);
    };
    const QString count = QString::number(ordered.size());
    setCleanupStatusText(pick(countedText(ordered.size(), QStringLiteral("Preparing to move %n item for "),
                                          QStringLiteral("Preparing to move %n items for "))
                                  + app.name,
                              QStringLiteral("正在准备移动 ") + app.name + QStringLiteral(" 的 ") + count
                                  + QStringLiteral(" 项")));

    QStringList moved;
    QStringList failed;
    QStringList gone;
    QStringList goneTexts;
    qint64 recoveredBytes = 0;
    CleanupExecutionJournal journal = beginJournal(app.name, ordered.size());
    // Each item as it was reviewed, compared again just before it moves.
    QHash<QString, ReviewedEntry> reviewed;
    // Captured before the application is asked to quit, so an item it rewrites while closing is
    // compared with its state before that.
    for (const CleanupCandidate& item : std::as_const(ordered))
        reviewed.insert(item.id, ReviewedEntry::capture(item.path));

    // Quitting the application: also when it was not seen running but some
    // processes could not be read, where the quit finds out or refuses.
    if (!thisApplication && bundleSelected && adminItemCount == 0 && (app.isRunning || app.runningUnknown)) {
        // The catch blocks only note what went wrong; the branches after them record it and end
        // the run, so no item moves after a failed quit.
        std::optional<QString> quitError;
        bool unreadable = false;
        try {
            auto quit = ModelTask::detached(this, QThread::NormalPriority, [app, allowForceQuit] {
                ProcessController::quitApp(app, allowForceQuit);
            });
            co_await quit;
        } catch (const ProcessController::ProcessError& error) {
            quitError = ErrorDescription::of(error);
            // Tells "could not find out whether it is running" from "would not quit", because the
            // two get different messages.
            unreadable = error.errorCase() == ProcessController::ProcessError::Case::unreadable;
        } catch (const std::exception& error) {
            quitError = ErrorDescription::of(error);
        }
        if (quitError && unreadable) {
            failed << unreadText();
            CleanupJournalStore::recordFailure(unreadText(), journal);
            // A run that moved nothing still gets a history entry, with an empty moved list and 0
            // bytes. It carries the journal's ID, as does the report of a completed run.
            addReport(CleanupReport {journal.id, QDateTime::currentDateTimeUtc(), app.name, {}, failed, 0});
            present(unreadText(), ActionResultKind::failure);
            closing();
            co_return;
        }
        if (quitError) {
            const QString text = pick(QStringLiteral("Quit ") + app.name + QStringLiteral(": ") + *quitError,
                                      QStringLiteral("退出 ") + app.name + QStringLiteral("：") + *quitError);
            failed << text;
            CleanupJournalStore::recordFailure(text, journal);
            addReport(CleanupReport {journal.id, QDateTime::currentDateTimeUtc(), app.name, {}, failed, 0});
            present(pick(QStringLiteral("Sorvane could not quit ") + app.name
                             + QStringLiteral(". Nothing was moved. Close the app and try again."),
                         QStringLiteral("Sorvane 无法正常退出 ") + app.name
                             + QStringLiteral("，没有移动任何项目。请先保存工作并手动退出 App，然后重试。")),
                    ActionResultKind::failure);
            closing();
            co_return;
        }
    }

    // The items, strictly one after another.
    QSet<QString> attempted;
    bool cancelled = false;
    bool bundleMoved = false;
    bool ownBundleMoved = false;
    std::optional<AppTrashRecovery> appRecovery;
    for (const CleanupCandidate& item : std::as_const(ordered)) {
        const bool needsApproval = SafetyPolicy::mayRequestAdminForRemoval(item);
        // Marked before the move, so an item that fails is listed as failed and not also as not
        // processed.
        attempted.insert(item.id);
        setCleanupStatusText(pick(QStringLiteral("Moving ") + item.label + QStringLiteral(" to Trash"),
                                  QStringLiteral("正在将 ") + item.label + QStringLiteral(" 移到回收站")));

        bool succeeded = false;
        bool cancelledHere = false;
        bool vanished = false;
        QString errorText;
        std::optional<QString> trashLocation;
        try {
            if (item.kind == Kind::launchAgent) {
                // The service is stopped while its definition is still in place; the file moves
                // only after this has returned.
                auto bootout = ModelTask::detached(this, QThread::NormalPriority,
                                                   [item] { return LaunchAgentController::bootout(item); });
                // The definition still moves; a service that could not be
                // stopped may be running until the next login, and one left
                // enabled may start again then: the outcome says which.
                if (const std::optional<QString> left = bootoutFailureText(co_await bootout, item.label, chinese)) {
                    // The same item can end up in both lists: if its file moves but its service
                    // was left enabled, one moved and one failed entry make the result a warning.
                    failed << *left;
                    CleanupJournalStore::recordFailure(*left, journal);
                }
            }
            // With one approval item in the run, that item gets allowRecycle and, if the caller
            // permits it, allowAdmin, while the other items get neither. With no approval item,
            // each one gets allowRecycle and none gets allowAdmin.
            const bool allowAdmin = allowAdminAuthorization && needsApproval;
            const bool allowRecycle = adminItemCount == 0 || needsApproval;
            const QString language = m_language;
            // The policy is asked again at the time of the move; the answer from the filter at the
            // start may be out of date by then.
            const GuardedMove guard =
                guardedMove(journal, item.label, item.sizeBytes, reviewed.value(item.id),
                            [item, app] { return SafetyPolicy::canMoveCandidateToTrash(item, app); });
            // The worker gets copies of the path, language and callbacks, and does not read the
            // model's members.
            auto move = ModelTask::detached(
                this, QThread::NormalPriority, [path = item.path, allowAdmin, allowRecycle, language, guard] {
                    return TrashExecutor::moveToTrash(path, allowAdmin, allowRecycle, language, guard.stillAllowed,
                                                      guard.claimed);
                });
            // A move can succeed without giving a location. The item then counts as moved, but no
            // recovery is offered for the bundle.
            trashLocation = co_await move;
            succeeded = true;
        } catch (const TrashExecutor::TrashError& error) {
            cancelledHere = isCancellation(error);
            vanished = isVanished(error);
            errorText = error.description();
        } catch (const std::exception& error) {
            errorText = ErrorDescription::of(error);
        }

        if (succeeded) {
            // Only items that really moved add to recoveredBytes; failed and vanished ones add
            // nothing.
            moved << item.label;
            recoveredBytes = ByteTotals::add(recoveredBytes, item.sizeBytes);
            CleanupJournalStore::recordMoved(item.label, item.sizeBytes, journal);
            if (item.kind == Kind::appBundle) {
                bundleMoved = true;
                if (trashLocation)
                    appRecovery = AppTrashRecovery::make(item.path, *trashLocation);
                if (thisApplication)
                    ownBundleMoved = true;
            }
            continue;
        }
        // A cancellation ends the loop without a failure entry for the item; the block after the
        // loop decides how to report it.
        if (cancelledHere) {
            cancelled = true;
            break;
        }
        const QString text = pick(item.label + QStringLiteral(": ") + errorText,
                                  item.label + QStringLiteral("：") + errorText);
        // Vanished items are kept apart because the summary must not suggest that they can be
        // restored from the Trash. The journal still gets their text, like that of a failure.
        if (vanished) {
            gone << item.label;
            goneTexts << text;
        } else {
            failed << text;
        }
        CleanupJournalStore::recordFailure(text, journal);
        // A failed approval item stops the run. If the bundle needed approval and could not be
        // moved, its support files stay where they are and the summary lists them as not
        // processed.
        if (needsApproval)
            break;
    }

    if (cancelled) {
        // With nothing moved there is no history entry: the message is shown and the journal is
        // closed.
        if (moved.isEmpty()) {
            present(pick(QStringLiteral("Removal was cancelled. No files were moved and no startup items were disabled."),
                         QStringLiteral("已取消移除。没有移动文件，也没有停用启动项。")),
                    ActionResultKind::info);
            closing();
            co_return;
        }
        const QString text = pick(QStringLiteral("Removal was cancelled. Remaining items were not processed."),
                                  QStringLiteral("已取消移除，未继续处理其余项目。"));
        // Counted as a failure so that the result becomes a warning, not a success, when some
        // items had already moved.
        failed << text;
        CleanupJournalStore::recordFailure(text, journal);
    }

    // The summary.
    const QString listSeparator = pick(QStringLiteral(", "), QStringLiteral("、"));
    const QString end = pick(QStringLiteral("."), QStringLiteral("。"));
    QString summary = moved.isEmpty()
        ? pick(QStringLiteral("No items were moved to Trash."), QStringLiteral("没有项目被移到回收站。"))
        : pick(QStringLiteral("Moved to Trash: "), QStringLiteral("已移到回收站：")) + moved.join(listSeparator) + end;
    if (!failed.isEmpty())
        summary += pick(QStringLiteral("\nFailed: "), QStringLiteral("\n未完成："))
            + failed.join(pick(QStringLiteral(" | "), QStringLiteral("；")));
    if (!gone.isEmpty())
        summary += pick(QStringLiteral("\nGone before the move, not in Trash and not restorable: "),
                        QStringLiteral("\n移动前已消失，不在回收站中，无法恢复："))
            + gone.join(listSeparator) + end;
    // Two comparisons follow. Items of the application that the caller did not pass were not
    // selected; items that were passed but never attempted were not processed. With A, B and C
    // known, A and B passed and the run stopped after A, C is "Not selected, kept" and B is "Not
    // processed".
    QSet<QString> passedIDs;
    for (const CleanupCandidate& candidate : std::as_const(candidates))
        passedIDs.insert(candidate.id);
    QStringList notSelected;
    for (const CleanupCandidate& candidate : std::as_const(app.cleanupCandidates)) {
        if (!passedIDs.contains(candidate.id))
            notSelected << candidate.label;
    }
    if (!notSelected.isEmpty())
        summary += pick(QStringLiteral("\nNot selected, kept: "), QStringLiteral("\n未选，已保留："))
            + notSelected.join(listSeparator) + end;
    QStringList notProcessed;
    for (const CleanupCandidate& candidate : std::as_const(candidates)) {
        if (!attempted.contains(candidate.id))
            notProcessed << candidate.label;
    }
    if (!notProcessed.isEmpty())
        summary += pick(QStringLiteral("\nNot processed: "), QStringLiteral("\n未处理："))
            + notProcessed.join(listSeparator) + end;

    // The report stores the full texts of vanished items with their reasons, while the summary
    // above shows only their labels.
    addReport(CleanupReport {journal.id, QDateTime::currentDateTimeUtc(), app.name, moved,
                             failed + goneTexts, recoveredBytes});
    // The report is saved: from here on the run is finished, whatever happens
    // during the rescans below.
    CleanupJournalStore::finish();

    if (ownBundleMoved) {
        // The process ends now; nothing is left to do after it.
        closing();
        // The standard service queues the quit, so this coroutine returns before the event loop
        // ends. No summary is presented; the saved report is what remains of the run.
        if (m_services.terminateApplication)
            m_services.terminateApplication();
        co_return;
    }

    // Follow-ups.
    auto inventory = ModelTask::finished(this, scan(true, true, false, std::nullopt, std::nullopt));
    co_await inventory;
    // Without an earlier leftover scan there is no list that this run could have made out of date.
    if (m_hasScannedLeftovers) {
        auto leftovers = ModelTask::finished(this, scanLeftovers());
        co_await leftovers;
    }

    std::optional<PostUninstallCheck> check;
    std::optional<SidebarItem> destination;
    if (bundleMoved) {
        // Works from the AppInfo passed in at the start, which still describes the application
        // after its bundle has moved.
        auto recheck = ModelTask::detached(this, QThread::LowPriority,
                                           [app] { return AppScanner::recheckLeftovers(app); });
        check = co_await recheck;
        // None left gives the all-clear line, 1 the singular "1 matching item remains" and 2 the
        // plural "2 matching items remain". The check only reports; what it finds is left in
        // place.
        const qsizetype remaining = check->candidates().size();
        summary += remaining == 0
            ? pick(QStringLiteral("\nPost-uninstall check: no matching leftovers remain."),
                   QStringLiteral("\n卸载后复查：未发现仍与此 App 匹配的残留。"))
            : pick(countedText(remaining, QStringLiteral("\nPost-uninstall check: %n matching item remains for review."),
                               QStringLiteral("\nPost-uninstall check: %n matching items remain for review.")),
                   QStringLiteral("\n卸载后复查：仍有 ") + QString::number(remaining)
                       + QStringLiteral(" 项匹配内容需要查看，不会自动删除。"));
        if (app.isNetworkRelated() && m_services.postUninstallNetworkCheck) {
            // Copied out of the model so that the worker does not reach into m_services.
            const auto networkCheck = m_services.postUninstallNetworkCheck;
            const QString language = m_language;
            auto network = ModelTask::detached(this, QThread::LowPriority,
                                               [networkCheck, language] { return networkCheck(language); });
            const AppModelServices::NetworkRecheck outcome = co_await network;
            // The two are published together or not at all, so the services shown always belong to
            // the same check as the report. The message is added in either case.
            if (outcome.services && outcome.report) {
                setProxyServices(*outcome.services);
                setProxyConnectionCheck(*outcome.report);
            }
            summary += QLatin1Char('\n') + outcome.message;
            destination = outcome.destination;
        }
    }

    // Vanished items count against success here: two moved and one gone is a warning, and only
    // gone items is a failure.
    presentAction(summary, resultKind(moved, failed + gone), check, destination, appRecovery);
    closing();
}

} // namespace sorvane
