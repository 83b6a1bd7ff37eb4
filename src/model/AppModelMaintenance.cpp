/*
 * Recovers from a cleanup that was cut off, exports diagnostics and lets the application uninstall
 * itself. At recovery the stored journal is read and its last open move settled, then the outcome
 * goes into the history as a report; the journal is deleted only once that report can be read back
 * from disk. Journal and report share one id, which ties the steps together over several launches.
 * Uninstalling runs as a coroutine: its slow steps run detached, one after another, and messages
 * and flags are set between them. Results reach the user through presentAction.
 */
#include "model/AppModel.h"

#include "core/AppLanguage.h"
#include "core/ByteTotals.h"
#include "model/ErrorDescription.h"
#include "platform/FileViewer.h"
#include "platform/Locations.h"
#include "platform/PackageOwnership.h"
#include "removal/CleanupJournalStore.h"
#include "removal/DiagnosticExporter.h"
#include "removal/ReportStore.h"
#include "removal/StoreFiles.h"
#include "removal/TrashExecutor.h"
#include "repair/RepairHistoryStore.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace sorvane {

namespace {

// Asked about two different lists: m_reports in memory, to see whether an earlier launch already
// recorded the run, and the list loaded from disk, to see whether the new report was really saved.
bool holdsReport(const QList<CleanupReport>& reports, const QUuid& reportID)
{
    return std::any_of(reports.cbegin(), reports.cend(),
                       [&reportID](const CleanupReport& report) { return report.id == reportID; });
}

} // namespace

QString AppModel::setAsideNotice(const QString& what, const QString& setAsidePath)
{
    // Only the last path component is shown, so a file set aside as /data/x.bad is named “x.bad”
    // in the notice.
    return what + QStringLiteral(" could not be read as a whole. It was set aside as “") + QFileInfo(setAsidePath).fileName()
        + QStringLiteral("” in the same folder, and nothing was written over it.");
}

void AppModel::restoreInterruptedCleanupIfNeeded()
{
    // Every file saved atomically in the data folder: a save cut off between
    // its write and its rename leaves its temporary copy beside it.
    StoreFiles::removeLeftoverTemporaryFiles(
        {CleanupJournalStore::detail::fileURL(), ReportStore::detail::fileURL(), RepairHistoryStore::fileLocation()});
    const CleanupJournalStore::Stored stored = CleanupJournalStore::read();
    // A journal that can't be read is moved away, not deleted, so its content stays available. The
    // notice is added only when setAside returns the new path, since the text has to name it.
    if (stored.state == CleanupJournalStore::Stored::State::unreadable) {
        if (const auto aside = StoreFiles::setAside(CleanupJournalStore::detail::fileURL()))
            m_setAsideNotices << setAsideNotice(QStringLiteral("The record of an unfinished cleanup"), *aside);
    } else if (stored.state == CleanupJournalStore::Stored::State::finished) {
        // Its report is in the history already; it only could not be deleted.
        CleanupJournalStore::finish();
    }
    // A run and its report share one id: a report already in the history means
    // the run was cut off after its report was saved, and it is finished now.
    const bool reported =
        stored.state == CleanupJournalStore::Stored::State::interrupted && holdsReport(m_reports, stored.journal->id);
    // Without this check, a run cut off between saving its report and deleting its journal would
    // be added to the history a second time.
    if (reported)
        CleanupJournalStore::finish();
    // Nothing is left to recover here. The message is empty because no cleanup is being reported;
    // the call is made only when a file was set aside during startup.
    if (stored.state != CleanupJournalStore::Stored::State::interrupted || reported) {
        if (!m_setAsideNotices.isEmpty())
            presentAction({}, ActionResultKind::warning, std::nullopt, std::nullopt, std::nullopt);
        return;
    }

    // The dereference relies on the return above: only the interrupted state gets this far, and
    // the journal is read for that state alone.
    const CleanupExecutionJournal& journal = *stored.journal;
    QStringList moved = journal.movedItems;
    QStringList failed = journal.failedItems;
    qint64 recoveredBytes = journal.recoveredBytes;
    // A pending move was announced in the journal but its result was not written down. With three
    // moved items and a pending one of 200 bytes that arrived, the report lists four moved items
    // and 200 bytes are added to the total.
    if (const auto& pending = journal.pendingMove) {
        switch (CleanupJournalStore::settlePendingMove(*pending)) {
        case CleanupJournalStore::PendingOutcome::arrived:
            moved << pending->label;
            recoveredBytes = ByteTotals::add(recoveredBytes, pending->sizeBytes);
            break;
        case CleanupJournalStore::PendingOutcome::gone:
            failed << pending->label + QStringLiteral(": ")
                    + TrashExecutor::TrashError::itemVanished(pending->originalPath).description();
            break;
        // Neither list gets the label in these two cases, because no outcome can be claimed for
        // the item. The general interruption line added below still tells that the run did not
        // finish.
        case CleanupJournalStore::PendingOutcome::notMoved:
        case CleanupJournalStore::PendingOutcome::unknown:
            break;
        }
        // Settled once: should the report not reach the history, the next
        // launch starts from this outcome, not from a claim already removed.
        CleanupExecutionJournal settled = journal;
        settled.movedItems = moved;
        settled.failedItems = failed;
        settled.recoveredBytes = recoveredBytes;
        // Cleared in the same save that stores the new totals. If it stayed, the next launch would
        // settle the same move again and could count its bytes twice.
        settled.pendingMove.reset();
        CleanupJournalStore::detail::save(settled);
    }
    // Added for every interrupted run, so the report has at least one failed entry even when all
    // the recorded moves succeeded. An itemCount of 1 picks the first wording, 5 picks the second
    // with 5 in place of %n.
    failed << countedText(journal.itemCount, QStringLiteral("Cleanup was interrupted before the selected item finished."),
                          QStringLiteral("Cleanup was interrupted before all %n selected items finished."))
            + QStringLiteral(" Items already moved remain in Trash and can be restored there.");
    // Reusing the journal's id is what lets holdsReport recognise this run, both just below and at
    // the next launch.
    const CleanupReport report {journal.id, journal.startedAt, QStringLiteral("Interrupted: ") + journal.appName,
                                moved, failed, recoveredBytes};
    addReport(report);
    // The journal is the only record of the interrupted run until its report is
    // on disk; when the history could not be saved it stays for the next launch.
    if (holdsReport(ReportStore::load(), report.id))
        CleanupJournalStore::finish();

    // The count comes from the local list, so it includes a pending item that turned out to have
    // arrived.
    presentAction(QStringLiteral("A previous cleanup was interrupted. ")
                      + countedText(moved.size(), QStringLiteral("%n item was already moved to Trash;"),
                                    QStringLiteral("%n items were already moved to Trash;"))
                      + QStringLiteral(" no cleanup was resumed automatically. See History for details."),
                  ActionResultKind::warning, std::nullopt, std::nullopt, std::nullopt);
}

