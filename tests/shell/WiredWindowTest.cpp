// The main window on the application model: navigation, language, the toolbar,
// the result sheet, the settings screen, the running-state polling and the
// delegate's launch and termination.
#include "ShellFixture.h"

#include "core/AppLanguage.h"
#include "core/CommandRunner.h"
#include "platform/Locations.h"
#include "platform/PackageOwnership.h"
#include "platform/QtTranslations.h"
#include "removal/CleanupJournalStore.h"
#include "shell/ActionResultPresenter.h"
#include "shell/ContentFrame.h"
#include "shell/ContentToolbar.h"
#include "shell/ContentView.h"
#include "shell/DetailRouter.h"
#include "shell/PlaceholderScreen.h"
#include "shell/RunningStatePoller.h"
#include "shell/SettingsScreen.h"
#include "shell/SettingsView.h"
#include "shell/SidebarProductHeader.h"
#include "shell/SidebarRow.h"
#include "shell/SidebarView.h"
#include "shell/SorvaneApplicationDelegate.h"

#include "support/FixtureApp.h"
#include "support/ThemeSwitch.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QRegularExpression>
#include <QTimer>
#include <QTranslator>
#include <QtConcurrent/QtConcurrentRun>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTextEdit>
#include <QDialog>
#include <QToolButton>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

using namespace sorvane;

namespace {

// Puts a real ContentView on a fresh model for each test. Tests act on the model or on the widgets
// and read the result from the other side; the accessors ask the view each time instead of keeping
// pointers that a rebuild could leave behind.
class WiredWindow : public test::ShellModelTest {
protected:
    void SetUp() override
    {
        ShellModelTest::SetUp();
        // The model comes first because the view is built on a reference to it.
        model = makeModel();
        view = std::make_unique<ContentView>(*model, ScreenTable::standard());
        view->resize(1260, 740);
        view->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        // The view goes before the model it refers to, and the base fixture is taken down last, as
        // it provided the surroundings for both.
        view.reset();
        model.reset();
        ShellModelTest::TearDown();
    }

    DetailRouter* router() const { return view->frame()->router(); }
    SidebarView* sidebar() const { return view->frame()->sidebar(); }
    ContentToolbar* toolbar() const { return view->frame()->toolbar(); }
    // Goes through the labels in child order and takes the first one with text that would be
    // visible within the router. An empty string means that there is none.
    QString screenHeading() const
    {
        // The first label of the screen in front: its title.
        const QList<QLabel*> labels = router()->currentScreen()->findChildren<QLabel*>();
        for (QLabel* label : labels)
            if (label->isVisibleTo(router()) && !label->text().isEmpty())
                return label->text();
        return {};
    }
    // Null while no result is up. Fetch it again after each step that may close or replace the
    // sheet.
    ActionResultSheet* sheet() const { return view->resultPresenter()->sheet(); }
    // Waits up to 60 seconds for the future and gives false if it has not finished by then, so a
    // caller has to check the answer.
    bool settled(const QFuture<void>& future) { return test::waitUntil([&] { return future.isFinished(); }, 60000); }

    // Declared before the view, so that it would also be destroyed after it if the members were
    // left to their own destruction.
    std::unique_ptr<AppModel> model;
    std::unique_ptr<ContentView> view;
};

// The widgets of the current build of a sheet or screen (an earlier build's widgets
// are hidden until they are deleted).
template <typename T>
T* shown(const QWidget* parent, const QString& name)
{
    // Two builds can have children of the same name for a while, so a plain findChild could return
    // the old one. isVisibleTo() looks at visibility up to the parent only and works even if the
    // parent is not on screen.
    for (T* child : parent->findChildren<T*>(name))
        if (child->isVisibleTo(parent))
            return child;
    return nullptr;
}

// Null for an item that has no row. Callers use the result directly, so they must pass items known
// to be in the sidebar.
SidebarRow* rowFor(SidebarView* sidebar, SidebarItem item)
{
    for (SidebarRow* row : sidebar->rows())
        if (row->item() == item)
            return row;
    return nullptr;
}

} // namespace

TEST_F(WiredWindow, OpensOnAppsAndEveryItemLeadsToItsScreen)
{
    EXPECT_EQ(router()->currentItem(), SidebarItem::apps);
    EXPECT_TRUE(rowFor(sidebar(), SidebarItem::apps)->isSelected());

    for (SidebarItem item : allCases<SidebarItem>()) {
        SCOPED_TRACE(rawValue(item).toStdString());
        // No events are processed before the checks, so the router has to change screens within
        // this call.
        model->setSelectedSidebarItem(item);
        EXPECT_EQ(router()->currentItem(), item);
        QWidget* screen = router()->currentScreen();
        ASSERT_TRUE(screen);
        EXPECT_TRUE(screen->isVisible());
        // With the standard table, settings is the one item with a screen of its own here; each
        // other item is expected to show a placeholder that carries its title.
        if (item == SidebarItem::settings) {
            EXPECT_TRUE(qobject_cast<SettingsScreen*>(screen));
        } else {
            auto* placeholder = qobject_cast<PlaceholderScreen*>(screen);
            ASSERT_TRUE(placeholder);
            EXPECT_EQ(placeholder->item(), item);
            EXPECT_EQ(screenHeading(), title(item, QStringLiteral("English")));
        }
        // Exactly the row of the item looks selected; footer items and items without a row select none.
        for (SidebarRow* row : sidebar()->rows())
            EXPECT_EQ(row->isSelected(), row->item() == item) << rawValue(row->item()).toStdString();
    }
    // No selection at all falls back to home and does not leave the last screen standing.
    model->setSelectedSidebarItem(std::nullopt);
    EXPECT_EQ(router()->currentItem(), SidebarItem::home);
}

