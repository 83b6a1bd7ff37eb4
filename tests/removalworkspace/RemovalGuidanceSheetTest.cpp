/*
 * Drives RemovalGuidanceSheet with prepared snapshots and checks the texts, buttons and callbacks
 * that result. In most tests the fixture's open() gives the sheet an inspector that returns a
 * fixed snapshot, shows the sheet and waits for the check to end, so the test reads a settled
 * window. Requests for a review or a network repair collect in `calls`; opened links and revealed
 * paths collect in `opened` and `revealed` through static overrides. The last two tests hold the
 * inspection at a semaphore instead, to look at the sheet during a check and after it was closed.
 */
#include "WidgetText.h"
#include "WorkspaceFixtures.h"

#include "removalworkspace/RemovalGuidanceSheet.h"

#include "platform/FileManager.h"
#include "platform/FileViewer.h"
#include "platform/TaskPool.h"
#include "support/FileManagerBus.h"
#include "support/IsolatedEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSemaphore>
#include <QSet>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

using namespace sorvane;
using Status = RemovalGuidanceSnapshot::AppStatus;
using Vendor = RemovalGuidanceVendor;

namespace {

// What the sheets of a test asked of their presenter. A review keeps the app it was asked for, so
// a test can tell whether the right one was handed over; a network repair carries no data and is
// only counted.
struct Calls {
    QList<AppInfo> reviews;
    int networkRepairs = 0;
};

// Catches what a sheet would send out of the program. Each test gets a new fixture, so the lists
// start empty, but all sheets opened within one test add to the same lists.
class GuidanceSheetTest : public test::IsolatedTest {
protected:
    void SetUp() override
    {
        test::IsolatedTest::SetUp();
        // Both handlers hold `this` and are stored statically. They have to be cleared before the
        // fixture is destroyed, or a later click would call into a fixture that is gone.
        RemovalGuidanceSheet::setLinkOpenerForTesting([this](const QUrl& url) { opened.append(url); });
        platform::FileViewer::setRevealerForTesting([this](const QString& path) { revealed.append(path); });
    }
    void TearDown() override
    {
        RemovalGuidanceSheet::setLinkOpenerForTesting({});
        platform::FileViewer::setRevealerForTesting({});
        test::IsolatedTest::TearDown();
    }

    // Opens the sheet for the app with an inspection that gives `snapshot`, and
    // waits until its result is shown.
    std::unique_ptr<RemovalGuidanceSheet> open(const AppInfo& app, const RemovalGuidanceSnapshot& snapshot,
                                               const QString& language = QStringLiteral("English"))
    {
        // The inspector holds its own copy of the snapshot, because the inspection runs on a pool
        // thread and must not depend on the arguments of this call. The two callbacks write into
        // the fixture, which outlives the sheets held by its tests.
        auto sheet = std::make_unique<RemovalGuidanceSheet>(
            app, language, [this](const AppInfo& reviewed) { calls.reviews.append(reviewed); },
            [this] { ++calls.networkRepairs; }, nullptr, [snapshot](const AppInfo&) { return snapshot; });
        sheet->show();
        // EXPECT rather than ASSERT, since an ASSERT cannot be used in a function that returns a
        // value. After a timeout the test is marked as failed, but the sheet is still returned.
        EXPECT_TRUE(test::waitUntil([&] { return !sheet->isChecking(); }));
        return sheet;
    }