void AppModel::exportDiagnostics()
{
    QString location;
    try {
        // The location is known only if this returns; on an exception the method ends before it
        // can announce or reveal a file that may not exist.
        location = DiagnosticExporter::exportDiagnostics(m_apps, m_reports);
    } catch (const std::exception& error) {
        presentAction(QStringLiteral("Could not export diagnostics: ") + ErrorDescription::of(error),
                      ActionResultKind::failure, std::nullopt, std::nullopt, std::nullopt);
        return;
    }
    presentAction(QStringLiteral("Diagnostic report exported to ") + location, ActionResultKind::success, std::nullopt,
                  std::nullopt, std::nullopt);
    platform::FileViewer::reveal(location, sayWhenNotShown(location));
}

QFuture<void> AppModel::selfUninstall()
{
    const QString bundle = platform::Locations::mainBundlePath();
    // The suffix comparison is case-sensitive: "Sorvane.app" passes, while "Sorvane.App", a plain
    // binary or an empty path is refused before any helper is removed.
    if (bundle.isEmpty() || QFileInfo(bundle).suffix() != QStringLiteral("app")) {
        presentAction(QStringLiteral("Sorvane can only self-uninstall from an .app bundle."),
                      ActionResultKind::failure, std::nullopt, std::nullopt, std::nullopt);
        return QtFuture::makeReadyFuture();
    }
    if (m_selfUninstallInProgress)
        return QtFuture::makeReadyFuture();
    // Set before the task starts, so a second call made while the first is suspended returns at
    // once and can't start a second removal.
    setSelfUninstallInProgress(true);
    return selfUninstallTask(bundle).future();
}

// The path is taken by value because the coroutine goes on after selfUninstall has returned and
// its local string is gone.
ModelTask AppModel::selfUninstallTask(QString bundlePath)
{
    // First every helper version, then the bundle; nothing is rolled back. A
    // bundle the package manager installed is left to the package manager.
    const auto removeHelpers = m_services.removeAllInstalledHelpers;
    auto ownerTask = ModelTask::detached(this, QThread::NormalPriority,
                                         [bundlePath] { return platform::PackageOwnership::owningPackage(bundlePath); });
    const std::optional<QString> package = co_await ownerTask;
    // Each step captures copies and touches no model state, since it runs on another thread.
    const std::function<void()> steps[] = {
        [removeHelpers] {
            if (removeHelpers)
                removeHelpers();
        },
        [bundlePath, package] {
            // Does nothing when a package owns the bundle; moving packaged files by hand would
            // leave the package database out of step with the disk.
            if (!package)
                TrashExecutor::moveToTrash(bundlePath, false, true, QStringLiteral("English"));
        },
    };
    // Each step is awaited before the next begins. If removing the helpers fails, the loop returns
    // and the bundle is not moved, so the application is still there to try again.
    for (const std::function<void()>& step : steps) {
        std::optional<QString> error;
        try {
            auto run = ModelTask::detached(this, QThread::NormalPriority, step);
            co_await run;
        } catch (const std::exception& caught) {
            error = ErrorDescription::of(caught);
        }
        if (error) {
            // Cleared before the message, so the user can start another attempt after a failure.
            setSelfUninstallInProgress(false);
            presentAction(QStringLiteral("Could not uninstall Sorvane: ") + *error, ActionResultKind::failure,
                          std::nullopt, std::nullopt, std::nullopt);
            co_return;
        }
    }

    // The application keeps running in this case, so the flag is released and the text names the
    // command that finishes the job.
    if (package) {
        setSelfUninstallInProgress(false);
        presentAction(pickText(m_language,
                               QStringLiteral("The Recovery Reader helper was removed. Sorvane itself was installed by the "
                                              "package manager as the package \"") +
                                   *package + QStringLiteral("\", so the package manager removes it: run \"sudo apt-get remove ") +
                                   *package + QStringLiteral("\" in a terminal, then quit Sorvane."),
                               QStringLiteral("已移除恢复读取助手。Sorvane 本身是由软件包管理器以软件包“") + *package +
                                   QStringLiteral("”安装的，需由软件包管理器移除：请在终端中运行“sudo apt-get remove ") + *package +
                                   QStringLiteral("”，然后退出 Sorvane。")),
                      ActionResultKind::info, std::nullopt, std::nullopt, std::nullopt);
        co_return;
    }
    // Reached only after both steps succeeded without an owning package. The progress flag stays
    // set, so no further uninstall can start while the application is quitting.
    if (m_services.terminateApplication)
        m_services.terminateApplication();
}

} // namespace sorvane