TEST_F(WiredWindow, SidebarControlsSetTheModelsSelection)
{
    // The reverse of the test above: the click is the cause, and the model and the router have to
    // follow at once.
    for (SidebarItem item : SidebarView::rowItems()) {
        SCOPED_TRACE(rawValue(item).toStdString());
        rowFor(sidebar(), item)->click();
        EXPECT_EQ(model->selectedSidebarItem(), item);
        EXPECT_EQ(router()->currentItem(), item);
    }
    // The footer's buttons are matched to the common items by position, so both lists must keep
    // the same order and length.
    const QList<SidebarItem> footer = SidebarItems::commonItems();
    for (int i = 0; i < footer.size(); ++i) {
        sidebar()->footerButtons()[i]->click();
        EXPECT_EQ(model->selectedSidebarItem(), footer[i]);
    }
    // Moves the module away from the cleaner first. Otherwise the header's return to the cleaner
    // could not be told from a module that had not changed.
    model->setSelectedProductModule(ProductModule::repair);
    sidebar()->header()->click();
    EXPECT_EQ(model->selectedSidebarItem(), SidebarItem::overview);
    EXPECT_EQ(model->selectedProductModule(), ProductModule::cleaner);
    EXPECT_TRUE(rowFor(sidebar(), SidebarItem::overview)->isSelected());
}

// The keyboard alone: Tab reaches a row, which then shows a focus ring; the
// arrows move focus and selection through the rows; a click's focus shows no ring.
TEST_F(WiredWindow, SidebarRowsShowKeyboardFocusAndFollowTheArrows)
{
    // A widget has keyboard focus only in the active window, and the hasFocus() checks below rely
    // on that.
    view->activateWindow();
    SidebarRow* apps = rowFor(sidebar(), SidebarItem::apps);
    // Apps is already selected when the window opens, so the later pictures differ from this one
    // by the ring alone.
    const QImage before = apps->grab().toImage();
    apps->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(apps->grab().toImage(), before) << "a click's focus draws no ring";
    // Setting focus on a widget that already has it does nothing, so the focus must be dropped
    // before it can arrive again with the Tab reason.
    apps->clearFocus();
    apps->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(apps->hasFocus());
    EXPECT_NE(apps->grab().toImage(), before) << "keyboard focus draws a ring";

    // The arrows carry focus and selection together: Down goes from apps to startup items, and two
    // Ups lead back over apps to overview.
    QTest::keyClick(apps, Qt::Key_Down);
    SidebarRow* startup = rowFor(sidebar(), SidebarItem::startupItems);
    EXPECT_TRUE(startup->hasFocus());
    EXPECT_EQ(model->selectedSidebarItem(), SidebarItem::startupItems);
    QTest::keyClick(startup, Qt::Key_Up);
    QTest::keyClick(apps, Qt::Key_Up);
    EXPECT_EQ(model->selectedSidebarItem(), SidebarItem::overview);
    SidebarRow* overview = rowFor(sidebar(), SidebarItem::overview);
    EXPECT_TRUE(overview->hasFocus());
    // The first row stays put on Up; Return chooses the focused row.
    QTest::keyClick(overview, Qt::Key_Up);
    EXPECT_TRUE(overview->hasFocus());
    // Moves the selection away while the focus stays on the overview row, so the change back can
    // come only from Return.
    model->setSelectedSidebarItem(SidebarItem::settings);
    QTest::keyClick(overview, Qt::Key_Return);
    EXPECT_EQ(model->selectedSidebarItem(), SidebarItem::overview);
}

// The sidebar keeps one width in both languages, and every row's title fits.
TEST_F(WiredWindow, SidebarKeepsItsWidthAcrossLanguagesAndShowsWholeTitles)
{
    view->resize(1280, 720);
    QCoreApplication::processEvents();
    // Taken before the first change of language, as the width that both languages are held to.
    const int width = sidebar()->width();
    for (const QString language : {QStringLiteral("简体中文"), QStringLiteral("English")}) {
        model->setLanguage(language);
        QCoreApplication::processEvents();
        EXPECT_EQ(sidebar()->width(), width);
        // Compares the width each row really has with the width its present text needs, so a
        // translation that is too long fails even though the sidebar did not change.
        for (SidebarRow* row : sidebar()->rows())
            EXPECT_GE(row->width(), SidebarRow::widthFor(row->text())) << row->text().toStdString();
    }
}