    Calls calls;
    QList<QUrl> opened;
    QStringList revealed;
};

// The path is built from the name, so "ToDesk" gives /Applications/ToDesk.app. Nothing has to
// exist there, as the inspector given to the sheet does not look at the disk.
AppInfo application(const QString& bundleID, const QString& name = QStringLiteral("Tool"))
{
    return test::appRecord(QStringLiteral("/Applications/") + name + QStringLiteral(".app"), bundleID, name);
}

// Puts the values that vary most first and gives the rest defaults. The constructor wants the
// items and leftovers before the vendor and protection, so the order changes in the call below.
RemovalGuidanceSnapshot snapshotOf(Status status, bool running, Vendor vendor = Vendor::none, bool protectedApp = false,
                                   QList<LaunchAgentInfo> items = {}, std::optional<PostUninstallCheck> leftovers = std::nullopt,
                                   bool itself = false)
{
    return RemovalGuidanceSnapshot(status, running, items, leftovers, vendor, protectedApp, itself);
}

// Each row pairs a record and a snapshot with the texts of the first two sections and the one
// action offered. The product text follows the identifier: "COM.Adobe.Reader" reads as Reader,
// while "com.adobe.reader.extra" falls back to the general Adobe advice. The unverified row is
// also Adobe and protected, and neither may show, because nothing is known for certain about what
// is at the path.
TEST_F(GuidanceSheetTest, SectionsFollowTheSnapshotForEveryNextStep)
{
    // A check that found no files. The rows "absent" and "absent with item" both use it, so the
    // one startup item alone changes the instruction from "no need to clean again" to finishing
    // the vendor's uninstaller.
    const PostUninstallCheck nothingLeft(QStringLiteral("Tool"), QDateTime::currentDateTimeUtc(), {});
    const struct Case {
        const char* what;
        AppInfo app;
        RemovalGuidanceSnapshot snapshot;
        // Expected in the first section, what was found; the instruction after it belongs to the
        // second, what to do next.
        const char* explanation;
        const char* instruction;
        const char* action;   // object name of the one action, or ""
    } cases[] = {
        {"running", application("org.example.tool"), snapshotOf(Status::present, true),
         "The app or a matching background process is still running and may interfere with removal.",
         "Save your work, quit normally from the app's menu, and click Check again. If it reopens, check the related background items instead of repeatedly force quitting.",
         ""},
        {"idle", application("org.example.tool"), snapshotOf(Status::present, false),
         "No matching process was detected. The system might still require permission to remove it.",
         "Open the removal review to see what will move to Trash. Unchecked items stay.", "reviewButton"},
        {"idle reader", application("COM.Adobe.Reader"), snapshotOf(Status::present, false, Vendor::adobe),
         "No matching process was detected. The system might still require permission to remove it.",
         "Quit Acrobat Reader first. Adobe recommends moving Reader to Trash, which you can do in the file manager. Follow Adobe's instructions, then check again here.",
         "vendorLink"},
        {"running reader", application("com.adobe.reader"), snapshotOf(Status::present, true, Vendor::adobe),
         "The app or a matching background process is still running and may interfere with removal.",
         "Quit Acrobat Reader first. Adobe recommends moving Reader to Trash, which you can do in the file manager. Follow Adobe's instructions, then check again here.",
         "vendorLink"},
        {"acrobat", application("com.adobe.Acrobat.Pro"), snapshotOf(Status::present, false, Vendor::adobe),
         "No matching process was detected, but dragging the app to Trash may leave vendor-managed components behind.",
         "Quit Acrobat, then follow Adobe's instructions for its Acrobat Uninstaller. Don't manually clear shared Adobe folders.",
         "vendorLink"},
        {"creative cloud", application("com.adobe.acc.AdobeCreativeCloud"), snapshotOf(Status::present, false, Vendor::adobe),
         "No matching process was detected, but dragging the app to Trash may leave vendor-managed components behind.",
         "Uninstall managed apps through Creative Cloud first, then use Adobe's Creative Cloud desktop uninstaller. Don't manually clear shared Adobe folders.",
         "vendorLink"},
        {"other adobe", application("com.adobe.reader.extra"), snapshotOf(Status::present, false, Vendor::adobe),
         "No matching process was detected, but dragging the app to Trash may leave vendor-managed components behind.",
         "Save your work. If Creative Cloud manages this app, uninstall it from the Creative Cloud app list. Otherwise, follow Adobe's instructions for this product. Don't manually clear shared Adobe folders.",
         "vendorLink"},
        {"todesk", application("com.youqu.todesk.mac"), snapshotOf(Status::present, false, Vendor::toDesk),
         "No matching process was detected, but dragging the app to Trash may leave vendor-managed components behind.",
         "Make sure you no longer need the remote connection, then use ToDesk's own uninstaller. Don't uninstall during a session that relies on ToDesk or remove its background services separately.",
         ""},
        {"absent", application("org.example.tool"), snapshotOf(Status::absent, false, Vendor::none, false, {}, nothingLeft),
         "The app is no longer at its original location, and no running process was detected from that location or the matched background items.",
         "If you chose to keep personal settings, there is no need to clean again. If the app reappears, rescan your installed apps.",
         ""},
        {"absent running", application("org.example.tool"), snapshotOf(Status::absent, true, Vendor::none, false, {}, nothingLeft),
         "The app is no longer at its original location, but a related process is still visible. A missing icon doesn't confirm complete removal.",
         "If you used the vendor's uninstaller, finish its instructions. If it asks you to restart, restart when convenient and check again. Don't manually delete protected items.",
         ""},
        {"absent with item", application("org.example.tool"),
         snapshotOf(Status::absent, false, Vendor::none, false, {test::agent("org.example.tool", "/opt/t", false)}, nothingLeft),
         "The app is no longer at its original location, and no running process was detected from that location or the matched background items.",
         "If you used the vendor's uninstaller, finish its instructions. If it asks you to restart, restart when convenient and check again. Don't manually delete protected items.",
         ""},
        {"itself", application("app.sorvane.Sorvane", "Sorvane"), snapshotOf(Status::present, false, Vendor::none, true, {}, std::nullopt, true),
         "This is the copy of Sorvane you're using now. It can't be removed from this guide.",
         "To remove Sorvane, use the uninstall option in Settings.", ""},
        {"protected", application("com.apple.Safari"), snapshotOf(Status::present, true, Vendor::none, true),
         "This is a protected system app. Sorvane won't remove it.",
         "Keep the system app in place. Don't change system protection settings to work around this.", ""},
        {"unverified", application("org.example.tool"), snapshotOf(Status::unverified, false, Vendor::adobe, true),
         "We couldn't verify that the original location still contains the app you selected. Don't remove files yet.",
         "Close this guide, refresh your app list, and confirm the app you selected before retrying.", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto sheet = open(c.app, c.snapshot);
        const QStringList texts = test::visibleTexts(sheet.get());
        // All visible texts are printed on failure, since a changed wording is otherwise hard to
        // tell from a missing section.
        EXPECT_TRUE(texts.contains(QString::fromUtf8(c.explanation))) << texts.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(texts.contains(QString::fromUtf8(c.instruction))) << texts.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(texts.contains(QStringLiteral("1. What we found")));
        EXPECT_TRUE(texts.contains(QStringLiteral("2. What to do next")));
        EXPECT_TRUE(texts.contains(QStringLiteral("3. How to verify removal")));
        const QString action = QString::fromUtf8(c.action);
        // A sheet without an action gives a null button, compared here as an empty name. The
        // ToDesk row is the exception: its button exists even while no uninstaller is on disk and
        // it is hidden, so the name is expected although the table's action is empty.
        EXPECT_EQ(sheet->nextActionButton() ? sheet->nextActionButton()->objectName() : QString(),
                  action == QLatin1String("") && c.snapshot.vendor() == Vendor::toDesk && c.snapshot.status() == Status::present
                      ? QStringLiteral("toDeskButton")
                      : action);
        // Checking again stays possible in every state, also where no other action is offered.
        EXPECT_TRUE(sheet->checkAgainButton()->isEnabled());
    }
}

// The language is passed by the name it has in itself, such as "Español". Anything but "简体中文" must
// give the English texts, not a mixture or an empty label.
TEST_F(GuidanceSheetTest, ChineseOnlyForSimplifiedChineseEveryOtherLanguageReadsEnglish)
{
    const AppInfo app = application("org.example.tool");
    const RemovalGuidanceSnapshot snapshot = snapshotOf(Status::present, false);
    const struct {
        const char* language;
        const char* title;
        const char* instruction;
        const char* button;
    } cases[] = {
        {"简体中文", "这个 App 删不掉？", "打开卸载审查，看清会移到回收站的项目。未勾选的内容会保留。", "打开卸载审查"},
        {"English", "Can't remove this app?", "Open the removal review to see what will move to Trash. Unchecked items stay.", "Review what can be removed"},
        {"Español", "Can't remove this app?", "Open the removal review to see what will move to Trash. Unchecked items stay.", "Review what can be removed"},
        {"日本語", "Can't remove this app?", "Open the removal review to see what will move to Trash. Unchecked items stay.", "Review what can be removed"},
        {"Français", "Can't remove this app?", "Open the removal review to see what will move to Trash. Unchecked items stay.", "Review what can be removed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        const auto sheet = open(app, snapshot, QString::fromUtf8(c.language));
        const QStringList texts = test::visibleTexts(sheet.get());
        EXPECT_TRUE(texts.contains(QString::fromUtf8(c.title)));
        EXPECT_TRUE(texts.contains(QString::fromUtf8(c.instruction)));
        EXPECT_EQ(sheet->nextActionButton()->text(), QString::fromUtf8(c.button));
    }
    // Two system-level items, to show that the number is put into the Chinese sentence as well.
    const auto chinese = open(app, snapshotOf(Status::present, false, Vendor::none, false,
                                              {test::agent("a", "/a", true), test::agent("b", "/b", true)}),
                              QStringLiteral("简体中文"));
    EXPECT_TRUE(test::visibleTexts(chinese.get()).contains(QStringLiteral("发现 2 个系统级后台项目。Sorvane 不会停用或删除它们。")));
    // Not a literal translation of "1. What we found": the Chinese heading asks why the app can't
    // be removed.
    EXPECT_TRUE(test::visibleTexts(chinese.get()).contains(QStringLiteral("1. 为什么删不掉")));
}

// System-level items change the advice but do not take away the review, since the app's other
// files can still be removed.
TEST_F(GuidanceSheetTest, StartupNotesAndSystemLevelReviewStillOfferTheReview)
{
    const AppInfo app = application("org.example.tool");
    const auto locked = open(app, snapshotOf(Status::present, false, Vendor::none, false,
                                             {test::agent("a", "/a", true), test::agent("b", "/b", true)}));
    QStringList texts = test::visibleTexts(locked.get());
    EXPECT_TRUE(texts.contains(QStringLiteral("Found 2 system-level background items. Sorvane won't stop or remove them.")));
    EXPECT_TRUE(texts.contains(QStringLiteral("System-level items will stay. If you need to remove them too, prefer the vendor's uninstaller. Otherwise, review what Sorvane can remove.")));
    // The click below needs a button, so the test stops here if there is none.
    ASSERT_NE(locked->nextActionButton(), nullptr);
    locked->nextActionButton()->click();
    ASSERT_EQ(calls.reviews.size(), 1);
    // The callback gets the record the sheet was opened with, not one rebuilt from the snapshot.
    EXPECT_EQ(calls.reviews.first(), app);
    EXPECT_TRUE(locked->isVisible()) << "the presenter closes the sheet, not the sheet itself";

    // One item that is not system-level: the noun is singular, and the text warns that being a
    // startup item does not mean it is running.
    const auto user = open(app, snapshotOf(Status::present, false, Vendor::none, false, {test::agent("a", "/a", false)}));
    EXPECT_TRUE(test::visibleTexts(user.get()).contains(QStringLiteral("Found 1 related background item. A startup item isn't necessarily running.")));

    const auto unverified = open(app, snapshotOf(Status::unverified, false));
    // The notes on startup items and on leftovers both begin with "Found ", so this one prefix
    // rules out each of them, whatever the number.
    for (const QString& text : test::visibleTexts(unverified.get()))
        EXPECT_FALSE(text.startsWith(QStringLiteral("Found "))) << text.toStdString();
}

// Follows the vendor actions from the click to what leaves the sheet: a link for Adobe, a revealed
// path for ToDesk. The ToDesk button depends on a file that may appear while the sheet is open, so
// it is looked at before and after the uninstaller exists.
TEST_F(GuidanceSheetTest, VendorLinksOpenTheirPagesAndTheToDeskButtonFollowsTheFile)
{
    const auto reader = open(application("com.adobe.reader"), snapshotOf(Status::present, false, Vendor::adobe));
    EXPECT_EQ(reader->nextActionButton()->text(), QStringLiteral("Read Adobe's uninstall instructions"));
    reader->nextActionButton()->click();
    const auto other = open(application("com.adobe.photo"), snapshotOf(Status::present, false, Vendor::adobe));
    EXPECT_EQ(other->nextActionButton()->text(), QStringLiteral("Read Creative Cloud app uninstall instructions"));
    other->nextActionButton()->click();
    // One click on each sheet, in this order, so index 0 is Reader's page and index 1 the page for
    // other products.
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0], reader->adobeInstructions());
    EXPECT_EQ(opened[1], other->adobeInstructions());
    EXPECT_NE(opened[0], opened[1]);
    for (const QUrl& url : opened) {
        // A relative address could not be opened outside the program.
        EXPECT_TRUE(url.isValid());
        EXPECT_FALSE(url.isRelative());
    }
    // Reader, Acrobat, the Creative Cloud desktop app and every other product each have their own page.
    QSet<QString> pages;
    // These sheets are never shown and last for one statement. That is enough, because the page
    // follows from the app's identifier and needs no snapshot.
    for (const char* id : {"com.adobe.Reader", "com.adobe.acrobat.pro", "com.adobe.acc.AdobeCreativeCloud", "com.adobe.photo"})
        pages.insert(RemovalGuidanceSheet(application(id), QStringLiteral("English"), {}, {}).adobeInstructions().toString());
    // A set drops duplicates, so four entries from four identifiers mean that no two of them share
    // a page.
    EXPECT_EQ(pages.size(), 4);
    // The page was opened for "com.adobe.reader" and the set was filled with "com.adobe.Reader",
    // so letter case makes no difference.
    EXPECT_TRUE(pages.contains(opened[0].toString()));
    EXPECT_TRUE(test::visibleTexts(other.get()).contains(
        QStringLiteral("If the uninstaller requires a restart, look up the app by name in Leftovers afterward.")));

    const auto toDesk = open(application("com.youqu.todesk.mac", "ToDesk"), snapshotOf(Status::present, false, Vendor::toDesk));
    ASSERT_NE(toDesk->nextActionButton(), nullptr);
    // The button is there but hidden, as the uninstaller is not in the isolated root yet.
    // isHidden() asks for the widget's own state and does not depend on whether its parents are
    // shown.
    EXPECT_TRUE(toDesk->nextActionButton()->isHidden());
    // A folder with the right name at the right place is enough; its contents are not looked at.
    QDir().mkpath(env().systemRoot() + QStringLiteral("/Library/Application Support/ToDesk/ToDeskUninstaller.app"));
    // Looks at the disk again without starting a new inspection, so the rest of the sheet keeps
    // its result.
    toDesk->refreshToDeskUninstaller();
    EXPECT_FALSE(toDesk->nextActionButton()->isHidden());
    EXPECT_EQ(toDesk->nextActionButton()->text(), QStringLiteral("Show ToDesk Uninstaller in File Manager"));
    toDesk->nextActionButton()->click();
    EXPECT_EQ(revealed, QStringList {RemovalGuidanceSheet::toDeskUninstallerPath()});

    // With no file manager on the session bus, the sheet says so under the button.
    if (test::fileManagerOnTheSessionBus())
        return;
    // From here the real way of revealing is used, which asks the file manager over the session
    // bus. Where one is present it would answer and the failure would not appear, hence the return
    // above.
    platform::FileViewer::setRevealerForTesting({});
    QStringList offered;
    // Records the folder offered as a fallback instead of opening it on the desktop.
    platform::FileManager::setOpenItemHandlerForTesting([&](const QString& path) { offered << path; });
    auto* failure = toDesk->findChild<QLabel*>(QStringLiteral("revealFailure"));
    ASSERT_NE(failure, nullptr);
    EXPECT_TRUE(failure->isHidden());
    toDesk->nextActionButton()->click();
    // absolutePath() drops the last component, so the message and the fallback name the folder
    // that holds the uninstaller, not the uninstaller.
    const QString folder = QFileInfo(RemovalGuidanceSheet::toDeskUninstallerPath()).absolutePath();
    // The click returns before it is known that nobody answered, so the label has to be waited
    // for.
    EXPECT_TRUE(test::waitUntil([&] { return !failure->isHidden(); }));
    EXPECT_EQ(failure->text(), QStringLiteral("No file manager answered, so it could not be shown. It is in ") + folder);
    EXPECT_EQ(offered, QStringList {folder});
    platform::FileManager::setOpenItemHandlerForTesting({});
}

TEST_F(GuidanceSheetTest, LeftoversAreCountedAndListedWithoutStartupDefinitions)
{
    // Three candidates, one of them a launch agent definition. It counts in the summary, which
    // therefore says 3, but the details leave it out of the list of leftovers, where only the
    // cache and the preferences appear.
    const PostUninstallCheck left(QStringLiteral("Tool"), QDateTime::currentDateTimeUtc(),
                                  {test::candidate(QStringLiteral("/h/Library/Caches/org.example.tool"), CleanupCandidate::Kind::cache),
                                   test::candidate(QStringLiteral("/h/Library/LaunchAgents/org.example.tool.plist"), CleanupCandidate::Kind::launchAgent),
                                   test::candidate(QStringLiteral("/h/Library/Preferences/org.example.tool.plist"), CleanupCandidate::Kind::preferences)});
    const AppInfo app = application("org.example.tool");
    const auto sheet = open(app, snapshotOf(Status::absent, false, Vendor::none, false, {test::agent("org.example.tool", "/opt/t", false)}, left));
    EXPECT_TRUE(test::visibleTexts(sheet.get()).contains(
        QStringLiteral("Found 3 matching items, which may include settings to keep or protected items. Nothing was removed.")));
    ASSERT_NE(sheet->detailsToggle(), nullptr);
    EXPECT_FALSE(sheet->detailsToggle()->isChecked());
    // The details start closed. Their content already exists, so it can be checked as hidden
    // before the toggle is clicked.
    EXPECT_TRUE(sheet->detailsContent()->isHidden());
    sheet->detailsToggle()->click();
    // Only texts inside the details are read, so a path shown elsewhere in the sheet cannot
    // satisfy the checks below.
    const QStringList details = test::visibleTexts(sheet->detailsContent());
    EXPECT_TRUE(details.contains(app.path));
    EXPECT_TRUE(details.contains(QStringLiteral("/h/Library/Caches/org.example.tool")));
    EXPECT_TRUE(details.contains(QStringLiteral("/h/Library/Preferences/org.example.tool.plist")));
    EXPECT_FALSE(details.contains(QStringLiteral("/h/Library/LaunchAgents/org.example.tool.plist")));
    // This path belongs to the startup item in the snapshot, not to the leftovers, which shows
    // that definitions are listed from the startup items.
    EXPECT_TRUE(details.contains(QStringLiteral("/Library/LaunchDaemons/org.example.tool.plist")));

    // With no candidates the sentence changes from a count to a statement limited to the places
    // that could be checked, so it does not promise that nothing is left.
    const auto empty = open(app, snapshotOf(Status::absent, false, Vendor::none, false, {},
                                            PostUninstallCheck(QStringLiteral("Tool"), QDateTime::currentDateTimeUtc(), {})));
    EXPECT_TRUE(test::visibleTexts(empty.get()).contains(QStringLiteral(
        "No matching leftovers were found in the locations we could check. Other install locations and system extensions are not covered.")));
}

// The advice follows the status: once the app is gone the sheet offers the connection check, while
// it is present it warns beforehand, and when unverified it does neither.
TEST_F(GuidanceSheetTest, NetworkAppsGetTheConnectionAdviceByStatus)
{
    const AppInfo vpn = application("org.example.vpn", "Karing");
    // The rest of the test means something only if this record counts as a network app, so it is
    // settled first.
    ASSERT_TRUE(vpn.isNetworkRelated());
    const auto absent = open(vpn, snapshotOf(Status::absent, false, Vendor::none, false, {},
                                             PostUninstallCheck(QStringLiteral("Karing"), QDateTime::currentDateTimeUtc(), {})));
    ASSERT_NE(absent->networkButton(), nullptr);
    EXPECT_EQ(absent->networkButton()->text(), QStringLiteral("Check network connection"));
    absent->networkButton()->click();
    EXPECT_EQ(calls.networkRepairs, 1);
    // The network button has its own callback and must not also start a review.
    EXPECT_TRUE(calls.reviews.isEmpty());

    const QString warning = QStringLiteral("This may be a VPN or proxy app. Make sure you have another way to get online before removing it. If websites stop loading afterward, open Connection Repair in the sidebar.");
    const auto present = open(vpn, snapshotOf(Status::present, false));
    EXPECT_EQ(present->networkButton(), nullptr);
    EXPECT_TRUE(test::visibleTexts(present.get()).contains(warning));
    // The same app as above. The warning speaks of removing it, which does not fit while its
    // identity is unconfirmed.
    const auto unverified = open(vpn, snapshotOf(Status::unverified, false));
    EXPECT_EQ(unverified->networkButton(), nullptr);
    EXPECT_FALSE(test::visibleTexts(unverified.get()).contains(warning));
}

// The inspector waits at a semaphore, so the test can look at the sheet in the middle of a check
// and decide when it ends.
TEST_F(GuidanceSheetTest, ChecksAtOpeningAndAgainWithTheButtonDisabledMeanwhile)
{
    // Starts at 0, so an inspection blocks until the test releases it, and each release lets
    // exactly one through. Shared ownership keeps the semaphore alive for an inspection that
    // outlasts the test's own variables.
    auto gate = std::make_shared<QSemaphore>(0);
    // Counts the inspections so that the first gives "present" and the next "absent". The change
    // of status then proves that the button started a new check. It is atomic because the
    // inspector does not run on the GUI thread.
    auto runs = std::make_shared<std::atomic_int>(0);
    const AppInfo app = application("org.example.tool");
    RemovalGuidanceSheet sheet(app, QStringLiteral("English"), [](const AppInfo&) {}, [] {}, nullptr,
                               [gate, runs](const AppInfo&) {
                                   gate->acquire();
                                   return RemovalGuidanceSnapshot(runs->fetch_add(1) == 0 ? Status::present : Status::absent,
                                                                  false, {}, std::nullopt, Vendor::none, false);
                               });
    // The check counts as running before the sheet is shown, so no moment exists in which it
    // appears without either a progress text or a result.
    EXPECT_TRUE(sheet.isChecking());
    sheet.show();
    EXPECT_TRUE(test::visibleTexts(&sheet).contains(QStringLiteral("Checking the app and background items…")));
    // While disabled, the button cannot start a second inspection beside the one that is waiting.
    EXPECT_FALSE(sheet.checkAgainButton()->isEnabled());
    gate->release();
    ASSERT_TRUE(test::waitUntil([&] { return !sheet.isChecking(); }));
    EXPECT_EQ(sheet.snapshot()->status(), Status::present);
    EXPECT_TRUE(sheet.checkAgainButton()->isEnabled());

    sheet.checkAgainButton()->click();
    EXPECT_TRUE(sheet.isChecking());
    EXPECT_FALSE(sheet.checkAgainButton()->isEnabled());
    // The old result is taken down at once. Leaving it up would invite acting on a state that is
    // just being checked again.
    EXPECT_FALSE(test::visibleTexts(&sheet).contains(QStringLiteral("1. What we found")));
    gate->release();
    ASSERT_TRUE(test::waitUntil([&] { return !sheet.isChecking(); }));
    EXPECT_EQ(sheet.snapshot()->status(), Status::absent);
}

// Two ways for a result to come too late: the sheet is closed but the object remains, or the
// object is destroyed. In both the inspection is held back until the sheet is closed, and only
// then allowed to finish.
TEST_F(GuidanceSheetTest, ALateResultAfterClosingIsDroppedSafely)
{
    auto gate = std::make_shared<QSemaphore>(0);
    // Holds the semaphore by value and nothing of the sheet, so it can finish after the sheet is
    // gone.
    auto inspector = [gate](const AppInfo&) {
        gate->acquire();
        return RemovalGuidanceSnapshot(Status::present, false, {}, std::nullopt, Vendor::none, false);
    };
    const AppInfo app = application("org.example.tool");

    // Closed but still there: the first inspection's result is dropped.
    RemovalGuidanceSheet closed(app, QStringLiteral("English"), [](const AppInfo&) {}, [] {}, nullptr, inspector);
    closed.show();
    // Closed while the inspection still waits at the semaphore, so the result is certain to arrive
    // afterwards.
    closed.closeButton()->click();
    EXPECT_FALSE(closed.isVisible());
    gate->release();
    // The inspection has ended and handed its result to the GUI thread.
    ASSERT_TRUE(platform::TaskPool::instance()->waitForDone(10000));
    // The result travels as an event posted to this thread. Delivering it now matters: without
    // this call the snapshot would be empty only because nothing had arrived yet.
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(closed.snapshot().has_value());

    // Gone altogether: the result goes nowhere.
    auto gone = std::make_unique<RemovalGuidanceSheet>(app, QStringLiteral("English"), [](const AppInfo&) {}, [] {}, nullptr, inspector);
    gone->show();
    // Escape has to close the sheet during a check just as the close button does.
    QTest::keyClick(gone.get(), Qt::Key_Escape);
    EXPECT_FALSE(gone->isVisible());
    // Destroyed before the release below. In the other order the result could arrive while the
    // sheet still exists, and the case would not be reached.
    gone.reset();
    gate->release();
    // The inspection has ended and handed its result to the GUI thread.
    ASSERT_TRUE(platform::TaskPool::instance()->waitForDone(10000));
    // Anything still addressed to the destroyed sheet would be delivered here, so a use of it
    // would show up within this test and not in a later one.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(calls.reviews.isEmpty());
    EXPECT_EQ(calls.networkRepairs, 0);
}

} // namespace
