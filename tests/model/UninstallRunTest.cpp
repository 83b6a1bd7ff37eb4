/*
 * Runs uninstalls for real inside an isolated home: each test builds bundles and Library files,
 * awaits the move to the Trash, and compares the disk, the Trash, the journal, the stored report
 * and the one message shown to the user. Plans come from a scan that includes launch items, or are
 * written by hand where exact names and sizes matter. While items move, a journal on disk records
 * progress; it is gone before the rescans begin. Replaced movers and service settings apply
 * through scoped objects, which have to live until the awaited run has ended.
 */
#include "ModelFixtures.h"

#include "core/SorvaneError.h"
#include "platform/FileNames.h"
#include "platform/Locations.h"
#include "platform/PropertyList.h"
#include "platform/Trash.h"
#include "removal/LaunchAgentController.h"
#include "removal/ProcessController.h"
#include "removal/ReportStore.h"
#include "removal/TrashExecutor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane::test {
namespace {

using Kind = CleanupCandidate::Kind;

class UninstallRunTest : public ModelTest {
protected:
    QString userApps() { return env().makeDir(QStringLiteral("home/Applications")); }
    // Removing a bundle from here needs the user's approval, which StopRulesChangeNothing depends
    // on. Bundles under the home folder are moved without it.
    QString systemApps() { return env().makeDir(QStringLiteral("system/Applications")); }
    // Returns the path of the file, while a cleanup item usually names the folder around it, so
    // callers often take the parent with QFileInfo::path().
    QString homeFile(const QString& relative, const QByteArray& bytes = QByteArray(5000, 'x'))
    {
        return env().writeFile(env().home() + QLatin1Char('/') + relative, bytes);
    }
    // Returns a copy, so the record stays valid when a rescan replaces the model's list. An empty
    // result also serves as proof that an application has left the inventory.
    static std::optional<AppInfo> find(const AppModel& model, const QString& name)
    {
        for (const AppInfo& app : model.apps()) {
            if (app.name == name)
                return app;
        }
        return std::nullopt;
    }
    // Takes the first item of the kind. When there is none the failure is recorded without
    // stopping the test, because ASSERT cannot be used in a function that returns a value; the
    // caller then gets an empty candidate.
    static CleanupCandidate planItem(const AppInfo& app, Kind kind)
    {
        for (const CleanupCandidate& item : app.cleanupCandidates) {
            if (item.kind == kind)
                return item;
        }
        ADD_FAILURE() << "no plan item of kind " << rawValue(kind).toStdString();
        return {};
    }
};

// Disabling a startup item whose service the service manager would not stop:
// the definition still goes to the Trash, and the outcome is a warning naming
// the failed stop, never a plain "Done".
TEST_F(UninstallRunTest, AStartupItemThatCouldNotBeStoppedIsReportedAsAWarning)
{
    const QString bundle = makeBundle(userApps(), QStringLiteral("Quillpad"), QStringLiteral("com.example.quillpad"));
    env().makeDir(QStringLiteral("home/Library/LaunchAgents"));
    // The definition belongs to Quillpad because its program is the bundle's executable. Without
    // that link the scan would have less to place the item in this application's plan by.
    ASSERT_TRUE(platform::PropertyList::writeFile(
        env().home() + QStringLiteral("/Library/LaunchAgents/com.example.quillpad.helper.plist"),
        QVariantMap {{QStringLiteral("Label"), QStringLiteral("com.example.quillpad.helper")},
                     {QStringLiteral("Program"), executableOf(bundle, QStringLiteral("Quillpad"))}},
        platform::PropertyList::Format::Xml));
    // The unit file carries the label as its name, so the definition going to the Trash has a
    // matching service to stop.
    env().writeFile(env().configHome() + QStringLiteral("/systemd/user/com.example.quillpad.helper.service"),
                    "[Service]\nExecStart=/bin/true\n");
    // This script answers every call with an error text and exit status 5, so no request to stop
    // the service can succeed.
    const QString refusing = env().writeFile(env().tempDir() + QStringLiteral("/systemctl"),
                                             "#!/bin/sh\necho 'Failed to stop unit' >&2\nexit 5\n");
    // A written file is not executable by itself, and without this bit the script could not be
    // started at all.
    QFile::setPermissions(refusing, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    LaunchAgentController::detail::ScopedSettings systemctl({refusing, 10000});

    auto model = makeModel();
    // The second argument makes the scan read launch items. Without it the plan would hold no
    // launchAgent item and planItem would fail.
    ASSERT_TRUE(await(model->scan(true, true)));
    const std::optional<AppInfo> app = find(*model, QStringLiteral("Quillpad"));
    ASSERT_TRUE(app.has_value());
    ASSERT_TRUE(await(model->moveCleanupCandidatesToTrash(*app, {planItem(*app, Kind::launchAgent)})));

    EXPECT_EQ(model->actionResultKind(), ActionResultKind::warning);
    const QString message = model->actionMessage().value_or(QString());
    // Only the start is compared, since the rest is the reason given for the failed stop. The
    // moved item and the failed stop name the same helper: one startup item gives both a success
    // and a failure.
    EXPECT_TRUE(message.startsWith(QStringLiteral("Moved to Trash: com.example.quillpad.helper.\nFailed: Stop com.example.quillpad.helper: ")))
        << message.toStdString();
    EXPECT_TRUE(trashedNames().contains(QStringLiteral("com.example.quillpad.helper.plist")));
    ASSERT_FALSE(model->reports().isEmpty());
    // The stored report counts the failed stop too, so the history agrees with the warning.
    EXPECT_EQ(model->reports().first().failedItems.size(), 1);
}

// A startup item whose definition went to the Trash and whose unit the service
// manager reports stopped and disabled is done, even when a run of it failed;
// only a unit really left running or enabled is a warning, which names what is left.
TEST_F(UninstallRunTest, AStartupItemIsAWarningOnlyWhenItsUnitIsReallyLeftRunningOrEnabled)
{
    // Where no user manager runs: unit files change (LINK is the unit's
    // default.target.wants link), units cannot be reached.
    const QByteArray offline = "case \"$2\" in\n"
                               "disable) rm -f \"$LINK\"; exit 0;;\n"
                               "is-enabled) if [ -e \"$LINK\" ]; then echo enabled; exit 0; fi; echo disabled; exit 1;;\n"
                               "*) echo 'Failed to connect to bus: No medium found' >&2; exit 1;;\nesac\n";
    // A case is a script that plays the service manager together with the outcome it must lead to.
    // An empty "left" means that no failure line is expected.
    struct Case {
        const char* name;
        QByteArray script;
        bool managerRuns;
        ActionResultKind kind;
        QString left; // the failure line, if any
    };
    // The scripts branch on "$2", the verb of the call. Offline, "disable" deletes the link, so
    // the following "is-enabled" prints "disabled" and the item counts as done although other
    // calls fail. In the second case "disable" fails and "is-enabled" still prints "enabled". In
    // the third "stop" fails and "show" still prints "active". Only these last two leave something
    // behind.
    const Case cases[] = {
        {"stopped and disabled", offline, false, ActionResultKind::success, {}},
        {"left enabled", "case \"$2\" in\ndisable) exit 1;;\nis-enabled) echo enabled;;\nesac\nexit 0\n", true,
         ActionResultKind::warning,
         QStringLiteral("Stop com.example.quillpad.helper: the service manager could not disable it; it may start again at "
                        "your next login")},
        {"left running", "case \"$2\" in\nstop) exit 1;;\nshow) echo active;;\nesac\nexit 0\n", true,
         ActionResultKind::warning,
         QStringLiteral("Stop com.example.quillpad.helper: the service manager could not stop it; it may keep running "
                        "until you log out")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has an environment of its own, so a definition trashed in one case cannot
        // satisfy the Trash check of the next.
        IsolatedEnvironment run;
        const QString bundle = makeBundle(run.makeDir(QStringLiteral("home/Applications")), QStringLiteral("Quillpad"),
                                          QStringLiteral("com.example.quillpad"));
        const QString agents = run.makeDir(QStringLiteral("home/Library/LaunchAgents"));
        ASSERT_TRUE(platform::PropertyList::writeFile(
            agents + QStringLiteral("/com.example.quillpad.helper.plist"),
            QVariantMap {{QStringLiteral("Label"), QStringLiteral("com.example.quillpad.helper")},
                         {QStringLiteral("Program"), executableOf(bundle, QStringLiteral("Quillpad"))}},
            platform::PropertyList::Format::Xml));
        const QString runUnits = run.configHome() + QStringLiteral("/systemd/user");
        // For a unit with WantedBy=default.target, being enabled means having this link, so its
        // presence on disk is the enabled state that the offline script reports.
        const QString runLink = runUnits + QStringLiteral("/default.target.wants/com.example.quillpad.helper.service");
        run.writeFile(runUnits + QStringLiteral("/com.example.quillpad.helper.service"),
                      "[Service]\nExecStart=/bin/true\n[Install]\nWantedBy=default.target\n");
        // An empty file is enough here, because the script only asks with "-e" whether the path
        // exists.
        run.writeFile(runLink, {});
        // This entry in the runtime folder marks a user manager as running. The offline case goes
        // without it, so there the result has to rest on the unit files.
        if (c.managerRuns)
            run.writeFile(run.runtimeDir() + QStringLiteral("/systemd/private"), {});
        // LINK is set ahead of the case's own script, which reads it. The single quotes keep the
        // path in one piece if it contains spaces.
        const QString standIn = run.writeFile(run.tempDir() + QStringLiteral("/systemctl"),
                                              "#!/bin/sh\nLINK='" + runLink.toUtf8() + "'\n" + c.script);
        QFile::setPermissions(standIn, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        LaunchAgentController::detail::ScopedSettings systemctl({standIn, 10000});

        auto model = makeModel();
        ASSERT_TRUE(await(model->scan(true, true)));
        const std::optional<AppInfo> app = find(*model, QStringLiteral("Quillpad"));
        ASSERT_TRUE(app.has_value());
        ASSERT_TRUE(await(model->moveCleanupCandidatesToTrash(*app, {planItem(*app, Kind::launchAgent)})));

        EXPECT_EQ(model->actionResultKind(), c.kind);
        const QString message = model->actionMessage().value_or(QString());
        // The definition goes to the Trash in every case, so the message starts the same way
        // whether or not the service could be stopped.
        EXPECT_TRUE(message.startsWith(QStringLiteral("Moved to Trash: com.example.quillpad.helper.")))
            << message.toStdString();
        // Checks both directions: a failure line appears when something is left and is absent when
        // nothing is, so a failed call with a good end state does not raise a false warning.
        EXPECT_EQ(message.contains(QStringLiteral("Failed:")), !c.left.isEmpty()) << message.toStdString();
        if (!c.left.isEmpty())
            EXPECT_TRUE(message.contains(QStringLiteral("Failed: ") + c.left)) << message.toStdString();
        EXPECT_TRUE(trashedNames().contains(QStringLiteral("com.example.quillpad.helper.plist")));
        ASSERT_FALSE(model->reports().isEmpty());
        EXPECT_EQ(model->reports().first().failedItems.size(), c.left.isEmpty() ? 0 : 1);
        // Only the offline script removes the link; the other two never touch it. The conversion
        // to std::string compares the text, where two char pointers would compare addresses.
        if (std::string(c.name) == "stopped and disabled")
            EXPECT_FALSE(QFileInfo::exists(runLink));
    }
}

// The whole road: rescan with the sensitive folders, plan, journal, moves,
// report, rescans, recheck and the one result, in both interface languages.
TEST_F(UninstallRunTest, MovesTheApplicationWithItsLibraryFilesAndReportsOnce)
{
    // The final message and the first progress line are given per language, because both are built
    // from translated text.
    struct Case {
        QString language;
        QString message;
        QString firstMovingStatus;
    };
    // The expected order is the order of the moves: the startup item first and the bundle last.
    // Preferences is in the plan but not chosen, so it is named as kept, and it is also the one
    // matching item the check finds afterwards.
    const Case cases[] = {
        {QStringLiteral("English"),
         QStringLiteral("Moved to Trash: com.example.quillpad.helper, Bundle cache, Bundle Application Support, "
                        "Quillpad.app.\nNot selected, kept: Preferences.\nPost-uninstall check: 1 matching item "
                        "remains for review."),
         QStringLiteral("Moving com.example.quillpad.helper to Trash")},
        {QStringLiteral("简体中文"),
         QStringLiteral("已移到回收站：com.example.quillpad.helper、Bundle cache、Bundle Application Support、"
                        "Quillpad.app。\n未选，已保留：Preferences。\n卸载后复查：仍有 1 项匹配内容需要查看，不会自动删除。"),
         QStringLiteral("正在将 com.example.quillpad.helper 移到回收站")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language.toStdString());
        // The first run empties this home, so the second language needs a complete set of files of
        // its own.
        IsolatedEnvironment runEnvironment;
        const QString apps = runEnvironment.makeDir(QStringLiteral("home/Applications"));
        const QString home = runEnvironment.home();
        const QString bundle = makeBundle(apps, QStringLiteral("Quillpad"), QStringLiteral("com.example.quillpad"));
        runEnvironment.writeFile(home + QStringLiteral("/Library/Caches/com.example.quillpad/cache.db"),
                                 QByteArray(8000, 'c'));
        runEnvironment.writeFile(home + QStringLiteral("/Library/Application Support/com.example.quillpad/notes.txt"),
                                 QByteArray(3000, 'n'));
        // Left out of the choice below, so that there is something for the kept line and the later
        // check to name.
        runEnvironment.writeFile(home + QStringLiteral("/Library/Preferences/com.example.quillpad.plist"), "prefs");
        runEnvironment.makeDir(QStringLiteral("home/Library/LaunchAgents"));
        ASSERT_TRUE(platform::PropertyList::writeFile(
            home + QStringLiteral("/Library/LaunchAgents/com.example.quillpad.helper.plist"),
            QVariantMap {{QStringLiteral("Label"), QStringLiteral("com.example.quillpad.helper")},
                         {QStringLiteral("Program"), executableOf(bundle, QStringLiteral("Quillpad"))}},
            platform::PropertyList::Format::Xml));

        auto model = makeModel();
        model->setLanguage(c.language);
        ASSERT_TRUE(await(model->scan(true, true)));
        const std::optional<AppInfo> app = find(*model, QStringLiteral("Quillpad"));
        ASSERT_TRUE(app.has_value());
        // The bundle is listed first on purpose. The first progress line expected above names the
        // helper, so the run has to order the items itself instead of following the caller.
        const QList<CleanupCandidate> chosen {planItem(*app, Kind::appBundle), planItem(*app, Kind::cache),
                                              planItem(*app, Kind::applicationSupport),
                                              planItem(*app, Kind::launchAgent)};

        // What the journal on disk held each time an item's turn came.
        QList<std::pair<QString, QJsonObject>> journalAtEachItem;
        QObject::connect(model.get(), &AppModel::cleanupStatusTextChanged, model.get(), [&] {
            const auto status = model->cleanupStatusText();
            const auto journal = journalOnDisk();
            // Drops the preparing line in both languages and the final change that clears the
            // text, which leaves one entry per item.
            if (status && journal && !status->startsWith(QStringLiteral("Prep"))
                && !status->startsWith(QStringLiteral("正在准备")))
                journalAtEachItem.append({*status, *journal});
        });

        ASSERT_TRUE(await(model->moveCleanupCandidatesToTrash(*app, chosen)));

        // A hard assertion, since the loop below indexes four entries and would read past the end
        // of a shorter list.
        ASSERT_EQ(journalAtEachItem.size(), 4);
        EXPECT_EQ(journalAtEachItem.first().first, c.firstMovingStatus);
        for (int i = 0; i < 4; ++i) {
            const QJsonObject& journal = journalAtEachItem[i].second;
            EXPECT_EQ(journal.value(QStringLiteral("appName")).toString(), QStringLiteral("Quillpad"));
            EXPECT_EQ(journal.value(QStringLiteral("itemCount")).toInt(), 4);
            // At the turn of item i the journal already lists the i items before it: none at the
            // first turn, three at the fourth. So each move is written down before the next one
            // starts, and an interrupted run can tell what was moved.
            EXPECT_EQ(journal.value(QStringLiteral("movedItems")).toArray().size(), i) << "item " << i;
        }
        EXPECT_FALSE(QFile::exists(journalPath())) << "the journal is finished at the end";

        EXPECT_EQ(model->actionMessage(), c.message);
        EXPECT_EQ(model->actionResultKind(), ActionResultKind::success);
        EXPECT_TRUE(model->showActionAlert());
        // The check is set because the bundle was part of the run.
        // FailingItemsAreListedAndTheNextIsStillTried covers a run without the bundle, which gets
        // none.
        ASSERT_TRUE(model->postUninstallCheck().has_value());
        EXPECT_EQ(model->postUninstallCheck()->candidates().size(), 1);
        ASSERT_TRUE(model->actionAppRecovery().has_value());
        // Recovery needs the bundle in the Trash, where it can be shown to the user.
        EXPECT_TRUE(model->actionAppRecovery()->canReveal());
        EXPECT_FALSE(model->cleanupInProgress());
        EXPECT_FALSE(model->cleanupStatusText().has_value());

        EXPECT_FALSE(QFileInfo::exists(bundle));
        EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/Library/Caches/com.example.quillpad")));
        EXPECT_TRUE(QFileInfo::exists(home + QStringLiteral("/Library/Preferences/com.example.quillpad.plist")));
        const QStringList trashed = trashedNames();
        EXPECT_TRUE(trashed.contains(QStringLiteral("Quillpad.app")));
        EXPECT_TRUE(trashed.contains(QStringLiteral("com.example.quillpad.helper.plist")));
        // Four entries for four chosen items: the bundle, the startup definition, and the cache
        // and support folders, each moved whole and not file by file.
        EXPECT_EQ(trashed.size(), 4);

        ASSERT_FALSE(model->reports().isEmpty());
        const CleanupReport report = model->reports().first();
        EXPECT_EQ(report.appName, QStringLiteral("Quillpad"));
        EXPECT_EQ(report.movedItems.size(), 4);
        EXPECT_TRUE(report.failedItems.isEmpty());
        // The recovered size is the sum of the sizes in the plan, so report and plan show the user
        // the same total.
        qint64 expectedBytes = 0;
        for (const CleanupCandidate& item : chosen)
            expectedBytes += item.sizeBytes;
        EXPECT_EQ(report.recoveredBytes, expectedBytes);
        // Reads the history back from storage, so a report held only in memory would not pass.
        EXPECT_EQ(ReportStore::load().first().id, report.id);

        // The inventory was rescanned: the application is gone from it.
        EXPECT_FALSE(find(*model, QStringLiteral("Quillpad")).has_value());
    }
}

// A bundle whose folder name is not UTF-8 is read by its bytes: its identifier
// is found, its plan holds its Library files and logs, they move, and the
// post-uninstall check names what was left.
TEST_F(UninstallRunTest, ABundleWhoseNameIsNotUtf8IsUninstalledWithItsLeftovers)
{
    // Made under a valid name first, because the helper takes a QString; the byte that is not
    // UTF-8 comes in through the rename.
    const QString made = makeBundle(userApps(), QStringLiteral("BadApp"), QStringLiteral("com.example.bad"));
    // The literal is split after \xFF because a hex escape takes every hex digit that follows, so
    // the "A" of "App" would otherwise become part of it.
    const QByteArray raw = QFile::encodeName(userApps()) + "/Bad\xFF" "App.app";
    ASSERT_EQ(::rename(QFile::encodeName(made).constData(), raw.constData()), 0);
    // The decoded form is what the model uses as a path, and it has to turn back into the same
    // bytes when the bundle is moved.
    const QString bundle = platform::FileNames::decode(raw);
    const QString cache = homeFile(QStringLiteral("Library/Caches/com.example.bad/cache.db"));
    const QString preferences = homeFile(QStringLiteral("Library/Preferences/com.example.bad.plist"));
    // This folder and the helper log are matched by the name BadApp, the other files by the
    // identifier. Both must be known although the folder name cannot be read as text.
    const QString support = homeFile(QStringLiteral("Library/Application Support/BadApp/notes.txt"));
    const QString logByIdentifier = homeFile(QStringLiteral("Library/Logs/com.example.bad.log"));
    const QString logByName = homeFile(QStringLiteral("Library/Logs/BadApp-helper.log"));

    auto model = makeModel();
    ASSERT_TRUE(await(model->scan(true, true)));
    const std::optional<AppInfo> app = find(*model, QStringLiteral("BadApp"));
    ASSERT_TRUE(app.has_value());
    EXPECT_EQ(app->bundleIdentifier, QStringLiteral("com.example.bad"));
    EXPECT_EQ(app->path, bundle);
    // Cache and support are planned as folders, so their parent paths are looked up here and not
    // the files written above.
    QStringList planned;
    for (const CleanupCandidate& item : app->cleanupCandidates)
        planned << item.path;
    for (const QString& path : {bundle, QFileInfo(cache).path(), preferences, QFileInfo(support).path(), logByIdentifier, logByName})
        EXPECT_TRUE(planned.contains(path)) << platform::FileNames::shown(path).toStdString();

    // Everything but the preferences, which the check must then name.
    QList<CleanupCandidate> chosen;
    for (const CleanupCandidate& item : app->cleanupCandidates) {
        if (item.path != preferences)
            chosen << item;
    }
    ASSERT_TRUE(await(model->moveCleanupCandidatesToTrash(*app, chosen)));
    EXPECT_EQ(model->actionResultKind(), ActionResultKind::success) << model->actionMessage().value_or(QString()).toStdString();
    // Asked with the raw bytes through lstat, so the answer does not depend on how a QString would
    // be encoded. A result other than 0 means that nothing has that name any more.
    struct stat st {};
    EXPECT_NE(::lstat(raw.constData(), &st), 0) << "the bundle moved";
    for (const QString& path : {QFileInfo(cache).path(), QFileInfo(support).path(), logByIdentifier, logByName})
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_TRUE(QFileInfo::exists(preferences));
    // The bundle has to arrive in the Trash under the same bytes, with \xFF kept and not replaced.
    EXPECT_EQ(::lstat((QFile::encodeName(platform::Trash::homeTrashDirectory()) + "/files/Bad\xFF" "App.app").constData(), &st), 0);
    ASSERT_TRUE(model->postUninstallCheck().has_value());
    QStringList remaining;
    for (const CleanupCandidate& item : model->postUninstallCheck()->candidates())
        remaining << item.path;
    // Compares the whole list, so a second leftover or one of the moved items would fail here as
    // well.
    EXPECT_EQ(remaining, QStringList {preferences});
    EXPECT_TRUE(model->actionMessage()->contains(QStringLiteral("1 matching item remains")))
        << model->actionMessage()->toStdString();
}

// Under a home whose name is not UTF-8 the applications in its Applications
// folder are listed, and an uninstall, whose journal and history the data
// folder under that home cannot hold exactly, says so and moves nothing: no
// Trash and no folder of a replaced name appear.
TEST_F(UninstallRunTest, UnderAHomeWhoseNameIsNotUtf8NothingMovesWithoutItsRecord)
{
    // Taken before the new home is made. Its name is added at the end, so the final comparison
    // allows exactly that one extra entry.
    QList<QByteArray> expectedNames = env().rootNames();
    const QString home = env().moveHomeTo("h\xFFome");
    // From here on the paths are built as bytes for the system calls, so that they name this very
    // folder.
    const QByteArray rawHome = platform::FileNames::encode(home);
    ASSERT_EQ(::mkdir((rawHome + "/Applications").constData(), 0755), 0);
    // Made where Qt can write, then renamed in by its bytes.
    const QString made = makeBundle(env().tempDir(), QStringLiteral("Quillpad"), QStringLiteral("com.example.quillpad"));
    ASSERT_EQ(::rename(QFile::encodeName(made).constData(), (rawHome + "/Applications/Quillpad.app").constData()), 0);
    struct stat st {};

    auto model = makeModel();
    ASSERT_TRUE(await(model->scan(true, true)));
    const std::optional<AppInfo> app = find(*model, QStringLiteral("Quillpad"));
    ASSERT_TRUE(app.has_value());
    // The listed path must encode back to the exact bytes on disk; a replacement character in the
    // name would point to a different folder.
    EXPECT_EQ(platform::FileNames::encode(app->path), rawHome + "/Applications/Quillpad.app");

    ASSERT_TRUE(await(model->moveCleanupCandidatesToTrash(*app, {planItem(*app, Kind::appBundle)})));
    // The run is refused before the first move, because a cleanup whose journal and history cannot
    // be written would leave no record to restore from.
    EXPECT_EQ(model->actionResultKind(), ActionResultKind::failure);
    EXPECT_EQ(model->actionMessage(),
              QStringLiteral("Nothing was moved to Trash. Sorvane records every cleanup in “")
                  + platform::FileNames::shown(home) + QStringLiteral("/.local/share/Sorvane”, and that folder's name "
                                                                      "is not valid UTF-8, so the record could not be "
                                                                      "written there exactly."));
    EXPECT_EQ(::lstat((rawHome + "/Applications/Quillpad.app").constData(), &st), 0) << "the bundle stays";
    // Neither the Trash nor the data folder may have been made on the way: the refusal comes
    // before any folder is created.
    EXPECT_NE(::lstat((rawHome + "/.local/share/Trash").constData(), &st), 0);
    EXPECT_NE(::lstat((rawHome + "/.local/share/Sorvane").constData(), &st), 0);
    expectedNames.append("h\xFFome");
    // The added name breaks the order, and the two lists are compared entry by entry.
    std::sort(expectedNames.begin(), expectedNames.end());
    EXPECT_EQ(env().rootNames(), expectedNames) << "nothing new beside the home";
}

// These runs end before the first move with a message only: no journal, no report, no rescan.
// FailedQuitIsReportedAndNothingMoves shows the contrast, where an attempted quit that fails is
// stored as a report.
TEST_F(UninstallRunTest, StopRulesChangeNothing)
{
    OwnedProcesses processes;
    const QString runningBundle = makeBundle(systemApps(), QStringLiteral("Lumen"), QStringLiteral("com.example.lumen"));
    processes.start(executableOf(runningBundle, QStringLiteral("Lumen")), {QStringLiteral("60")});
    const QString idleBundle = makeBundle(systemApps(), QStringLiteral("Ferrite"), QStringLiteral("com.example.ferrite"));
    // A link in the system folder needs an approval of its own, so bundle and link together would
    // ask the user twice.
    const QString link = systemApps() + QStringLiteral("/Ferrite Link.app");
    ASSERT_TRUE(QFile::link(idleBundle, link));
    const QString cache = homeFile(QStringLiteral("Library/Caches/com.example.ferrite/c"));

    // Not marked as running by hand, unlike the record in
    // RunningApplicationIsQuitBeforeItsBundleMoves, so the run has to look at the live processes.
    const AppInfo running = appRecord(QStringLiteral("Lumen"), QStringLiteral("com.example.lumen"), runningBundle);
    const AppInfo idle = appRecord(QStringLiteral("Ferrite"), QStringLiteral("com.example.ferrite"), idleBundle);
    // The process may take a moment to show up. Without this wait the last case could find Lumen
    // idle and carry on to the move.
    ASSERT_TRUE(waitUntil([&] { return ProcessController::isAppRunning(running); }));

    // With two approvals the whole run is refused, the cache included, although it could move
    // without one. A running application with an approval item is not quit for the user, who is
    // asked to close it. An item outside the permitted places is dropped, which leaves the same
    // empty choice as passing none.
    const struct {
        const char* name;
        AppInfo app;
        QList<CleanupCandidate> candidates;
        QString message;
        QString chineseMessage;
        ActionResultKind kind;
    } cases[] = {
        {"nothing passed", idle, {}, QStringLiteral("No selected items can be safely moved to Trash."),
         QStringLiteral("没有可安全移到回收站的已选项目。"), ActionResultKind::failure},
        {"nothing allowed",
         idle,
         {candidate(Kind::cache, QStringLiteral("Outside"), env().root() + QStringLiteral("/elsewhere"))},
         QStringLiteral("No selected items can be safely moved to Trash."),
         QStringLiteral("没有可安全移到回收站的已选项目。"),
         ActionResultKind::failure},
        {"two approvals",
         idle,
         {candidate(Kind::appBundle, QStringLiteral("Ferrite"), idleBundle),
          candidate(Kind::appLink, QStringLiteral("Ferrite Link"), link),
          candidate(Kind::cache, QStringLiteral("Bundle cache"), QFileInfo(cache).path())},
         QStringLiteral("Remove the app and its link separately to avoid multiple authorization prompts."),
         QStringLiteral("请分两次移除 App 和应用链接，以免重复授权。"),
         ActionResultKind::info},
        {"running with an approval item",
         running,
         {candidate(Kind::appBundle, QStringLiteral("Lumen"), runningBundle)},
         QStringLiteral("Save your work, quit Lumen, and try again. No files were moved or startup items disabled."),
         QStringLiteral("请先保存工作并手动退出 Lumen，然后重试。未移动文件，也未停用启动项。"),
         ActionResultKind::info},
    };
    for (const auto& c : cases) {
        // The same files serve all eight runs, which works only because no run changes anything.
        for (const bool chinese : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (chinese ? " (Chinese)" : ""));
            auto model = makeModel();
            model->setLanguage(chinese ? QStringLiteral("简体中文") : QStringLiteral("English"));
            ASSERT_TRUE(await(model->moveCleanupCandidatesToTrash(c.app, c.candidates)));
            EXPECT_EQ(model->actionMessage(), chinese ? c.chineseMessage : c.message);
            EXPECT_EQ(model->actionResultKind(), c.kind);
            EXPECT_FALSE(model->postUninstallCheck().has_value());
            // A journal left here would make the next launch report an interrupted cleanup that
            // never began.
            EXPECT_FALSE(QFile::exists(journalPath()));
            EXPECT_TRUE(model->reports().isEmpty());
            EXPECT_FALSE(model->cleanupInProgress());
            EXPECT_FALSE(model->hasCompletedInitialScan()) << "no rescan after a stop";
        }
    }
    // Checked once after all the runs, so a move made by any one of them would show.
    EXPECT_TRUE(QFileInfo::exists(idleBundle));
    EXPECT_TRUE(QFileInfo::exists(runningBundle));
    EXPECT_TRUE(QFileInfo::exists(cache));
    EXPECT_TRUE(trashedNames().isEmpty());
}

// A second call while a run is active returns a finished future and sets no message, since its
// text would take the place of the active run's result. The same holds for applications and for
// leftovers.
TEST_F(UninstallRunTest, CallDuringARunIsSilent)
{
    auto model = makeModel();
    // Sets the state of an active run directly, so the test needs no real run to overlap with.
    model->setCleanupInProgress(true);
    const QString cache = homeFile(QStringLiteral("Library/Caches/com.example.x/c"));
    const AppInfo app = appRecord(QStringLiteral("X"), QStringLiteral("com.example.x"),
                                  userApps() + QStringLiteral("/X.app"));
    const QFuture<void> run =
        model->moveCleanupCandidatesToTrash(app, {candidate(Kind::cache, QStringLiteral("c"), QFileInfo(cache).path())});
    EXPECT_TRUE(run.isFinished());
    EXPECT_FALSE(model->actionMessage().has_value());
    EXPECT_TRUE(QFileInfo::exists(cache));
    const QFuture<void> leftovers = model->moveLeftoverCandidatesToTrash(
        LeftoverGroup {"x", "X", "x", {}}, {candidate(Kind::cache, QStringLiteral("c"), QFileInfo(cache).path())});
    EXPECT_TRUE(leftovers.isFinished());
    EXPECT_FALSE(model->actionMessage().has_value());
}

TEST_F(UninstallRunTest, RunningApplicationIsQuitBeforeItsBundleMoves)
{
    OwnedProcesses processes;
    const QString bundle = makeBundle(userApps(), QStringLiteral("Tallow"), QStringLiteral("com.example.tallow"));
    processes.start(executableOf(bundle, QStringLiteral("Tallow")), {QStringLiteral("60")});
    AppInfo app = appRecord(QStringLiteral("Tallow"), QStringLiteral("com.example.tallow"), bundle);
    // The bundle lies in the home folder and needs no approval, so here the run may quit the
    // application itself instead of asking the user.
    app.isRunning = true;
    ASSERT_TRUE(waitUntil([&] { return ProcessController::isAppRunning(app); }));

    auto model = makeModel();
    ASSERT_TRUE(await(model->moveCleanupCandidatesToTrash(
        app, {candidate(Kind::appBundle, QStringLiteral("Tallow"), bundle)})));
    EXPECT_EQ(model->actionResultKind(), ActionResultKind::success);
    // Success alone would not prove the quit, because a bundle can be moved while its process goes
    // on running.
    EXPECT_FALSE(ProcessController::isAppRunning(app));
    EXPECT_FALSE(QFileInfo::exists(bundle));
}

TEST_F(UninstallRunTest, FailedQuitIsReportedAndNothingMoves)
{
    OwnedProcesses processes;
    // A shell that ignores the polite quit request; it says so once its trap is
    // set, so the request cannot come first.
    const QString bundle =
        makeBundle(userApps(), QStringLiteral("Stubborn"), QStringLiteral("com.example.stubborn"), QStringLiteral("/bin/sh"));
    // An empty trap makes the shell ignore SIGTERM, and the endless loop keeps it alive well past
    // the quit request. "ready" is printed only after the trap is in place.
    processes.start(executableOf(bundle, QStringLiteral("Stubborn")),
                    {QStringLiteral("-c"), QStringLiteral("trap '' TERM; echo ready; while :; do sleep 1; done")});
    ASSERT_TRUE(processes.waitForLineFromLast());
    AppInfo app = appRecord(QStringLiteral("Stubborn"), QStringLiteral("com.example.stubborn"), bundle);
    app.isRunning = true;
    ASSERT_TRUE(waitUntil([&] { return ProcessController::isAppRunning(app); }));

    auto model = makeModel();
    ASSERT_TRUE(await(model->moveCleanupCandidatesToTrash(
        app, {candidate(Kind::appBundle, QStringLiteral("Stubborn"), bundle)})));
    EXPECT_EQ(model->actionMessage(),
              QStringLiteral("Sorvane could not quit Stubborn. Nothing was moved. Close the app and try again."));
    EXPECT_EQ(model->actionResultKind(), ActionResultKind::failure);
    // An attempted quit is an action, so it goes into the history even though nothing was moved.
    ASSERT_EQ(model->reports().size(), 1);
    EXPECT_EQ(model->reports().first().failedItems,
              QStringList {QStringLiteral("Quit Stubborn: The app is still running after a normal quit request.")});
    EXPECT_TRUE(model->reports().first().movedItems.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(bundle));
    EXPECT_FALSE(QFile::exists(journalPath()));
    // Nothing on disk changed, so there is no reason for a rescan.
    EXPECT_FALSE(model->hasCompletedInitialScan());
}

// The user's cancellation as the Trash reports it.
std::optional<QString> cancelledMove(const QString&)
{
    // The domain and code are what make this a cancellation, which ends the run. The POSIX error
    // in FailingItemsAreListedAndTheNextIsStillTried counts as the failure of one item, and the
    // run goes on. The return type is there only to fit the mover's signature.
    throw PlatformError(PlatformError::cocoaDomain, 3072, QStringLiteral("cancelled"));
}

TEST_F(UninstallRunTest, CancellationStopsTheLoop)
{
    const QString bundle = makeBundle(userApps(), QStringLiteral("Vellum"), QStringLiteral("com.example.vellum"));
    // The file is written to give the folder some content; the folder is what the candidate names.
    const QString cacheA = QFileInfo(homeFile(QStringLiteral("Library/Caches/com.example.vellum/a"))).path();
    const QString logs = QFileInfo(homeFile(QStringLiteral("Library/Logs/com.example.vellum/l"))).path();
    const QString cancelAt = logs;
    // The first mover cancels at the logs folder and otherwise moves for real, so the case decides
    // by its items whether something moves before the cancellation. The second one cancels
    // whatever it is given.
    TrashExecutor::detail::ScopedMovers movers(
        [cancelAt](const QString& path) -> std::optional<QString> {
            if (path == cancelAt)
                return cancelledMove(path);
            return platform::Trash::moveToTrash(path).trashedPath;
        },
        cancelledMove);

    const AppInfo app = appRecord(QStringLiteral("Vellum"), QStringLiteral("com.example.vellum"), bundle);
    struct Case {
        const char* name;
        QList<CleanupCandidate> candidates;
        QString message;
        ActionResultKind kind;
        int reports;
    };
    // In the first case the logs come up before anything has moved, so the result is plain
    // information and no report is stored. In the second the cache has already moved when the logs
    // cancel the run: that needs a warning and a report, and Vellum, listed first but kept for
    // last, is named as not processed.
    const Case cases[] = {
        {"before any move",
         {candidate(Kind::logs, QStringLiteral("Logs"), logs), candidate(Kind::appBundle, QStringLiteral("Vellum"), bundle)},
         QStringLiteral("Removal was cancelled. No files were moved and no startup items were disabled."),
         ActionResultKind::info,
         0},
        {"after a move",
         {candidate(Kind::appBundle, QStringLiteral("Vellum"), bundle), candidate(Kind::cache, QStringLiteral("Cache"), cacheA),
          candidate(Kind::logs, QStringLiteral("Logs"), logs)},
         QStringLiteral("Moved to Trash: Cache.\nFailed: Removal was cancelled. Remaining items were not processed."
                        "\nNot processed: Vellum."),
         ActionResultKind::warning,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = makeModel();
        ASSERT_TRUE(await(model->moveCleanupCandidatesToTrash(app, c.candidates)));
        EXPECT_EQ(model->actionMessage(), c.message);
        EXPECT_EQ(model->actionResultKind(), c.kind);
        EXPECT_EQ(model->reports().size(), c.reports);
        EXPECT_FALSE(QFile::exists(journalPath()));
        // The bundle stays in both cases because it comes after the logs, where the run stops.
        EXPECT_TRUE(QFileInfo::exists(bundle));
    }
}

TEST_F(UninstallRunTest, FailingItemsAreListedAndTheNextIsStillTried)
{
    const QString bundle = makeBundle(userApps(), QStringLiteral("Pyx"), QStringLiteral("com.example.pyx"));
    // Built from the same error the mover throws, so the expected text follows however the
    // description is worded.
    const QString denied = PlatformError(PlatformError::posixDomain, 13, QStringLiteral("Permission denied")).description();
    // Fails on both cache folders and moves the rest. The moves of Logs and Old logs show that a
    // failure does not end the loop.
    const auto mover = [](const QString& path) -> std::optional<QString> {
        if (path.contains(QStringLiteral("/Caches/")))
            throw PlatformError(PlatformError::posixDomain, 13, QStringLiteral("Permission denied"));
        return platform::Trash::moveToTrash(path).trashedPath;
    };
    TrashExecutor::detail::ScopedMovers movers(mover, mover);
    // Items fall into four groups: moved, failed, in the plan but not passed, and passed but not
    // processed. Stray lies outside the permitted places and is the only one in the last group.
    // Two failures are joined by " | " in English and by a full-width semicolon in Chinese.
    const struct {
        QString language;
        QString message;
    } cases[] = {
        {QStringLiteral("English"),
         QStringLiteral("Moved to Trash: Logs, Old logs.\nFailed: Cache: ") + denied + QStringLiteral(" | Cache 2: ")
             + denied + QStringLiteral("\nNot selected, kept: Pyx, Prefs.\nNot processed: Stray.")},
        {QStringLiteral("简体中文"),
         QStringLiteral("已移到回收站：Logs、Old logs。\n未完成：Cache：") + denied + QStringLiteral("；Cache 2：") + denied
             + QStringLiteral("\n未选，已保留：Pyx、Prefs。\n未处理：Stray。")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language.toStdString());
        // The files are written again for each language, because the first pass has moved the log
        // folders to the Trash.
        const QString cache = QFileInfo(homeFile(QStringLiteral("Library/Caches/com.example.pyx/a"))).path();
        const QString cache2 = QFileInfo(homeFile(QStringLiteral("Library/Caches/com.example.pyx.two/a"))).path();
        const QString logs = QFileInfo(homeFile(QStringLiteral("Library/Logs/com.example.pyx/l"))).path();
        const QString oldLogs = QFileInfo(homeFile(QStringLiteral("Library/Logs/com.example.pyx.old/l"))).path();
        // The record's own plan is what the kept line is worked out from: Cache and Logs are
        // passed to the run, so Pyx and Prefs remain. Cache 2 and Old logs are passed without
        // being in this plan and are still tried.
        const AppInfo app = appRecord(QStringLiteral("Pyx"), QStringLiteral("com.example.pyx"), bundle,
                                      {candidate(Kind::appBundle, QStringLiteral("Pyx"), bundle),
                                       candidate(Kind::cache, QStringLiteral("Cache"), cache),
                                       candidate(Kind::logs, QStringLiteral("Logs"), logs),
                                       candidate(Kind::preferences, QStringLiteral("Prefs"), env().home() + "/p.plist")});
        auto model = makeModel();
        model->setLanguage(c.language);
        ASSERT_TRUE(await(model->moveCleanupCandidatesToTrash(
            app, {candidate(Kind::cache, QStringLiteral("Cache"), cache), candidate(Kind::logs, QStringLiteral("Logs"), logs),
                  candidate(Kind::cache, QStringLiteral("Cache 2"), cache2),
                  candidate(Kind::logs, QStringLiteral("Old logs"), oldLogs),
                  candidate(Kind::cache, QStringLiteral("Stray"), env().root() + QStringLiteral("/not-allowed"))})));
        EXPECT_EQ(model->actionMessage(), c.message);
        EXPECT_EQ(model->actionResultKind(), ActionResultKind::warning);
        EXPECT_FALSE(model->postUninstallCheck().has_value()) << "no recheck without the bundle";
        // Only the two refused moves are failures. Stray was never tried, so it does not count as
        // one.
        EXPECT_EQ(model->reports().first().failedItems.size(), 2);
    }
}

// The items change after the review: each move is checked again just before
// it happens, a vanished item is gone rather than moved, and the run is finished
// before the rescans start.
TEST_F(UninstallRunTest, EachItemIsCheckedAgainAndTheRunIsFinishedBeforeTheRescans)
{
    const struct {
        QString language;
        QString goneLine;
    } cases[] = {
        {QStringLiteral("English"), QStringLiteral("\nGone before the move, not in Trash and not restorable: Cache 2.")},
        {QStringLiteral("简体中文"), QStringLiteral("\n移动前已消失，不在回收站中，无法恢复：Cache 2。")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language.toStdString());
        IsolatedEnvironment runEnvironment;
        const QString bundle = makeBundle(runEnvironment.makeDir(QStringLiteral("home/Applications")), QStringLiteral("Pyx"),
                                          QStringLiteral("com.example.pyx"));
        const QString home = runEnvironment.home();
        const QString logs = QFileInfo(runEnvironment.writeFile(home + QStringLiteral("/Library/Logs/com.example.pyx/l"), "l")).path();
        const QString cache = QFileInfo(runEnvironment.writeFile(home + QStringLiteral("/Library/Caches/com.example.pyx/a"), "a")).path();
        const QString cache2 = QFileInfo(runEnvironment.writeFile(home + QStringLiteral("/Library/Caches/com.example.pyx.two/a"), "a")).path();
        const QString precious = runEnvironment.makeDir(QStringLiteral("home/Documents/precious"));
        // Changes the disk in the middle of the run: when the logs come up, the cache becomes a
        // link to a folder in Documents and Cache 2 disappears. Both were in order when the run
        // was asked for, so only a check right before their own move can notice. EXPECT is used
        // because ASSERT cannot return from a lambda with a result.
        const auto mover = [&](const QString& path) -> std::optional<QString> {
            if (path == logs) {
                EXPECT_TRUE(QDir(cache).removeRecursively());
                EXPECT_EQ(::symlink(QFile::encodeName(precious).constData(), QFile::encodeName(cache).constData()), 0);
                EXPECT_TRUE(QDir(cache2).removeRecursively());
            }
            return platform::Trash::moveToTrash(path).trashedPath;
        };
        // The same mover serves both routes. It holds its variables by reference, so they have to
        // outlive this object.
        TrashExecutor::detail::ScopedMovers movers(mover, mover);
        // The sizes 100, 1, 10 and 1000 give a different sum for every combination, so the
        // recovered total tells exactly which items were counted.
        const QList<CleanupCandidate> plan {candidate(Kind::appBundle, QStringLiteral("Pyx"), bundle, 100),
                                            candidate(Kind::logs, QStringLiteral("Logs"), logs, 1),
                                            candidate(Kind::cache, QStringLiteral("Cache"), cache, 10),
                                            candidate(Kind::cache, QStringLiteral("Cache 2"), cache2, 1000)};
        const AppInfo app = appRecord(QStringLiteral("Pyx"), QStringLiteral("com.example.pyx"), bundle, plan);
        auto model = makeModel();
        model->setLanguage(c.language);
        int rescans = 0;
        // The signal comes at the start and at the end of a scan; the early return leaves only the
        // starts to be counted and checked.
        QObject::connect(model.get(), &AppModel::isScanningChanged, model.get(), [&] {
            if (!model->isScanning())
                return;
            ++rescans;
            EXPECT_FALSE(QFile::exists(journalPath())) << "a kill now must not report the run a second time";
        });
        ASSERT_TRUE(await(model->moveCleanupCandidatesToTrash(app, plan)));

        // Without at least one rescan the journal check in the handler would never have run, and
        // the test would pass without testing it.
        EXPECT_GE(rescans, 1);
        const QString message = *model->actionMessage();
        // The cache is still there under its name but is no longer the folder that was planned, so
        // it is refused with the changed-target error and not moved.
        EXPECT_TRUE(message.contains(TrashExecutor::TrashError::adminMoveTargetChanged().description())) << message.toStdString();
        EXPECT_TRUE(message.contains(c.goneLine)) << message.toStdString();
        // Still a link in its place, so neither the link nor the folder it points to was taken.
        EXPECT_TRUE(QFileInfo(cache).isSymLink()) << "the link that replaced the cache stays";
        const CleanupReport report = model->reports().first();
        EXPECT_EQ(report.movedItems, (QStringList {QStringLiteral("Logs"), QStringLiteral("Pyx")}));
        // Logs with 1 and Pyx with 100 make 101. The refused Cache (10) and the vanished Cache 2
        // (1000) freed nothing through this run and are left out.
        EXPECT_EQ(report.recoveredBytes, 101);
        // The vanished item counts as failed next to the refused one: it is not in the Trash, so
        // listing it as moved would promise a restore that cannot happen.
        EXPECT_EQ(report.failedItems.size(), 2);
        EXPECT_EQ(model->actionResultKind(), ActionResultKind::warning);
    }
}

TEST_F(UninstallRunTest, OwnBundleEndsTheProcessAfterFinishingTheJournal)
{
    const QString bundle = makeBundle(userApps(), QStringLiteral("Sorvane"), QStringLiteral("app.sorvane.Sorvane"));
    // Makes the bundle under test the program's own, which is the condition for ending the process
    // after the move.
    platform::Locations::setMainBundlePathForTesting(bundle);
    auto model = makeModel();
    bool journalGoneAtTermination = false;
    AppModelServices services;
    // Replaces the real exit with a counter. The journal is looked up inside the call, because the
    // order matters: once a real process has ended, nothing could finish the journal any more.
    services.terminateApplication = [&] {
        ++terminations;
        journalGoneAtTermination = !QFile::exists(journalPath());
    };
    model->setServices(services);
    const AppInfo app = appRecord(QStringLiteral("Sorvane"), QStringLiteral("app.sorvane.Sorvane"), bundle);
    ASSERT_TRUE(await(model->moveCleanupCandidatesToTrash(
        app, {candidate(Kind::appBundle, QStringLiteral("Sorvane"), bundle)})));
    EXPECT_EQ(terminations, 1);
    EXPECT_TRUE(journalGoneAtTermination);
    // The program is about to end, so neither an alert nor a rescan would be of use.
    EXPECT_FALSE(model->showActionAlert());
    EXPECT_FALSE(model->hasCompletedInitialScan());
    // Read from storage, since the model's own list would be lost with the process.
    ASSERT_EQ(ReportStore::load().size(), 1);
    EXPECT_EQ(ReportStore::load().first().movedItems, QStringList {QStringLiteral("Sorvane")});

    // Nothing is left for the next launch to call interrupted.
    auto next = makeModel();
    // A second model plays the next launch; a journal still on disk would bring up the alert.
    next->restoreInterruptedCleanupIfNeeded();
    EXPECT_FALSE(next->showActionAlert());
}

TEST_F(UninstallRunTest, NetworkRelatedApplicationGetsTheNetworkRecheck)
{
    const QString bundle = makeBundle(userApps(), QStringLiteral("Veilpath VPN"), QStringLiteral("com.example.vpn"));
    AppInfo app = appRecord(QStringLiteral("Veilpath VPN"), QStringLiteral("com.example.vpn"), bundle);
    // States the precondition: if this record did not count as network related, the recheck would
    // not be asked for and the failures below would be misleading.
    ASSERT_TRUE(app.isNetworkRelated());
    auto model = makeModel();
    QString askedLanguage;
    AppModelServices services;
    // Keeps the language it was called with, since the text it returns goes into the message
    // unchanged and has to match the interface language.
    services.postUninstallNetworkCheck = [&askedLanguage](const QString& language) {
        askedLanguage = language;
        return AppModelServices::NetworkRecheck {QStringLiteral("Network recheck: proxy settings still point to a "
                                                                "local port."),
                                                 SidebarItem::proxyReset};
    };
    model->setServices(services);
    ASSERT_TRUE(await(model->moveCleanupCandidatesToTrash(
        app, {candidate(Kind::appBundle, QStringLiteral("Veilpath VPN"), bundle)})));
    EXPECT_EQ(askedLanguage, QStringLiteral("English"));
    // Bundle only, with no Library files made, so the check finds nothing left. The recheck's text
    // follows as the last line of the same message, which keeps the run at one result.
    EXPECT_EQ(model->actionMessage(),
              QStringLiteral("Moved to Trash: Veilpath VPN.\nPost-uninstall check: no matching leftovers remain.\n"
                             "Network recheck: proxy settings still point to a local port."));
    // The page returned by the recheck is offered as the next step, so the user can go straight
    // from the message to the proxy reset.
    EXPECT_EQ(model->actionSuggestedSidebarItem(), SidebarItem::proxyReset);
}

} // namespace
} // namespace sorvane::test
