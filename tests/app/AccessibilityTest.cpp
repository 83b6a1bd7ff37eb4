// The window as assistive technology meets it, through Qt's accessibility
// interface: what can be clicked is a button with a name, the sidebar's rows
// open their screen when pressed, and an empty cell says that it is empty.
#include "ApplicationScreens.h"

#include "core/I18n.h"
#include "core/RawValue.h"
#include "model/AppModel.h"
#include "shell/ContentFrame.h"
#include "shell/ContentToolbar.h"
#include "shell/ContentView.h"
#include "shell/DetailRouter.h"
#include "shell/SidebarProductHeader.h"
#include "shell/SidebarRow.h"
#include "shell/SidebarView.h"
#include "shell/SorvaneMainWindowController.h"
#include "uninstall/AppListView.h"

#include "support/FocusRing.h"
#include "support/ModelTest.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

using namespace sorvane;
using namespace sorvane::test;

namespace {

// Applications, one running and one not, so the status column shows both.
void addApplications(AppModel& model)
{
    QList<AppInfo> apps;
    for (int i = 0; i < 2; ++i) {
        AppInfo a;
        a.name = QStringLiteral("Notely %1").arg(i);
        a.id = a.path = QStringLiteral("/Applications/") + a.name + QStringLiteral(".app");
        a.bundleIdentifier = QStringLiteral("com.example.notely%1").arg(i);
        a.sizeBytes = qint64(i + 1) * 50'000'000;
        a.isRunning = i == 0;
        apps << a;
    }
    model.setApps(apps);
    model.setHasCompletedInitialScan(true);
    model.setStartupApps(apps);
    model.setHasScannedStartupItems(true);
}

// Whether the role is one a person's reader announces as something to press.
bool isButtonRole(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonDropGrid:
    case QAccessible::PageTab:
        return true;
    default:
        return false;
    }
}

// Whether the widget takes a click itself: a button, or a control that shows
// the pointing hand of its own.
bool isClickable(const QWidget* widget)
{
    if (widget->testAttribute(Qt::WA_TransparentForMouseEvents))
        return false;
    if (qobject_cast<const QAbstractButton*>(widget))
        return true;
    return widget->testAttribute(Qt::WA_SetCursor) && widget->cursor().shape() == Qt::PointingHandCursor;
}

QString describe(const QWidget* widget)
{
    QString text = QString::fromLatin1(widget->metaObject()->className()) + QStringLiteral(" '") + widget->objectName()
                   + QLatin1Char('\'');
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget); button && !button->text().isEmpty())
        text += QStringLiteral(" \"") + button->text() + QLatin1Char('"');
    return text;
}

// What assistive technology is told wrongly about the visible controls of
// `window`: a clickable control that is no button or has no name, and a name
// that is only a dash (a reader says "em dash" for an empty cell).
QStringList accessibilityFaults(QWidget* window)
{
    QStringList faults;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(window))
            continue;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
        if (!face)
            continue;
        const QString name = face->text(QAccessible::Name).trimmed();
        if (isClickable(widget)) {
            if (!isButtonRole(face->role()))
                faults << describe(widget) + QStringLiteral(" has role ") + QString::number(face->role());
            if (name.isEmpty())
                faults << describe(widget) + QStringLiteral(" has no name");
        }
        static const QStringList dashes {QStringLiteral("—"), QStringLiteral("–"), QStringLiteral("-")};
        if (dashes.contains(name))
            faults << describe(widget) + QStringLiteral(" is named only \"") + name + QLatin1Char('"');
    }
    return faults;
}

class Accessibility : public ModelTest {
protected:
    struct Window {
        std::unique_ptr<AppModel> model;
        ContentView* view = nullptr;
        std::unique_ptr<SorvaneMainWindowController> controller;
    };
    static Window openWindow(const QString& language)
    {
        Window w;
        w.model = makeModel(language);
        addApplications(*w.model);
        w.controller = std::make_unique<SorvaneMainWindowController>(
            [&w] { return w.view = new ContentView(*w.model, ApplicationScreens::table()); }, SorvaneMenus::Target {});
        w.controller->setVisibleAreaForTesting(QRectF(0, 0, 1920, 1080));
        w.controller->show();
        return w;
    }
};

} // namespace