TEST_F(WiredWindow, LanguageChangeTurnsTheWholeWindowAndIsKept)
{
    model->setSelectedSidebarItem(SidebarItem::leftovers);
    // Kept to show that a change of language updates this same widget. A screen built anew would
    // lose its state and have a different address.
    QWidget* screen = router()->currentScreen();
    struct Case {
        QString language;
        QStringList groups;
        QString pickerLabel;
        QString rowTitle;
        QString heading;
        QString rescan;
    };
    const Case cases[] = {
        {QStringLiteral("简体中文"), {"应用管理", "清理", "修复与恢复"}, "语言", "概览", "残留文件", "重新扫描"},
        {QStringLiteral("English"), {"App Management", "Cleanup", "Repair & Recovery"}, "Language", "Overview", "Leftovers", "Rescan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language.toStdString());
        // Through the toolbar's picker, as the user does.
        QComboBox* picker = toolbar()->languagePicker();
        // The language is stored as the entry's data. findData() gives -1 when it is missing,
        // which the assertion catches.
        const int index = picker->findData(c.language);
        ASSERT_GE(index, 0);
        picker->setCurrentIndex(index);
        // setCurrentIndex() does not send activated(), which Qt keeps for choices made by the
        // user, so the test sends it itself.
        emit picker->activated(index);
        EXPECT_EQ(model->language(), c.language);
        // The choice must reach the settings at once and not wait for the application to end.
        EXPECT_EQ(QSettings().value(AppModel::languageSettingsKey).toString(), c.language);
        EXPECT_EQ(sidebar()->groupTitles(), c.groups);
        EXPECT_EQ(rowFor(sidebar(), SidebarItem::overview)->text(), c.rowTitle);
        // Takes the first label found in the toolbar, so the picker's caption has to stay ahead of
        // other labels there.
        EXPECT_EQ(toolbar()->findChild<QLabel*>()->text(), c.pickerLabel);
        EXPECT_EQ(toolbar()->contextToolButton()->text(), c.rescan);
        // The screen follows in place; its own state is kept.
        EXPECT_EQ(router()->currentScreen(), screen);
        EXPECT_EQ(screenHeading(), c.heading);
    }
    // A new model takes up the stored language.
    model->setLanguage(QStringLiteral("简体中文"));
    // The loop ended on English, so Chinese was set again just before this. A new model that
    // ignored the store could otherwise pass with its default language.
    AppModel next;
    EXPECT_EQ(next.language(), QStringLiteral("简体中文"));
}

TEST_F(WiredWindow, ToolbarOffersTheModelsWorkForTheScreen)
{
    // The flag says whether the button that starts a rescan is visible on the item's screen.
    struct Case {
        SidebarItem item;
        bool rescan;
    };
    const Case cases[] = {
        {SidebarItem::apps, true},      {SidebarItem::overview, true},   {SidebarItem::leftovers, true},
        {SidebarItem::stubborn, true},  {SidebarItem::settings, false},  {SidebarItem::history, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rawValue(c.item).toStdString());
        model->setSelectedSidebarItem(c.item);
        EXPECT_EQ(toolbar()->contextToolButton()->isVisible(), c.rescan);
    }

    // Rescan: the inventory of the fixture tree; a spinner while it runs.
    model->setSelectedSidebarItem(SidebarItem::apps);
    toolbar()->contextToolButton()->click();
    // The scan must count as running as soon as the click returns. The toolbar then swaps its
    // button for the progress display, and back again when the scan ends.
    EXPECT_TRUE(model->isScanning());
    EXPECT_TRUE(toolbar()->currentButton().showsProgress);
    EXPECT_FALSE(toolbar()->contextToolButton()->isVisible());
    ASSERT_TRUE(test::waitUntil([&] { return !model->isScanning(); }, 60000));
    QStringList names;
    for (const AppInfo& app : model->apps())
        names << app.name;
    // Sorted because the check is about which applications were found and not about their order.
    names.sort();
    EXPECT_EQ(names, (QStringList{"Lumenframe", "Quillpad"}));
    EXPECT_TRUE(toolbar()->contextToolButton()->isVisible());
    // A rescan leaves the leftovers alone until they have been scanned once; this is the state the
    // next part changes.
    EXPECT_FALSE(model->hasScannedLeftovers());

    // Once leftovers were scanned, a rescan scans them again after the inventory.
    ASSERT_TRUE(settled(model->scanLeftovers()));
    ASSERT_TRUE(model->hasScannedLeftovers());
    int leftoverScans = 0;
    // The signal comes at the start and at the end of a scan. Adding the flag's value counts
    // starts only: a start adds 1, an end adds 0.
    QObject::connect(model.get(), &AppModel::isScanningLeftoversChanged, [&] { leftoverScans += model->isScanningLeftovers(); });
    ContentView::rescan(*model);
    // The flags alone could both be false in the gap between the inventory and the leftover scan.
    // The count makes sure that the second scan has begun before its end is accepted.
    ASSERT_TRUE(test::waitUntil([&] { return leftoverScans == 1 && !model->isScanningLeftovers() && !model->isScanning(); }, 60000));
}

TEST_F(WiredWindow, ResultSheetComesUpFromTheModelsOutcome)
{
    // The message contains tags on purpose. They must appear as typed, since text that holds an
    // application's name may not be read as markup.
    model->presentAction(QStringLiteral("Moved 2 item(s) of <b>Quillpad</b> to Trash."), ActionResultKind::success,
                         std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(sheet());
    EXPECT_TRUE(sheet()->isVisible());
    EXPECT_EQ(sheet()->findChild<QTextEdit*>(QStringLiteral("resultMessage"))->toPlainText(),
              QStringLiteral("Moved 2 item(s) of <b>Quillpad</b> to Trash."));
    EXPECT_EQ(shown<QLabel>(sheet(), QStringLiteral("resultTitle"))->text(), QStringLiteral("Done"));

    // The sheet follows the language while it is up.
    model->setLanguage(QStringLiteral("简体中文"));
    // The title and the button are looked up again after the change, because the sheet may have
    // been rebuilt with new widgets.
    EXPECT_EQ(shown<QLabel>(sheet(), QStringLiteral("resultTitle"))->text(), QStringLiteral("完成"));
    EXPECT_EQ(shown<QPushButton>(sheet(), QStringLiteral("ok"))->text(), QStringLiteral("确定"));

    // OK closes it and clears the flag; the outcome stays in the model.
    shown<QPushButton>(sheet(), QStringLiteral("ok"))->click();
    EXPECT_FALSE(model->showActionAlert());
    EXPECT_FALSE(sheet());
    // Closing the sheet clears the flag and keeps the result, so other parts can still read the
    // last outcome.
    EXPECT_EQ(model->actionResultKind(), ActionResultKind::success);

    // The flag cleared elsewhere takes the sheet down.
    model->presentAction(QStringLiteral("again"), ActionResultKind::info, std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(sheet());
    // The sheet follows the flag in both directions and is gone when the call returns, without
    // waiting for events.
    model->setShowActionAlert(false);
    EXPECT_FALSE(sheet());
}

// An outcome published while another sheet is still up (a review sheet closing
// through its rescans) comes up only after that sheet has closed.
TEST_F(WiredWindow, ResultSheetWaitsForAnOpenSheetToClose)
{
    QDialog review(view->window());
    review.setWindowModality(Qt::WindowModal);
    // open() returns at once, whereas exec() would hold the test here until the dialog closed.
    review.open();
    QCoreApplication::processEvents();
    model->presentAction(QStringLiteral("Moved 2 safe cleanup items to Trash."), ActionResultKind::success,
                         std::nullopt, std::nullopt, std::nullopt);
    // Gives the presenter a chance to bring its sheet up too early. Without this, the check below
    // would pass merely because nothing had run yet.
    QCoreApplication::processEvents();
    EXPECT_FALSE(sheet()) << "not over the open sheet";
    review.accept();
    // The sheet comes up some time after the dialog closes, so this waits for it and does not
    // expect it at once.
    ASSERT_TRUE(test::waitUntil([&] { return sheet() != nullptr; }));
    EXPECT_TRUE(sheet()->isVisible());
    // The flag stayed set during the wait; it is what tells the presenter that a result is still
    // to be shown.
    EXPECT_TRUE(model->showActionAlert());
}

TEST_F(WiredWindow, ReviewAllLeftoversLeadsToTheLeftoversAndScansThem)
{
    // One leftover in the check after an uninstall is enough for the sheet to offer its review
    // button.
    CleanupCandidate leftover {QStringLiteral("c1"), CleanupCandidate::Kind::cache, QStringLiteral("Caches"),
                               QStringLiteral("/Users/me/Library/Caches/x"), 4096, CleanupCandidate::SafetyLevel::likely,
                               QStringLiteral("fixture"), true, true, {}};
    model->presentAction(QStringLiteral("Removed Quillpad."), ActionResultKind::success,
                         PostUninstallCheck(QStringLiteral("Quillpad"), QDateTime::currentDateTimeUtc(), {leftover}),
                         std::nullopt, std::nullopt);
    ASSERT_TRUE(sheet());
    auto* review = sheet()->findChild<QPushButton*>(QStringLiteral("reviewLeftovers"));
    ASSERT_TRUE(review);
    // The click takes the sheet down, and the button belongs to it, so the pointer must not be
    // used after this line.
    review->click();
    EXPECT_FALSE(sheet());
    EXPECT_FALSE(model->showActionAlert());
    EXPECT_EQ(model->selectedSidebarItem(), SidebarItem::leftovers);
    EXPECT_EQ(router()->currentItem(), SidebarItem::leftovers);
    // The click itself must start the scan. Then both flags are waited for, because a finished
    // first scan and an idle scanner are separate facts.
    EXPECT_TRUE(model->isScanningLeftovers());
    ASSERT_TRUE(test::waitUntil([&] { return model->hasScannedLeftovers() && !model->isScanningLeftovers(); }, 60000));
}

TEST_F(WiredWindow, SettingsExportAndSelfUninstallGoThroughTheModel)
{
    model->setSelectedSidebarItem(SidebarItem::settings);
    auto* settings = qobject_cast<SettingsScreen*>(router()->currentScreen());
    ASSERT_TRUE(settings);
    // Hides the fixture's member of the same name: from here on, view is the settings view and not
    // the window's content.
    SettingsView* view = settings->view();
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("settingsTitle"))->text(), QStringLiteral("Settings"));
    ASSERT_EQ(view->languagePicker()->count(), 2);
    EXPECT_EQ(view->languagePicker()->itemText(0), QStringLiteral("English"));
    EXPECT_EQ(view->languagePicker()->itemText(1), QStringLiteral("简体中文"));
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("helperStatus"))->text(), QStringLiteral("Not bundled"));

    // The settings' own picker sets the model's language.
    emit view->languagePicker()->activated(1);
    EXPECT_EQ(model->language(), QStringLiteral("简体中文"));
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("settingsTitle"))->text(), QStringLiteral("设置"));
    // The same screen object must still be in front, since replacing it would destroy the picker
    // whose signal is being handled.
    EXPECT_EQ(router()->currentScreen(), settings);

    // Diagnostics: the file is written and its outcome shows at once.
    view->findChild<QPushButton*>(QStringLiteral("exportDiagnostics"))->click();
    ASSERT_TRUE(sheet());
    EXPECT_EQ(model->actionResultKind(), ActionResultKind::success);
    // The fixture collects the paths the model asks to reveal. The count is asserted first, as
    // first() needs a list that is not empty.
    ASSERT_EQ(revealed.size(), 1);
    EXPECT_TRUE(QFile::exists(revealed.first()));
    EXPECT_TRUE(model->actionMessage()->endsWith(revealed.first()));
    // The result sheet is closed here so that it is not still up when the uninstall question is
    // asked.
    sheet()->findChild<QPushButton*>(QStringLiteral("ok"))->click();

    // Self-uninstall: the button asks, Cancel leaves everything as it was. A copy
    // the package manager installed is told apart before the question is shown.
    std::optional<QString> owner = QStringLiteral("sorvane");
    // The override reads owner through a reference. Clearing the variable later changes its answer
    // for the second question, without a new override.
    platform::PackageOwnership::ScopedOverride dpkg([&](const QString&) { return owner; });
    view->uninstallButton()->click();
    EXPECT_TRUE(model->showSelfUninstallConfirm());
    // The model's flag is set within the click, but the question appears only after ownership has
    // been looked up, so it is waited for.
    ASSERT_TRUE(test::waitUntil([&] { return view->confirmation() != nullptr; }));
    // A copy that belongs to a package is to be removed by the package manager, and the question
    // names the command for it.
    EXPECT_TRUE(view->confirmation()->informativeText().contains(QStringLiteral("sudo apt-get remove sorvane")));
    ASSERT_TRUE(view->confirmation()->findChild<QPushButton*>(QStringLiteral("removeRecoveryReader")));
    EXPECT_EQ(view->confirmation()->findChild<QPushButton*>(QStringLiteral("removeRecoveryReader"))->text(),
              QStringLiteral("移除恢复读取器"));
    view->confirmation()->findChild<QPushButton*>(QStringLiteral("cancel"))->click();
    EXPECT_FALSE(model->showSelfUninstallConfirm());
    EXPECT_FALSE(model->selfUninstallInProgress());
    // From here on the bundle belongs to no package, so the second question can offer the move to
    // the Trash.
    owner.reset();

    // Confirmed: a fixture bundle goes to the isolated Trash and the model ends the application.
    const QString bundle = env().home() + QStringLiteral("/Applications/Sorvane.app");
    test::makeFixtureApp(bundle, QStringLiteral("Sorvane"));
    // Makes the fixture bundle count as the running application. It must be set before the click,
    // or the uninstall would work on the test bundle instead.
    platform::Locations::setMainBundlePathForTesting(bundle);
    view->uninstallButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return view->confirmation() != nullptr; }));
    view->confirmation()->findChild<QPushButton*>(QStringLiteral("moveSorvaneTrash"))->click();
    // The removal runs in the background, but the model and the button must show it as soon as the
    // click returns, so a second click cannot start another.
    EXPECT_TRUE(model->selfUninstallInProgress());
    EXPECT_FALSE(view->uninstallButton()->isEnabled());
    EXPECT_EQ(view->uninstallButton()->text(), QStringLiteral("正在移除 Sorvane…"));
    // The result is kept in a variable and asserted after the bundle path has been put back. An
    // assertion here would leave the function with the later tests still pointing at the fixture
    // bundle.
    const bool ended = test::waitUntil([&] { return terminations == 1; }, 60000);
    platform::Locations::setMainBundlePathForTesting(QStringLiteral(SORVANE_TEST_BUNDLE_DIR));
    ASSERT_TRUE(ended);
    EXPECT_FALSE(QFileInfo::exists(bundle));
    // The bundle must turn up in the Trash folder of the isolated home: it is moved there and not
    // deleted.
    EXPECT_TRUE(QFileInfo::exists(env().dataHome() + QStringLiteral("/Trash/files/Sorvane.app")));
}

