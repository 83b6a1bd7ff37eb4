/*
 * Makes up the data that fills the window's screens, and a list of cases that each open one sheet
 * or confirmation over a given window. The model is filled first, then a case's function is called
 * with it: nine of the ten cases read applications, cleanup items or leftovers out of the model,
 * and they take the first entry without checking for an empty list. Content follows from loop
 * indexes, so names and sizes come out the same on each run, while a few timestamps are taken from
 * the clock. Paths are composed as strings under the given home folder, and the helpers themselves
 * create no files there.
 */
#include "WindowContent.h"

#include "cleanupscreens/LeftoverCleanupSheet.h"
#include "cleanupscreens/SafeCleanupReviewSheet.h"
#include "model/AppModel.h"
#include "networkworkspace/AppNetworkDetailSheet.h"
#include "performance/QuitConfirmationSheet.h"
#include "removalworkspace/RemovalGuidanceSheet.h"
#include "shell/ActionResultSheet.h"
#include "shell/SettingsView.h"
#include "startupitems/StartupItemImpactSheet.h"
#include "uninstall/CleanupPlanSheet.h"

#include "support/IsolatedEnvironment.h"

#include <QMessageBox>
#include <QScrollArea>
#include <gtest/gtest.h>

namespace sorvane::test {

namespace {

// The index decides the whole record. Index 0 gives a long name, 180,000,000 bytes, a running
// state and one launch agent; index 1 gives a short name, 360,000,000 bytes, not running and no
// agent.
AppInfo app(int i, const QString& home)
{
    AppInfo a;
    // Indexes 0, 3 and 6 of the nine get the long name. The index is part of both forms, which
    // keeps the path and id built from the name distinct.
    a.name = i % 3 == 0 ? QStringLiteral("Example Studio With A Long Name %1").arg(i) : QStringLiteral("Notely %1").arg(i);
    a.id = a.path = QStringLiteral("/Applications/") + a.name + QStringLiteral(".app");
    a.bundleIdentifier = QStringLiteral("com.example.app%1").arg(i);
    a.version = QStringLiteral("2.%1").arg(i);
    // The cast comes before the multiplication so that it is done in 64 bits. In a 32-bit int the
    // product would overflow from index 11 on, at 2,160,000,000.
    a.sizeBytes = qint64(i + 1) * 180'000'000;
    a.cacheBytes = qint64(i + 1) * 12'000'000;
    a.memoryBytes = qint64(i + 1) * 90'000'000;
    a.isRunning = i % 2 == 0;
    // Even indexes get an agent, the same ones that count as running. Index 0 has to be among
    // them, because the startup-impact case takes the first agent of the first application.
    if (i % 2 == 0) {
        LaunchAgentInfo agent;
        agent.label = QStringLiteral("com.example.app%1.helper").arg(i);
        agent.id = agent.path = home + QStringLiteral("/Library/LaunchAgents/") + agent.label + QStringLiteral(".plist");
        agent.program = a.path + QStringLiteral("/Contents/MacOS/helper");
        agent.runAtLoad = true;
        a.launchAgents << agent;
    }
    return a;
}

} // namespace

// Files an application left, of every kind, with long names.
QList<CleanupCandidate> candidates(const QString& home, const QString& vendor, int count)
{
    // A count of zero gives an empty list. To show every kind, the count must be at least the
    // number of kinds, since they are handed out in turn.
    QList<CleanupCandidate> list;
    const auto kinds = allCases<CleanupCandidate::Kind>();
    for (int i = 0; i < count; ++i) {
        // The vendor is filled in first and the index second, so a vendor text that itself held a
        // place marker such as %1 would be filled with the index.
        const QString name = QStringLiteral("%1.settings-and-cached-state-%2").arg(vendor).arg(i);
        const QString path = home + QStringLiteral("/.cache/") + name;
        // Every fourth entry is protected, and its last flag is false for just those. With a count
        // of 8, entries 3 and 7 are protected and the other six are up for review.
        list << CleanupCandidate {path, kinds[i % kinds.size()], name, path, qint64(i + 1) * 3'100'000,
                                  i % 4 == 3 ? CleanupCandidate::SafetyLevel::protected_ : CleanupCandidate::SafetyLevel::review,
                                  QStringLiteral("Name matches ") + vendor, i % 2 == 0, i % 4 != 3, {}};
    }
    return list;
}

// A check whose second step failed, as Connection Repair shows it.
ConnectionCheckReport failedCheck()
{
    return {ConnectionCheckReport::StepState::passed, ConnectionCheckReport::StepState::failed,
            QStringLiteral("A secure connection to the test address timed out after 8 seconds.")};
}

// A model with something on every screen: applications (`running` among
// them), cleanup items and leftovers.
void populate(AppModel& model, const QString& home, const QList<AppInfo>& running)
{
    // The made-up applications go in before the running ones, so the first application is index 0
    // whatever the caller passes. The sheet cases rely on its launch agent.
    QList<AppInfo> apps;
    for (int i = 0; i < 9; ++i)
        apps << app(i, home);
    apps << running;
    model.setApps(apps);
    // The model keeps whether a scan has finished apart from what it found, so the flag is set
    // along with the data here and for the lists below.
    model.setHasCompletedInitialScan(true);
    model.setStartupApps(apps);
    model.setHasScannedStartupItems(true);

    QList<SafeCleanupItem> items;
    for (int i = 0; i < 40; ++i) {
        // Takes the first three categories in turn, so there must be at least three. Forty items
        // split into 14, 13 and 13.
        const auto category = allCases<SafeCleanupItem::Category>()[i % 3];
        const QString name = category == SafeCleanupItem::Category::installers ? QStringLiteral("Setup-%1.deb").arg(i)
                                                                                : QStringLiteral("com.example.tool%1").arg(i);
        const QString path = home + QStringLiteral("/Library/Caches/") + name;
        // The notes as the scan writes them, long enough to wrap.
        const QString note = category == SafeCleanupItem::Category::installers
                                 ? QStringLiteral("Downloaded installer/archive. Move to Trash if you do not need to reinstall "
                                                  "from this file.")
                                 : QStringLiteral("Review before moving it to Trash.");
        // Sizes rise by 4096 bytes per item, from 4,096,000 for the first to 4,255,744 for the
        // last, so no two are equal.
        items.append({path, category, name, path, qint64(1000 + i) * 4096, note});
    }
    model.setSafeCleanupItems(items);
    model.setHasScannedSafeCleanup(true);

    QList<LeftoverGroup> groups;
    for (int i = 0; i < 6; ++i) {
        LeftoverGroup g;
        // Id, name and match token are one text, and the candidate's reason below quotes it too.
        g.id = g.name = g.matchToken = QStringLiteral("com.gonevendor.tool%1").arg(i);
        const QString path = home + QStringLiteral("/Library/Caches/") + g.name;
        // Each group starts with one cache entry that is up for review. The first group then gets
        // nine more and ends with ten, two of them protected.
        g.candidates = {CleanupCandidate {path, CleanupCandidate::Kind::cache, g.name, path, 2'400'000,
                                          CleanupCandidate::SafetyLevel::review, QStringLiteral("Name matches ") + g.name,
                                          false, true, {}}};
        // The first group, the one the review sheet shows, with many.
        if (i == 0)
            g.candidates << candidates(home, g.name, 9);
        groups << g;
    }
    model.setLeftovers(groups);
    model.setHasScannedLeftovers(true);

    // A repair queue of three diagnosed files, the second one selected.
    QList<FileRepairJob> jobs;
    // The order matters: the selection below goes by position and picks the second name, the
    // longest of the three.
    for (const QString& name : {QStringLiteral("Quarterly report for the board, final revision.pdf"),
                                QStringLiteral("Holiday photos from the mountain trip in the second week of August, "
                                               "all cameras, final.zip"),
                                QStringLiteral("Interview recording, second camera angle.mp4")}) {
        const QString path = home + QStringLiteral("/Documents/") + name;
        FileRepairDiagnostic diagnostic;
        diagnostic.sourceURL = path;
        // The kind follows from the file extension, and whatever is neither .pdf nor .zip counts
        // as video. A new name with another extension needs its own branch here.
        diagnostic.kind = name.endsWith(QLatin1String(".pdf"))   ? FileRepairKind::pdfDocument
                          : name.endsWith(QLatin1String(".zip")) ? FileRepairKind::zipArchive
                                                                 : FileRepairKind::videoContainer;
        diagnostic.sizeBytes = 4'200'000;
        // The findings, notes and preview are the same for the three jobs; what differs is the
        // path, the name and the kind.
        diagnostic.findings = {RepairFinding(QStringLiteral("Cross-reference table damaged"),
                                             QStringLiteral("The table that lists where each object starts points past the "
                                                            "end of the file; the objects themselves are still readable."),
                                             RepairFindingLevel::warning),
                               RepairFinding(QStringLiteral("3 readable pages"), QStringLiteral("poppler readable pages"),
                                             RepairFindingLevel::ok)};
        diagnostic.canAttemptRepair = diagnostic.canExtractReadableContent = true;
        diagnostic.recommendedAction = QStringLiteral("Rebuild the cross-reference table into a new copy; the original "
                                                      "stays untouched.");
        diagnostic.toolNotes = {QStringLiteral("qpdf available"), QStringLiteral("ffmpeg available"),
                                QStringLiteral("zip/unzip: available")};
        diagnostic.previewItems = {RepairPreviewItem(QStringLiteral("Page 1"), QStringLiteral("Text and two images"),
                                                     QStringLiteral("doc.text"))};
        jobs << FileRepairJob(path, diagnostic, std::nullopt, RepairTaskPhase::ready, QStringLiteral("Ready"));
    }
    model.setRepairJobs(jobs);
    // Position 1 is the zip archive. Its id is read from the finished job, not written out here.
    model.setSelectedRepairJobID(jobs[1].id);

    // Connection Repair after a check whose second step failed.
    model.setProxyConnectionCheck(failedCheck());
    // What runs now, as the first refresh finds it.
    model.refreshRunningApps();
}

// Both lanes of External Drive Recovery with results from the chosen source.
void fillRecoveryLanes(AppModel& model, const QString& folder)
{
    // The index is padded to four digits, so the names run from IMG_2026_0000.JPG to
    // IMG_2026_0011.JPG.
    QList<RecoveryCandidate> readable;
    for (int i = 0; i < 12; ++i)
        readable << RecoveryCandidate {folder, QStringLiteral("DCIM/100_HOLIDAY_PHOTOS/IMG_2026_%1.JPG").arg(i, 4, 10, QLatin1Char('0')),
                                       RecoveryCandidateKind::photo, qint64(i + 1) * 2'300'000, QDateTime::currentDateTimeUtc()};
    model.setRecoveryCandidates(readable);
    // Read once, so that both time fields of both reports hold the same moment.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The number of files found is taken from the list itself, so report and list agree when the
    // loop's length changes.
    model.setRecoveryReport(RecoveryScanReport {QStringLiteral("CARD"), now, now, 14, int(readable.size()), 0, false});
    // Set after the candidates and the report, so the lane is not marked completed before its
    // results are in place.
    model.setRecoveryScanState(RecoveryScanState::completed());
    QList<FATDeletedRecoveryEngine::Candidate> deleted;
    for (int i = 0; i < 9; ++i) {
        FATDeletedRecoveryEngine::Candidate c;
        c.id = QStringLiteral("deleted-%1").arg(i);
        c.name = QStringLiteral("_MG_2026_%1.JPG").arg(i, 4, 10, QLatin1Char('0'));
        c.kind = RecoveryCandidateKind::photo;
        c.sizeBytes = qint64(i + 1) * 1'900'000;
        // Starts lie 40 clusters apart and a file needs 30, so no two overlap: the first takes 100
        // to 129, the second 140 to 169. Keep the step at or above the need when changing either.
        c.startCluster = quint32(100 + i * 40);
        c.clustersRequired = 30;
        // Indexes 2, 5 and 8 get low confidence. The validated flag below uses the same remainder,
        // so low confidence and unvalidated content go together; change both at once.
        c.confidence = i % 3 == 2 ? FATDeletedRecoveryEngine::Confidence::low : FATDeletedRecoveryEngine::Confidence::high;
        c.signature = QStringLiteral("JPEG");
        c.contentIsValidated = i % 3 != 2;
        c.directoryLocation = QStringLiteral("/DCIM/100_HOLIDAY_PHOTOS");
        c.isContiguousAndFree = true;
        c.sourceFormat = QStringLiteral("FAT32");
        deleted << c;
    }
    model.setDeletedRecoveryCandidates(deleted);
    model.setDeletedRecoveryReport(FATDeletedRecoveryEngine::Report {QStringLiteral("CARD"), now, now, 6, 40, int(deleted.size()), 0});
    model.setDeletedRecoveryScanState(RecoveryScanState::completed());
}

// Identity comes from the application, so the sheet's name and path match the model's entry; the
// process count and route are fixed.
RunningAppNetworkSnapshot networkSnapshot(const AppInfo& app)
{
    RunningAppNetworkSnapshot snapshot;
    snapshot.id = snapshot.bundlePath = app.path;
    snapshot.name = app.name;
    snapshot.bundleIdentifier = app.bundleIdentifier;
    snapshot.processCount = 3;
    // One loopback endpoint in the first list and three outside ones in the second make the route
    // mixed. The outside addresses come from ranges reserved for documentation, and the IPv6 one
    // has brackets to set its port apart.
    snapshot.route = RunningAppNetworkSnapshot::Route::mixed(
        {QStringLiteral("127.0.0.1:7890")},
        {QStringLiteral("203.0.113.40:443"), QStringLiteral("[2001:db8::1]:443"), QStringLiteral("198.51.100.7:8443")});
    return snapshot;
}

// Every sheet and confirmation of the application, with content enough to fill it.
QList<SheetCase> sheetCases()
{
    // Building the list opens nothing; a sheet is made when its case's function is called, with
    // the window as parent. Eight cases return a sheet that is its own owner, and the last two
    // return a confirmation together with the widget that made it.
    return {
        {"cleanup-plan",
         [](AppModel& model, QWidget* window, const QString& home) {
             // A copy, so that the 27 candidates go to this sheet and the model's application
             // stays as it was.
             AppInfo app = model.apps().first();
             app.cleanupCandidates = candidates(home, app.bundleIdentifier, 27);
             return alone(new CleanupPlanSheet(&model, app, window));
         },
         {QStringLiteral("cancel"), QStringLiteral("confirm")}},
        {"safe-cleanup-review",
         [](AppModel& model, QWidget* window, const QString&) {
             return alone(new SafeCleanupReviewSheet(&model, model.safeCleanupItems(), window));
         }},
        {"leftover-review",
         [](AppModel& model, QWidget* window, const QString&) {
             return alone(new LeftoverCleanupSheet(&model, model.leftovers().first(), window));
         }},
        {"action-result",
         [](AppModel& model, QWidget* window, const QString& home) {
             const AppInfo& app = model.apps().first();
             ActionResultSheet::Values values;
             values.kind = ActionResultKind::warning;
             values.message = app.name + QStringLiteral(" was moved to the Trash. Some related files could not be removed and "
                                                        "were left in place; review them before trying again.");
             values.language = model.language();
             values.postUninstallCheck = PostUninstallCheck(app.name, QDateTime::currentDateTimeUtc(),
                                                            candidates(home, app.bundleIdentifier, 8));
             // The first callback answers true and the second ignores what it gets, so using the
             // follow-up in a test puts nothing back from the Trash.
             values.appRecovery = ActionResultSheet::TrashFollowUp {app.path, [] { return true; }, [](auto&&) {}};
             values.suggestedSidebarItem = SidebarItem::proxyReset;
             return alone(new ActionResultSheet(values, {}, window));
         }},
        {"startup-impact",
         [](AppModel& model, QWidget* window, const QString&) {
             const AppInfo& app = model.apps().first();
             return alone(new StartupItemImpactSheet(&model, {app, app.launchAgents.first()}, window));
         }},
        {"removal-guidance",
         [](AppModel& model, QWidget* window, const QString& home) {
             const AppInfo& app = model.apps().first();
             // Built up front and captured by value below, so the sheet's check has its own copy
             // to return after this function has ended.
             const RemovalGuidanceSnapshot snapshot(RemovalGuidanceSnapshot::AppStatus::present, true, app.launchAgents,
                                                    PostUninstallCheck(app.name, QDateTime::currentDateTimeUtc(),
                                                                       candidates(home, app.bundleIdentifier, 6)),
                                                    RemovalGuidanceVendor::none, false, false);
             // The last argument supplies the check's result: it ignores the application it is
             // given and returns the prepared snapshot.
             auto* sheet = new RemovalGuidanceSheet(app, model.language(), {}, {}, window,
                                                    [snapshot](const AppInfo&) { return snapshot; });
             sheet->show();
             // The sheet is returned once its check is over, so callers see the result and not the
             // checking state. EXPECT is used because ASSERT cannot return from a function that
             // yields a value; on a timeout the test fails but the sheet is still handed back.
             EXPECT_TRUE(waitUntil([&] { return !sheet->isChecking(); }));
             return alone(sheet);
         }},
        {"quit-confirmation",
         [](AppModel& model, QWidget* window, const QString&) {
             // One row per application in the model, running or not, in the model's order.
             QList<ResourceAppRow> rows;
             for (const AppInfo& app : model.apps()) {
                 ResourceAppRow row;
                 row.id = app.path;
                 row.name = app.name;
                 row.bundleID = app.bundleIdentifier;
                 row.memory = std::uint64_t(app.memoryBytes);
                 rows << row;
             }
             return alone(new QuitConfirmationSheet(ResourceQuitRequest(rows), model.language(), window));
         }},
        {"app-network-detail",
         [](AppModel& model, QWidget* window, const QString&) {
             return alone(new AppNetworkDetailSheet(model, networkSnapshot(model.apps().first()), window));
         }},
        {"app-network-restart-confirmation",
         [](AppModel& model, QWidget* window, const QString&) {
             auto* sheet = new AppNetworkDetailSheet(model, networkSnapshot(model.apps().first()), window);
             // The request has to come before the lookup, which finds the message box by object
             // name among the sheet's children and gives null if there is none.
             sheet->requestRestart();
             return OpenSheet {sheet->findChild<QMessageBox*>(QStringLiteral("restartConfirmation")), sheet};
         }},
        {"self-uninstall-confirmation",
         [](AppModel& model, QWidget* window, const QString&) {
             auto* settings = new SettingsView({model.language(), false, {}, QStringLiteral("1.0")}, {}, window);
             // A child widget that was not hidden explicitly would appear when its parent window
             // is shown. Hiding it leaves the confirmation alone over the window.
             settings->hide();
             settings->presentUninstallConfirmation();
             return OpenSheet {settings->confirmation(), settings};
         }},
    };
}

// The widget must not be null. Without a scroll area above it, nothing happens.
void scrollIntoView(QWidget* widget)
{
    // Goes from the innermost area outwards, so an outer area is scrolled by the position the
    // widget has after the inner ones have moved it.
    for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget())
        if (auto* page = qobject_cast<QScrollArea*>(up))
            page->ensureWidgetVisible(widget, 0, 0);
}

} // namespace sorvane::test