// Every screen in both languages: each control a person can click is announced
// as a button with its name, and no cell is read out as a dash.
TEST_F(Accessibility, EveryClickableControlIsAButtonWithAName)
{
    for (const QString& language : {QStringLiteral("English"), QStringLiteral("简体中文")}) {
        Window w = openWindow(language);
        QWidget* window = w.controller->window();
        for (const SidebarItem item : allCases<SidebarItem>()) {
            SCOPED_TRACE((language + QLatin1Char(' ') + rawValue(item)).toStdString());
            w.model->setSelectedSidebarItem(item);
            ASSERT_TRUE(waitUntil([&] {
                return w.view->frame()->router()->currentScreen() && w.view->frame()->router()->currentItem() == item;
            }));
            QCoreApplication::processEvents();
            EXPECT_EQ(accessibilityFaults(window).join(QLatin1Char('\n')).toStdString(), "");
        }
        // An application's details opened in the Apps list, with their buttons.
        w.model->setSelectedSidebarItem(SidebarItem::apps);
        ASSERT_TRUE(waitUntil([&] { return w.view->frame()->router()->currentItem() == SidebarItem::apps; }));
        QWidget* screen = w.view->frame()->router()->currentScreen();
        auto* list = qobject_cast<AppListView*>(screen) ? qobject_cast<AppListView*>(screen) : screen->findChild<AppListView*>();
        ASSERT_TRUE(list);
        ASSERT_FALSE(list->apps().isEmpty());
        list->toggleRowExpanded(list->apps().first());
        ASSERT_TRUE(waitUntil([&] { return list->mirelExpanded().has_value(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(accessibilityFaults(window).join(QLatin1Char('\n')).toStdString(), "");
    }
}

// The Apps list's status column: an application that is not running shows a
// dash, and is read as what the dash means, in the window's language.
TEST_F(Accessibility, AnEmptyStatusCellSaysItIsEmpty)
{
    for (const QString& language : {QStringLiteral("English"), QStringLiteral("简体中文")}) {
        SCOPED_TRACE(language.toStdString());
        Window w = openWindow(language);
        w.model->setSelectedSidebarItem(SidebarItem::apps);
        ASSERT_TRUE(waitUntil([&] { return w.view->frame()->router()->currentItem() == SidebarItem::apps; }));
        QCoreApplication::processEvents();
        QStringList names;
        for (QWidget* status : w.controller->window()->findChildren<QWidget*>(QStringLiteral("rowStatus"))) {
            for (QLabel* label : status->findChildren<QLabel*>()) {
                if (label->text() == QStringLiteral("—"))
                    names << QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name);
            }
        }
        EXPECT_EQ(names.join(QLatin1Char('|')).toStdString(), I18n::t(QStringLiteral("emptyStatusCell"), language).toStdString());
        EXPECT_NE(I18n::t(QStringLiteral("emptyStatusCell"), language), QStringLiteral("emptyStatusCell"));
    }
}

// Pressing a sidebar row through its accessible press action, as a screen
// reader's "activate" does, opens that row's screen.
TEST_F(Accessibility, SidebarRowsOpenTheirScreenWhenPressed)
{
    Window w = openWindow(QStringLiteral("English"));
    const QList<SidebarRow*> rows = w.view->frame()->sidebar()->findChildren<SidebarRow*>();
    ASSERT_EQ(rows.size(), SidebarView::rowItems().size());
    // From the last row upward, so every press changes the screen.
    w.model->setSelectedSidebarItem(SidebarItem::settings);
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
        SidebarRow* row = *it;
        SCOPED_TRACE(rawValue(row->item()).toStdString());
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(row);
        ASSERT_TRUE(face);
        EXPECT_EQ(face->role(), QAccessible::Button);
        EXPECT_EQ(face->text(QAccessible::Name), row->text());
        QAccessibleActionInterface* actions = face->actionInterface();
        ASSERT_TRUE(actions);
        ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()))
            << actions->actionNames().join(QLatin1Char(',')).toStdString();
        actions->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_TRUE(waitUntil([&] {
            return w.view->frame()->router()->currentItem() == row->item() && w.view->frame()->router()->currentScreen();
        }));
        EXPECT_TRUE(row->isSelected());
        EXPECT_TRUE(face->state().selected);
    }
}

// The sidebar's header, rows and footer buttons, and the toolbar's controls,
// each show the keyboard's ring when the Tab key reaches them (the screens'
// own controls are checked with the window's layout).
TEST_F(Accessibility, EverySidebarAndToolbarControlTheKeyboardReachesDrawsItsRing)
{
    Window w = openWindow(QStringLiteral("English"));
    QWidget* window = w.controller->window();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_Tab);
    // The focus goes back to a control of the screen between two sidebar controls.
    QWidget* elsewhere = nullptr;
    for (QWidget* control : w.view->frame()->router()->currentScreen()->findChildren<QWidget*>()) {
        if ((control->focusPolicy() & Qt::TabFocus) && control->isVisibleTo(window) && control->isEnabled()) {
            elsewhere = control;
            break;
        }
    }
    ASSERT_TRUE(elsewhere);
    int checked = 0;
    QList<QWidget*> controls = w.view->frame()->sidebar()->findChildren<QWidget*>();
    controls += w.view->frame()->toolbar()->findChildren<QWidget*>();
    for (QWidget* control : controls) {
        if (!(control->focusPolicy() & Qt::TabFocus) || !control->isVisibleTo(window) || control->focusProxy())
            continue;
        ++checked;
        EXPECT_TRUE(drawsFocusRing(elsewhere, control)) << describe(control).toStdString();
    }
    EXPECT_GT(checked, SidebarView::rowItems().size());
}