TEST(RunningStatePoller, PollsOnlyWhenActiveVisibleAndOnAScreenWithRunningState)
{
    // polls is the expected answer; an empty item means that no screen is selected.
    struct Case {
        bool active;
        bool visible;
        std::optional<SidebarItem> item;
        bool polls;
    };
    const Case cases[] = {
        {true, true, SidebarItem::overview, true},  {true, true, SidebarItem::apps, true},
        {true, true, SidebarItem::stubborn, true},  {true, true, std::nullopt, false},
        {true, true, SidebarItem::home, false},     {true, true, SidebarItem::settings, false},
        {true, true, SidebarItem::memory, false},   {true, true, SidebarItem::disk, false},
        {false, true, SidebarItem::apps, false},    {true, false, SidebarItem::apps, false},
        {false, false, SidebarItem::overview, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item ? rawValue(*c.item).toStdString() : std::string("none"));
        // The rule is a function of its three arguments alone, so all the combinations can be
        // tried without a window or a timer.
        EXPECT_EQ(RunningStatePoller::shouldPoll(c.active, c.visible, c.item), c.polls);
    }
    // Every item outside the three.
    for (SidebarItem item : allCases<SidebarItem>())
        EXPECT_EQ(RunningStatePoller::shouldPoll(true, true, item),
                  item == SidebarItem::overview || item == SidebarItem::apps || item == SidebarItem::stubborn);
}

