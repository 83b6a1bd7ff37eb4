/*
 * Checks which context button the toolbar offers for a screen, and which signals the button and
 * the language picker send. The first two tests call the static contextButton() on plain State
 * values, with no widget involved. The last one drives a real toolbar, where the button also
 * depends on whether something is connected to the signal it would send.
 */
#include "shell/ContentToolbar.h"

#include <QComboBox>
#include <QSignalSpy>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace sorvane;
using Action = ContentToolbar::Action;

namespace {
// Leaves the busy flags at their defaults, so the result describes an idle screen; nullopt means
// that no screen is selected.
ContentToolbar::State state(std::optional<SidebarItem> item, const char* language = "English")
{
    ContentToolbar::State s;
    s.selection = item;
    s.language = QString::fromUtf8(language);
    return s;
}
} // namespace

TEST(ContentToolbar, ContextButtonPerScreen)
{
    const QList<SidebarItem> rescanItems = {SidebarItem::overview,   SidebarItem::apps,         SidebarItem::disk,
                                            SidebarItem::installers, SidebarItem::leftovers,    SidebarItem::proxyReset,
                                            SidebarItem::startupItems, SidebarItem::stubborn,   SidebarItem::cleanupPlans};
    // Walks all sidebar items, so a newly added one is expected to have no button until it is
    // named here.
    for (SidebarItem item : allCases<SidebarItem>()) {
        SCOPED_TRACE(rawValue(item).toStdString());
        const auto button = ContentToolbar::contextButton(state(item));
        if (item == SidebarItem::repair)
            EXPECT_EQ(button.action, Action::chooseFile);
        else if (item == SidebarItem::recovery)
            EXPECT_EQ(button.action, Action::refreshMedia);
        else if (rescanItems.contains(item))
            EXPECT_EQ(button.action, Action::rescan);
        else
            EXPECT_EQ(button.action, Action::none);
    }
    EXPECT_EQ(ContentToolbar::contextButton(state(std::nullopt)).action, Action::none);
}

TEST(ContentToolbar, BusyStatesAndTexts)
{
    struct Case {
        const char* name;
        ContentToolbar::State state;
        // The expected values are the action, label, icon name, whether a spinner shows, and
        // whether the button is enabled. Spinner and enabled are separate: diagnosing gives true
        // and false, exporting gives false and false.
        ContentToolbar::ContextButton expected;
    };
    // Takes the state by value and returns the changed copy, which lets one flag be set inside the
    // table's initializer.
    auto with = [](ContentToolbar::State s, auto change) {
        change(s);
        return s;
    };
    const Case cases[] = {
        {"choose file", state(SidebarItem::repair), {Action::chooseFile, "Choose File", "folder", false, true}},
        {"diagnosing: spinner, disabled", with(state(SidebarItem::repair), [](auto& s) { s.isDiagnosingRepair = true; }),
         {Action::chooseFile, "Choose File", "folder", true, false}},
        {"exporting: label kept, disabled", with(state(SidebarItem::repair, "简体中文"), [](auto& s) { s.repairInProgress = true; }),
         {Action::chooseFile, "选择文件", "folder", false, false}},
        {"refresh media never disabled", with(state(SidebarItem::recovery), [](auto& s) { s.isScanning = true; }),
         {Action::refreshMedia, "Refresh Media", "arrow.clockwise", false, true}},
        {"rescan in Chinese", state(SidebarItem::leftovers, "简体中文"), {Action::rescan, "重新扫描", "arrow.clockwise", false, true}},
        {"leftover scan running", with(state(SidebarItem::leftovers), [](auto& s) { s.isScanningLeftovers = true; }),
         {Action::rescan, "Rescan", "arrow.clockwise", true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ContentToolbar::contextButton(c.state), c.expected);
    }
}

TEST(ContentToolbar, SignalsOfThePickerAndTheButton)
{
    ContentToolbar toolbar(state(SidebarItem::apps));
    toolbar.show();
    // Nobody serves the rescan yet: no button.
    EXPECT_FALSE(toolbar.contextToolButton()->isVisible());
    // A QSignalSpy is a real connection, so creating the spies is what gives the toolbar its
    // listeners. No state is set before the next visibility check; the button has to appear
    // because of the connections alone.
    QSignalSpy languages(&toolbar, &ContentToolbar::languageChosen);
    QSignalSpy rescans(&toolbar, &ContentToolbar::rescanRequested);
    QSignalSpy files(&toolbar, &ContentToolbar::chooseFileRequested);
    EXPECT_TRUE(toolbar.contextToolButton()->isVisible());
    ASSERT_EQ(toolbar.languagePicker()->count(), 2);
    // Emits the picker's signal directly, as a user's choice would. Index 1 is the Chinese entry,
    // and the signal carries the language's name, not the index.
    toolbar.languagePicker()->activated(1);
    EXPECT_EQ(languages.last().at(0).toString(), "简体中文");
    toolbar.contextToolButton()->click();
    EXPECT_EQ(rescans.count(), 1);
    // The same button now sends the other signal, since its action follows the current state.
    toolbar.setState(state(SidebarItem::repair));
    toolbar.contextToolButton()->click();
    EXPECT_EQ(files.count(), 1);
    // Settings has no context action, so the button hides even though the spies are still
    // connected.
    toolbar.setState(state(SidebarItem::settings));
    EXPECT_FALSE(toolbar.contextToolButton()->isVisible());
}
