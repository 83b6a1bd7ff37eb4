#include "ModelFixtures.h"

#include "core/SorvaneError.h"
#include "platform/FileViewer.h"
#include "platform/Locations.h"
#include "removal/CleanupHistoryLocation.h"
#include "removal/CleanupJournalStore.h"
#include "removal/ReportStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>

namespace sorvane::test {
namespace {

using LifecycleTest = ModelTest;

// A run that was cut off: begun, one move and one failure recorded, never finished.
CleanupExecutionJournal interruptedRun(const QString& name, qint64 itemCount, const QStringList& moved)
{
    CleanupExecutionJournal journal = CleanupJournalStore::begin(name, itemCount);
    for (const QString& item : moved)
        CleanupJournalStore::recordMoved(item, 1000, journal);
    CleanupJournalStore::recordFailure(QStringLiteral("Logs: Operation not permitted"), journal);
    return journal;
}

TEST_F(LifecycleTest, InterruptedJournalBecomesAReportAtTheNextStart)
{
    const struct {
        QStringList moved;
        QString warning;
    } cases[] = {
        {{QStringLiteral("Cache"), QStringLiteral("Prefs")},
         QStringLiteral("A previous cleanup was interrupted. 2 item(s) were already moved to Trash; no cleanup was "
                        "resumed automatically. See History for details.")},
        {{},
         QStringLiteral("A previous cleanup was interrupted. 0 item(s) were already moved to Trash; no cleanup was "
                        "resumed automatically. See History for details.")},
    };
    for (const auto& c : cases) {
        const CleanupExecutionJournal journal = interruptedRun(QStringLiteral("Quillpad"), 5, c.moved);
        auto model = makeModel();
        model->restoreInterruptedCleanupIfNeeded();
        EXPECT_EQ(model->actionMessage(), c.warning);
        EXPECT_EQ(model->actionResultKind(), ActionResultKind::warning);
        const CleanupReport report = model->reports().first();
        EXPECT_EQ(report.appName, QStringLiteral("Interrupted: Quillpad"));
        // The journal keeps whole seconds on disk.
        EXPECT_EQ(report.date.toSecsSinceEpoch(), journal.startedAt.toSecsSinceEpoch());
        EXPECT_NE(report.id, journal.id);
        EXPECT_EQ(report.movedItems, c.moved);
        EXPECT_EQ(report.failedItems,
                  (QStringList {QStringLiteral("Logs: Operation not permitted"),
                                QStringLiteral("Cleanup was interrupted before all 5 selected items finished. Items "
                                               "already moved remain in Trash and can be restored there.")}));
        EXPECT_EQ(report.recoveredBytes, 1000 * c.moved.size());
        EXPECT_EQ(ReportStore::load().first().id, report.id);
        EXPECT_FALSE(QFile::exists(journalPath()));

        // Shown once only.
        auto again = makeModel();
        again->restoreInterruptedCleanupIfNeeded();
        EXPECT_FALSE(again->showActionAlert());
    }
}

TEST_F(LifecycleTest, JournalStaysUntilItsReportIsSaved)
{
    interruptedRun(QStringLiteral("Quillpad"), 2, {QStringLiteral("Cache")});
    // A folder where the history file belongs: the history cannot be written.
    const QString history = ReportStore::detail::fileURL();
    ASSERT_TRUE(QDir().mkpath(history));
    {
        auto model = makeModel();
        model->restoreInterruptedCleanupIfNeeded();
        EXPECT_EQ(model->actionResultKind(), ActionResultKind::warning);
        EXPECT_TRUE(QFile::exists(journalPath())) << "the journal is the only record left";
    }
    ASSERT_TRUE(QDir(history).removeRecursively());
    auto model = makeModel();
    model->restoreInterruptedCleanupIfNeeded();
    EXPECT_EQ(ReportStore::load().size(), 1);
    EXPECT_FALSE(QFile::exists(journalPath()));
}

TEST_F(LifecycleTest, NoOrUnreadableJournalShowsNothing)
{
    auto model = makeModel();
    model->restoreInterruptedCleanupIfNeeded();
    EXPECT_FALSE(model->showActionAlert());
    env().writeFile(journalPath(), "{ not json");
    model->restoreInterruptedCleanupIfNeeded();
    EXPECT_FALSE(model->showActionAlert());
    EXPECT_TRUE(model->reports().isEmpty());
    EXPECT_TRUE(QFile::exists(journalPath()));
}

TEST_F(LifecycleTest, DiagnosticsExportRevealsTheFile)
{
    QStringList revealed;
    platform::FileViewer::setRevealerForTesting([&revealed](const QString& path) { revealed << path; });
    auto model = makeModel();
    model->setApps({appRecord(QStringLiteral("Alder"), QStringLiteral("com.example.alder"), "/Applications/Alder.app")});
    model->exportDiagnostics();
    ASSERT_EQ(revealed.size(), 1);
    EXPECT_TRUE(QFileInfo(revealed.first()).isFile());
    EXPECT_EQ(model->actionMessage(), QStringLiteral("Diagnostic report exported to ") + revealed.first());
    EXPECT_EQ(model->actionResultKind(), ActionResultKind::success);

    // A file where the folder belongs: the export fails and nothing is revealed.
    revealed.clear();
    const QString folder = CleanupHistoryLocation::directory() + QStringLiteral("/Diagnostics");
    ASSERT_TRUE(QDir(folder).removeRecursively());
    env().writeFile(folder, "in the way");
    model->exportDiagnostics();
    EXPECT_TRUE(revealed.isEmpty());
    EXPECT_TRUE(model->actionMessage()->startsWith(QStringLiteral("Could not export diagnostics: ")));
    EXPECT_EQ(model->actionResultKind(), ActionResultKind::failure);
}

class HelperRemovalError : public SorvaneError {
public:
    QString description() const override { return QStringLiteral("The helper could not be unregistered."); }
};

TEST_F(LifecycleTest, SelfUninstallOutsideABundle)
{
    for (const QString& bundle : {QString(), env().makeDir(QStringLiteral("home/build/Sorvane"))}) {
        platform::Locations::setMainBundlePathForTesting(bundle);
        auto model = makeModel();
        model->selfUninstall();
        EXPECT_EQ(model->actionMessage(), QStringLiteral("Sorvane can only self-uninstall from an .app bundle."));
        EXPECT_FALSE(model->selfUninstallInProgress());
        EXPECT_EQ(terminations, 0);
    }
}

TEST_F(LifecycleTest, SelfUninstallRemovesHelpersThenTheBundleThenQuits)
{
    const QString bundle = makeBundle(env().makeDir(QStringLiteral("home/Applications")), QStringLiteral("Sorvane"),
                                      QStringLiteral("app.sorvane.Sorvane"));
    platform::Locations::setMainBundlePathForTesting(bundle);
    auto model = makeModel();
    std::atomic_bool release {false};
    std::atomic_int helperRemovals {0};
    bool bundleInPlaceAtHelperRemoval = false;
    AppModelServices services;
    services.terminateApplication = [this] { ++terminations; };
    services.removeAllInstalledHelpers = [&] {
        bundleInPlaceAtHelperRemoval = QFileInfo::exists(bundle);
        ++helperRemovals;
        while (!release)
            QThread::yieldCurrentThread();
    };
    model->setServices(services);

    const QFuture<void> first = model->selfUninstall();
    EXPECT_TRUE(model->selfUninstallInProgress());
    const QFuture<void> second = model->selfUninstall();
    EXPECT_TRUE(second.isFinished()) << "a second request while one runs does nothing";
    release = true;
    ASSERT_TRUE(await(first));
    EXPECT_EQ(helperRemovals, 1);
    EXPECT_TRUE(bundleInPlaceAtHelperRemoval);
    EXPECT_FALSE(QFileInfo::exists(bundle));
    EXPECT_TRUE(trashedNames().contains(QStringLiteral("Sorvane.app")));
    EXPECT_EQ(terminations, 1);
    EXPECT_TRUE(model->selfUninstallInProgress());
    EXPECT_FALSE(model->showActionAlert());
    EXPECT_TRUE(model->reports().isEmpty());
    EXPECT_FALSE(QFile::exists(journalPath()));
}

TEST_F(LifecycleTest, SelfUninstallFailures)
{
    const QString apps = env().makeDir(QStringLiteral("home/Applications"));
    const struct {
        const char* name;
        bool helperFails;
        QString bundleName;
        QString messageStart;
    } cases[] = {
        {"helper removal fails", true, QStringLiteral("Sorvane"),
         QStringLiteral("Could not uninstall Sorvane: The helper could not be unregistered.")},
        {"the bundle cannot move", false, QStringLiteral("Missing"), QStringLiteral("Could not uninstall Sorvane: ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString bundle = apps + QLatin1Char('/') + c.bundleName + QStringLiteral(".app");
        if (c.helperFails)
            makeBundle(apps, c.bundleName, QStringLiteral("app.sorvane.Sorvane"));
        platform::Locations::setMainBundlePathForTesting(bundle);
        auto model = makeModel();
        AppModelServices services;
        services.terminateApplication = [this] { ++terminations; };
        if (c.helperFails)
            services.removeAllInstalledHelpers = [] { throw HelperRemovalError(); };
        model->setServices(services);
        ASSERT_TRUE(await(model->selfUninstall()));
        ASSERT_TRUE(model->actionMessage().has_value());
        EXPECT_TRUE(model->actionMessage()->startsWith(c.messageStart)) << model->actionMessage()->toStdString();
        EXPECT_EQ(model->actionResultKind(), ActionResultKind::failure);
        EXPECT_FALSE(model->selfUninstallInProgress());
        EXPECT_EQ(terminations, 0);
        if (c.helperFails)
            EXPECT_TRUE(QFileInfo::exists(bundle));
    }
}

} // namespace
} // namespace sorvane::test