class Polling : public test::ShellModelTest {};

TEST_F(Polling, RefreshesAtOnceWhenPollingStartsAndSkipsWhileScanning)
{
    auto model = makeModel();
    int refreshes = 0;
    bool windowVisible = true;
    // The first callback stands for the refresh and the second for the question whether a window
    // can be seen. Replacing both lets the test count refreshes and hide the window without a real
    // one.
    RunningStatePoller poller(*model, {[&] { ++refreshes; }, [&] { return windowVisible; }});
    EXPECT_EQ(poller.interval(), 8000);
    // Turning active is what starts the polling here; the window and the selected screen already
    // allow it.
    poller.setAppActive(true);
    // Starts on apps: refreshed at once.
    EXPECT_TRUE(poller.isPolling());
    EXPECT_EQ(refreshes, 1);

    // refreshes is the running total after the step and not the number the step adds.
    struct Step {
        const char* what;
        std::function<void()> act;
        bool polls;
        int refreshes;
    };
    // The steps build on each other, so their order matters. The total starts at 1 and rises when
    // polling starts again (2, 3, 4) and on a beat that is allowed (5, 6). Moving between two
    // polled screens adds nothing. A skipped beat leaves the total alone while polling stays on,
    // so the next beat can refresh again.
    const Step steps[] = {
        {"to overview: same rhythm", [&] { model->setSelectedSidebarItem(SidebarItem::overview); }, true, 1},
        {"to stubborn", [&] { model->setSelectedSidebarItem(SidebarItem::stubborn); }, true, 1},
        {"to settings: stops", [&] { model->setSelectedSidebarItem(SidebarItem::settings); }, false, 1},
        {"back to apps: at once", [&] { model->setSelectedSidebarItem(SidebarItem::apps); }, true, 2},
        {"resign active", [&] { poller.setAppActive(false); }, false, 2},
        {"active again: at once", [&] { poller.setAppActive(true); }, true, 3},
        {"minimised", [&] { poller.setWindowVisible(false); }, false, 3},
        {"restored: at once", [&] { poller.setWindowVisible(true); }, true, 4},
        {"a beat", [&] { poller.tick(); }, true, 5},
        {"a beat while scanning: skipped", [&] { model->setIsScanning(true); poller.tick(); }, true, 5},
        {"the first beat after the scan", [&] { model->setIsScanning(false); poller.tick(); }, true, 6},
        {"a beat with no window seen: skipped", [&] { windowVisible = false; poller.tick(); }, true, 6},
    };
    // tick() is called by the steps themselves, so the test does not have to wait for the
    // interval.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(poller.isPolling(), step.polls);
        EXPECT_EQ(refreshes, step.refreshes);
    }
}

