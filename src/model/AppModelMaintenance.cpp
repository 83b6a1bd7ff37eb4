#include "model/AppModel.h"

#include "model/ErrorDescription.h"
#include "platform/FileViewer.h"
#include "platform/Locations.h"
#include "removal/CleanupJournalStore.h"
#include "removal/DiagnosticExporter.h"
#include "removal/ReportStore.h"
#include "removal/TrashExecutor.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <algorithm>

namespace sorvane {

namespace {

bool historyFileHolds(const QUuid& reportID)
{
    const QList<CleanupReport> stored = ReportStore::load();
    return std::any_of(stored.cbegin(), stored.cend(),
                       [&reportID](const CleanupReport& report) { return report.id == reportID; });
}

} // namespace

std::optional<CleanupExecutionJournal> AppModel::pendingInterruptedRun()
{
    QFile file(CleanupJournalStore::detail::fileURL());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        return std::nullopt;
    return CleanupExecutionJournal::fromJson(document.object());
}

void AppModel::restoreInterruptedCleanupIfNeeded()
{
    const std::optional<CleanupExecutionJournal> journal = pendingInterruptedRun();
    if (!journal)
        return;

    QStringList failed = journal->failedItems;
    failed << QStringLiteral("Cleanup was interrupted before all ") + QString::number(journal->itemCount)
            + QStringLiteral(" selected items finished. Items already moved remain in Trash and can be restored there.");
    const CleanupReport report {QUuid::createUuid(), journal->startedAt,
                                QStringLiteral("Interrupted: ") + journal->appName,
                                journal->movedItems, failed, journal->recoveredBytes};
    addReport(report);
    // The journal is the only record of the interrupted run until its report is
    // on disk; when the history could not be saved it stays for the next launch.
    if (historyFileHolds(report.id))
        CleanupJournalStore::finish();

    presentAction(QStringLiteral("A previous cleanup was interrupted. ") + QString::number(journal->movedItems.size())
                      + QStringLiteral(" item(s) were already moved to Trash; no cleanup was resumed automatically. "
                                       "See History for details."),
                  ActionResultKind::warning, std::nullopt, std::nullopt, std::nullopt);
}

void AppModel::exportDiagnostics()
{
    QString location;
    try {
        location = DiagnosticExporter::exportDiagnostics(m_apps, m_reports);
    } catch (const std::exception& error) {
        presentAction(QStringLiteral("Could not export diagnostics: ") + ErrorDescription::of(error),
                      ActionResultKind::failure, std::nullopt, std::nullopt, std::nullopt);
        return;
    }
    presentAction(QStringLiteral("Diagnostic report exported to ") + location, ActionResultKind::success, std::nullopt,
                  std::nullopt, std::nullopt);
    platform::FileViewer::reveal(location);
}

QFuture<void> AppModel::selfUninstall()
{
    const QString bundle = platform::Locations::mainBundlePath();
    if (bundle.isEmpty() || QFileInfo(bundle).suffix() != QStringLiteral("app")) {
        presentAction(QStringLiteral("Sorvane can only self-uninstall from an .app bundle."),
                      ActionResultKind::failure, std::nullopt, std::nullopt, std::nullopt);
        return QtFuture::makeReadyFuture();
    }
    if (m_selfUninstallInProgress)
        return QtFuture::makeReadyFuture();
    setSelfUninstallInProgress(true);
    return selfUninstallTask(bundle).future();
}

ModelTask AppModel::selfUninstallTask(QString bundlePath)
{
    // First every helper version, then the bundle; nothing is rolled back.
    const auto removeHelpers = m_services.removeAllInstalledHelpers;
    const std::function<void()> steps[] = {
        [removeHelpers] {
            if (removeHelpers)
                removeHelpers();
        },
        [bundlePath] { TrashExecutor::moveToTrash(bundlePath, false, true, QStringLiteral("English")); },
    };
    for (const std::function<void()>& step : steps) {
        std::optional<QString> error;
        try {
            auto run = ModelTask::detached(this, QThread::NormalPriority, step);
            co_await run;
        } catch (const std::exception& caught) {
            error = ErrorDescription::of(caught);
        }
        if (error) {
            setSelfUninstallInProgress(false);
            presentAction(QStringLiteral("Could not uninstall Sorvane: ") + *error, ActionResultKind::failure,
                          std::nullopt, std::nullopt, std::nullopt);
            co_return;
        }
    }

    if (m_services.terminateApplication)
        m_services.terminateApplication();
}

} // namespace sorvane
