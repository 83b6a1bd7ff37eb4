// The three screens in the window: the sidebar's overview row and "Reports"
// button open them, an empty selection shows the home page, and an outcome of
// the history comes up in the window's one result sheet.
#include "HomeFixtures.h"

#include "support/ThemeSwitch.h"
#include "home/AppHomeView.h"
#include "home/HistoryView.h"
#include "home/HomeScreens.h"
#include "home/OverviewView.h"
#include "removal/CleanupHistoryLocation.h"
#include "removal/ReportStore.h"
#include "shell/ActionResultPresenter.h"
#include "shell/ContentFrame.h"
#include "shell/ContentView.h"
#include "shell/DetailRouter.h"
#include "shell/PlaceholderScreen.h"
#include "shell/SidebarRow.h"
#include "shell/SidebarView.h"
#include "support/Screenshots.h"

#include <QPushButton>
#include <gtest/gtest.h>

using namespace sorvane;
using namespace sorvane::test;

namespace {

// Tests call open() themselves, since it is not part of the set-up. That lets them put files or a
// theme in place before the model and the window are made.
class HomeWindowTest : public HomeTest {
protected:
    void open()
    {
        model = makeModel();
        ScreenTable screens = ScreenTable::standard();
        // The home screens have to be in the table before the window is built from it.
        HomeScreens::addTo(screens);
        view = std::make_unique<ContentView>(*model, screens);
        view->resize(1260, 760);
        view->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        // The view works on a reference to the model, so it has to go first. Both go before the
        // base class takes its environment down.
        view.reset();
        model.reset();
        HomeTest::TearDown();
    }
    // The router is asked on each call, because a change of the selection replaces the screen and
    // a kept pointer could dangle.
    QWidget* screen() const { return view->frame()->router()->currentScreen(); }
    // A button is found by its object name, which is the raw value of its sidebar item. Null means
    // that the sidebar has no such button.
    QPushButton* footerButton(SidebarItem item) const
    {
        for (QPushButton* button : view->frame()->sidebar()->footerButtons())
            if (button->objectName() == rawValue(item))
                return button;
        return nullptr;
    }

    std::unique_ptr<AppModel> model;
    std::unique_ptr<ContentView> view;
};

TEST_F(HomeWindowTest, TheSidebarAndAnEmptySelectionOpenTheScreens)
{
    open();
    ASSERT_NE(footerButton(SidebarItem::history), nullptr);
    footerButton(SidebarItem::history)->click();
    // The cast gives null for any other screen, so the wait ends only when the expected type is
    // showing.
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<HistoryView*>(screen()) != nullptr; }));

    for (SidebarRow* row : view->frame()->sidebar()->rows())
        if (row->item() == SidebarItem::overview)
            row->click();
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<OverviewView*>(screen()) != nullptr; }));

    model->setSelectedSidebarItem(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<AppHomeView*>(screen()) != nullptr; }));
    EXPECT_EQ(view->findChild<PlaceholderScreen*>(), nullptr);
}

TEST_F(HomeWindowTest, AClearThatCannotBeSavedComesUpInTheResultSheet)
{
    // The report is stored before open(), so that the model made there has something to clear.
    ASSERT_EQ(ReportStore::save({makeReport("Quill", {"Quill.app"}, {}, QDateTime::currentDateTime())}).error,
              std::nullopt);
    open();
    model->setSelectedSidebarItem(SidebarItem::history);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<HistoryView*>(screen()) != nullptr; }));
    // The folder becomes unwritable only after the report is saved and the history is open, so
    // clearing is the step that fails. The object has to stay in scope until then.
    UnwritableFolder folder(CleanupHistoryLocation::directory());
    // Permissions don't hold for every account, the superuser for one. Without the block the clear
    // would succeed and the test would prove nothing, so it is skipped.
    if (!folder.holds())
        GTEST_SKIP() << "no way to make a folder unwritable here (neither mode bits nor the immutable flag hold)";
    qobject_cast<HistoryView*>(screen())->clearButton()->click();
    ASSERT_TRUE(waitUntil([&] { return view->resultPresenter()->sheet() && view->resultPresenter()->sheet()->isVisible(); }));
    // The failed save must leave the report in the model, in line with what is still on disk.
    EXPECT_EQ(model->reports().size(), 1);
}

TEST_F(HomeWindowTest, Screenshots)
{
    for (const Theme theme : {Theme::light, Theme::dark}) {
        ThemeSwitch switched(theme);
        open();
        const QString suffix = theme == Theme::dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        model->setSelectedSidebarItem(SidebarItem::overview);
        saveScreenshot(view.get(), QStringLiteral("home-window-overview") + suffix);
        // The language changes while the window is open, so these pictures also show whether the
        // existing parts are translated again.
        model->setLanguage(kChinese);
        model->setSelectedSidebarItem(SidebarItem::history);
        saveScreenshot(view.get(), QStringLiteral("home-window-history-zh") + suffix);
        model->setSelectedSidebarItem(std::nullopt);
        saveScreenshot(view.get(), QStringLiteral("home-window-home-zh") + suffix);
        // The view has to be gone before the next open(), which assigns a new model first and
        // would destroy the old one while the view still refers to it.
        view.reset();
        model.reset();
    }
}

} // namespace