TEST_F(Polling, FollowsMinimisingOfTheWindow)
{
    auto model = makeModel();
    QWidget window;
    window.resize(400, 300);
    window.show();
    // The rest makes sense only if the window counts as visible to begin with, so the test ends
    // here otherwise.
    ASSERT_TRUE(RunningStatePoller::hasVisibleWindow());
    // The refresh does nothing and no visibility callback is given. The test does not report the
    // window's state either; the poller has to notice it from the real window.
    RunningStatePoller poller(*model, {[] {}, {}});
    poller.setAppActive(true);
    EXPECT_TRUE(poller.isPolling());
    window.setWindowState(Qt::WindowMinimized);
    // The change of state reaches the poller through events, which must be processed before it is
    // asked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(poller.windowVisible());
    EXPECT_FALSE(poller.isPolling());
    window.setWindowState(Qt::WindowNoState);
    QCoreApplication::processEvents();
    EXPECT_TRUE(poller.windowVisible());
    EXPECT_TRUE(poller.isPolling());
}

// The delegate at launch: old repair work folders go, an interrupted cleanup
// becomes a report and a warning that shows with the window.
class Delegate : public test::ShellModelTest {
protected:
    // The process number keeps test runs that go on at the same time from using the same instance
    // name.
    QString instanceName() const { return QStringLiteral("test.%1.instance").arg(QCoreApplication::applicationPid()); }
};

