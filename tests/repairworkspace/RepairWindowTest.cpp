// The File Repair screen in the application's window: the File menu's command
// and the toolbar button reach the chooser, and a chosen file is repaired from
// end to end through the screen's own buttons.
#include "RepairWorkspaceFixtures.h"

#include "repairworkspace/RepairWorkspacePanel.h"
#include "repairworkspace/ZadiDezurEziView.h"
#include "shell/ContentFrame.h"
#include "shell/ContentToolbar.h"
#include "shell/ContentView.h"
#include "shell/DetailRouter.h"
#include "shell/ScreenTable.h"
#include "shell/SorvaneApplicationDelegate.h"
#include "support/Screenshots.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QPushButton>
#include <QToolButton>

namespace sorvane::test {
namespace {

using RepairWindowTest = RepairWorkspaceTest;

TEST_F(RepairWindowTest, AFileChosenFromTheMenuIsRepairedEndToEnd)
{
    ScreenTable screens = ScreenTable::standard();
    // Puts the real repair screen into the standard table. This must happen before the table is
    // moved into the delegate.
    screens.set(SidebarItem::repair, [](AppModel& shown) { return new ZadiDezurEziView(shown); });
    // The process id makes the name differ between test runs that go on side by side.
    SorvaneApplicationDelegate delegate(std::move(screens),
                                        QStringLiteral("test.repair.%1").arg(QCoreApplication::applicationPid()));
    // Set before launch, so that the window is placed by this area and not by the machine's
    // display.
    delegate.mainWindowController().setVisibleAreaForTesting({0, 0, 1920, 1080});
    ASSERT_TRUE(delegate.applicationDidFinishLaunching());
    // The delegate has its own model, so this test reads that one and not the fixture's. The
    // panels are still answered by the fixture.
    AppModel& shown = delegate.model();
    auto* content = delegate.mainWindowController().window()->findChild<ContentView*>();
    ASSERT_NE(content, nullptr);

    const QString pdf = brokenXrefPdf();
    // Read before the repair, to compare byte for byte with the source after the export.
    const QByteArray original = contents(pdf);
    openAnswers = {{pdf}};
    delegate.chooseRepairFileFromMenu();
    EXPECT_EQ(shown.selectedSidebarItem(), SidebarItem::repair);
    auto* screen = qobject_cast<ZadiDezurEziView*>(content->frame()->router()->currentScreen());
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(shown.repairJobs().size(), 1);
    ASSERT_TRUE(waitUntil([&] { return !shown.isDiagnosingRepair(); }, 120000));

    // The toolbar's button opens the same chooser.
    QToolButton* chooseFile = content->frame()->toolbar()->contextToolButton();
    ASSERT_TRUE(chooseFile->isVisible());
    chooseFile->click();
    // The only answer was used by the menu's chooser, so this second panel is dismissed and adds
    // nothing.
    EXPECT_EQ(openPanels.size(), 2);

    saveAnswer = outFolder() + "/report-repaired.pdf";
    QPushButton* exportButton = screen->workspacePanel()->summaryCard()->exportButton();
    ASSERT_NE(exportButton, nullptr);
    exportButton->click();
    // The click returns no future, so both the outcome and the idle flag are polled.
    ASSERT_TRUE(waitUntil([&] { return shown.repairJobs().first().outcome.has_value() && !shown.repairInProgress(); },
                          120000));
    EXPECT_GT(QFileInfo(*saveAnswer).size(), 0);
    EXPECT_EQ(contents(pdf), original);
    EXPECT_TRUE(shown.showActionAlert());
    EXPECT_EQ(shown.repairHistory().size(), 1);
    saveScreenshot(delegate.mainWindowController().window(), QStringLiteral("repair-window-exported-en-light"));
    shown.setShowActionAlert(false);
}

} // namespace
} // namespace sorvane::test