TEST_F(Delegate, LaunchSweepsOldRepairFoldersAndRestoresAnInterruptedCleanup)
{
    const QString temp = platform::Locations::privateTemporaryDirectory();
    const QString old = temp + QStringLiteral("/SorvaneRepair-old");
    const QString fresh = temp + QStringLiteral("/SorvaneRepair-fresh");
    ASSERT_TRUE(QDir().mkpath(old));
    ASSERT_TRUE(QDir().mkpath(fresh));
    // Two days are 2 * 86400 = 172800 seconds. The folder named fresh keeps its present time and
    // must survive the same sweep.
    const qint64 twoDaysAgo = QDateTime::currentSecsSinceEpoch() - 2 * 86400;
    // The first entry is the access time and the second the modification time; both are set back,
    // so either one marks the folder as old.
    const struct timespec times[2] = {{twoDaysAgo, 0}, {twoDaysAgo, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(old).constData(), times, 0), 0);
    CleanupExecutionJournal journal = CleanupJournalStore::begin(QStringLiteral("Quillpad"), 3);
    // One move is recorded and the journal is then left unfinished, which is how an interrupted
    // cleanup looks at the next launch. The warning checked below counts this 1 item.
    CleanupJournalStore::recordMoved(QStringLiteral("Cache"), 100, journal);

    SorvaneApplicationDelegate delegate(ScreenTable::standard(), instanceName());
    // Set before the launch, so the window is placed in a known area and not by the screen of the
    // machine.
    delegate.mainWindowController().setVisibleAreaForTesting({0, 0, 1920, 1080});
    ASSERT_TRUE(delegate.applicationDidFinishLaunching());
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_TRUE(QFileInfo::exists(fresh));
    // Asserted because the next line takes the first report from the list.
    ASSERT_FALSE(delegate.model().reports().isEmpty());
    EXPECT_EQ(delegate.model().reports().first().appName, QStringLiteral("Interrupted: Quillpad"));
    EXPECT_EQ(delegate.model().actionResultKind(), ActionResultKind::warning);
    ASSERT_TRUE(delegate.mainWindowController().window()->isVisible());
    auto* content = delegate.mainWindowController().window()->findChild<ContentView*>();
    ASSERT_TRUE(content);
    // The warning comes up once the window is there.
    ASSERT_TRUE(test::waitUntil([&] { return content->resultPresenter()->sheet() != nullptr; }));
    EXPECT_TRUE(content->resultPresenter()->sheet()->findChild<QTextEdit*>(QStringLiteral("resultMessage"))
                    ->toPlainText()
                    .startsWith(QStringLiteral("A previous cleanup was interrupted. 1 item was")));
}

TEST_F(Delegate, MenuRescanIsForcedAndShowsTheWindow)
{
    SorvaneApplicationDelegate delegate(ScreenTable::standard(), instanceName());
    delegate.mainWindowController().setVisibleAreaForTesting({0, 0, 1920, 1080});
    ASSERT_TRUE(delegate.applicationDidFinishLaunching());
    // The window is closed first, so that finding it visible later shows that the menu command
    // brought it back.
    delegate.mainWindowController().window()->close();
    // A scan already runs: the menu's scan is forced and its result wins.
    QFuture<void> first = delegate.model().scan();
    // Makes sure that the first scan is still running when the menu asks for another; otherwise
    // the overlap would not be tested.
    ASSERT_TRUE(delegate.model().isScanning());
    delegate.rescanFromMenu();
    EXPECT_TRUE(delegate.mainWindowController().window()->isVisible());
    // The first scan's future must finish too: the forced scan may take over its result but may
    // not leave it pending.
    ASSERT_TRUE(test::waitUntil([&] { return !delegate.model().isScanning() && first.isFinished(); }, 60000));
    EXPECT_EQ(delegate.model().apps().size(), 2);
    EXPECT_TRUE(delegate.model().hasCompletedInitialScan());
}

TEST_F(WiredWindow, ScreensTakeTheAccentOfTheAppearance)
{
    // These are the light and dark accent values, 0x086C47 and 0x8DDBB1, written channel by
    // channel.
    for (const auto& [theme, accent] : {std::pair{test::Theme::light, QColor(0x08, 0x6C, 0x47)},
                                        std::pair{test::Theme::dark, QColor(0x8D, 0xDB, 0xB1)}}) {
        // The window is already open when the palette changes, so this covers widgets that have to
        // adapt and not ones built under the new palette.
        test::ThemeSwitch appearance(theme);
        QCoreApplication::processEvents();
        EXPECT_EQ(router()->currentScreen()->palette().color(QPalette::Highlight), accent);
        EXPECT_EQ(toolbar()->languagePicker()->palette().color(QPalette::Highlight), accent);
    }
}

namespace {

// Qt's own texts of a file panel: its labels and its buttons.
struct PanelTexts {
    // A text whose widget is not found is left empty, so it shows up as a difference in the
    // comparison.
    QString lookIn;
    QString fileName;
    QString fileType;
    QString accept;
    QString reject;
    // Compares all the texts in one go, which lets a test match a whole panel with a single
    // EXPECT_EQ.
    bool operator==(const PanelTexts&) const = default;
};

// GoogleTest uses this to print both sides when a comparison fails. It stands beside the struct so
// that it is found through the argument's type.
std::ostream& operator<<(std::ostream& out, const PanelTexts& texts)
{
    return out << QStringList {texts.lookIn, texts.fileName, texts.fileType, texts.accept, texts.reject}
                      .join(QStringLiteral(" | "))
                      .toStdString();
}

// What the file panel that `opening` opens shows; the panel is then dismissed.
// Nothing when no panel came up.
std::optional<PanelTexts> textsOfPanelOpenedBy(const std::function<void()>& opening)
{
    std::optional<PanelTexts> seen;
    QElapsedTimer waited;
    waited.start();
    // opening() does not return while a modal panel is up, but the panel's own event loop keeps
    // timers running. The reading and closing therefore happen in this timer.
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* panel = qobject_cast<QFileDialog*>(modal);
        if (!panel || !panel->isVisible()) {
            // Something else in the way: closed, so the test ends.
            if (modal && waited.elapsed() > 20'000)
                modal->close();
            // No panel yet: the next beat, 20 milliseconds later, looks again.
            return;
        }
        // The parts are found by the object names they carry inside Qt's own dialog, so this works
        // with that dialog and not with a native one.
        const auto label = [&](const char* name) {
            const auto* found = panel->findChild<QLabel*>(QLatin1String(name));
            return found ? found->text() : QString();
        };
        const auto* buttons = panel->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        const auto button = [&](QDialogButtonBox::StandardButton which) {
            const QPushButton* found = buttons ? buttons->button(which) : nullptr;
            return found ? found->text() : QString();
        };
        seen = PanelTexts {label("lookInLabel"), label("fileNameLabel"), label("fileTypeLabel"),
                           button(QDialogButtonBox::Open), button(QDialogButtonBox::Cancel)};
        // Must come after the texts are read. It ends the panel's event loop, which lets opening()
        // return.
        panel->reject();
    });
    poll.start();
    opening();
    // Still empty if opening() returned without a panel having been read, which then differs from
    // any expected texts.
    return seen;
}

} // namespace

// Qt's own file panel speaks the window's language: from launch when the
// language was chosen before, and after every change in the window.
TEST_F(Delegate, QtsFilePanelsSpeakTheWindowsLanguage)
{
    const QString chineseFile = platform::QtTranslations::folder() + QStringLiteral("/qtbase_zh_CN.qm");
    if (!QFileInfo::exists(chineseFile))
        GTEST_SKIP() << "Qt's translations are not installed (" << chineseFile.toStdString()
                     << "): install the package qt6-translations-l10n";
    // What Qt's own catalogue says for each text, looked up, not guessed.
    QTranslator catalogue;
    // The catalogue is only loaded and asked directly, not installed, so the application's own
    // texts are left for the delegate to change.
    ASSERT_TRUE(catalogue.load(chineseFile));
    const PanelTexts english {QStringLiteral("Look in:"), QStringLiteral("File &name:"), QStringLiteral("Files of type:"),
                              QStringLiteral("&Open"), QStringLiteral("Cancel")};
    // Cancel is looked up under QPlatformTheme and the other texts under QFileDialog, since a
    // translation is found only in its own context.
    const PanelTexts chinese {catalogue.translate("QFileDialog", "Look in:"), catalogue.translate("QFileDialog", "File &name:"),
                              catalogue.translate("QFileDialog", "Files of type:"), catalogue.translate("QFileDialog", "&Open"),
                              catalogue.translate("QPlatformTheme", "Cancel")};
    // translate() gives an empty string for a text it does not have. Asking for a Chinese
    // character in each one keeps an empty or English text from becoming the expected value.
    for (const QString& text : {chinese.lookIn, chinese.fileName, chinese.fileType, chinese.accept, chinese.reject})
        ASSERT_TRUE(text.contains(QRegularExpression(QStringLiteral("\\p{Han}")))) << text.toStdString();

    // Stored before the delegate exists, so the first panel shows whether the launch itself takes
    // up the language.
    QSettings().setValue(AppModel::languageSettingsKey, QStringLiteral("简体中文"));
    {
        // Lives in its own block, so that it has been destroyed when the last check asks Qt for
        // its text.
        SorvaneApplicationDelegate delegate(ScreenTable::standard(), instanceName());
        delegate.mainWindowController().setVisibleAreaForTesting({0, 0, 1920, 1080});
        ASSERT_TRUE(delegate.applicationDidFinishLaunching());
        // Each call opens a new panel. A panel kept from before could still show the texts of the
        // earlier language.
        const auto opened = [&] { return textsOfPanelOpenedBy([&] { delegate.chooseRepairFileFromMenu(); }); };
        EXPECT_EQ(opened(), chinese) << "at launch";
        delegate.model().setLanguage(QStringLiteral("English"));
        EXPECT_EQ(opened(), english);
        delegate.model().setLanguage(QStringLiteral("简体中文"));
        EXPECT_EQ(opened(), chinese);
    }
    // Qt's texts go back to English with the delegate.
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), english.lookIn);
}

TEST_F(Delegate, TerminationEndsTheChildProcessesItStarted)
{
    SorvaneApplicationDelegate delegate(ScreenTable::standard(), instanceName());
    // run() waits for its child process, so it goes to another thread and leaves this one free to
    // end it.
    QFuture<int> child = QtConcurrent::run([] { return CommandRunner::run(QStringLiteral("/bin/sleep"), {QStringLiteral("60")}).status; });
    // The child must be counted as running before the delegate terminates, or there would be
    // nothing to end.
    ASSERT_TRUE(test::waitUntil([] { return CommandRunner::detail::activeProcessCount() == 1; }));
    delegate.applicationWillTerminate();
    // The limit of 20 seconds is well under the 60 the child would sleep, so a child that simply
    // ran to its end cannot pass.
    ASSERT_TRUE(test::waitUntil([&] { return child.isFinished(); }, 20000));
    // A sleep that finishes by itself reports 0; any other status shows that it was cut short.
    EXPECT_NE(child.result(), 0);
    EXPECT_EQ(CommandRunner::detail::activeProcessCount(), 0);
}
