// The window as assistive technology meets it, through Qt's accessibility
// interface: what can be clicked is a button with a name, the sidebar's rows
// open their screen when pressed, an empty cell says that it is empty, and
// the rows of a removal review are check boxes a reader ticks and clears.
#include "ApplicationScreens.h"
#include "CrashLogs.h"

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
#include "uninstall/CleanupPlanSheet.h"
#include "uninstall/ReviewCandidateList.h"

#include "support/FocusRing.h"
#include "support/ModelTest.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QCheckBox>
#include <QLineEdit>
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

// What a reader would say wrongly of one accessible object: a name or a
// description that is markup (read out tag by tag), a check box it cannot toggle.
QStringList textAndCheckFaults(QAccessibleInterface* face, const QString& what)
{
    QStringList faults;
    for (const auto text : {QAccessible::Name, QAccessible::Description})
        if (Qt::mightBeRichText(face->text(text)))
            faults << what + QStringLiteral(" has markup for its ") + (text == QAccessible::Name ? QStringLiteral("name: ") : QStringLiteral("description: "))
                          + face->text(text);
    const QAccessible::State state = face->state();
    if (state.checkable && !state.disabled
        && !(face->actionInterface() && face->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction())))
        faults << what + QStringLiteral(" is a check box without a toggle action");
    return faults;
}

// What assistive technology is told wrongly about the visible controls of
// `window`: a clickable control that is no button or has no name, a text
// field without a name, a name that is only a dash (a reader says "em dash"
// for an empty cell), markup read as text, and a list's rows likewise.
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
        faults << textAndCheckFaults(face, describe(widget));
        if (qobject_cast<QLineEdit*>(widget) && name.isEmpty())
            faults << describe(widget) + QStringLiteral(" is a text field without a name");
        if (qobject_cast<QAbstractItemView*>(widget))
            for (int row = 0; row < std::min(face->childCount(), 60); ++row)
                if (QAccessibleInterface* item = face->child(row))
                    faults << textAndCheckFaults(item, describe(widget) + QStringLiteral(" row ") + QString::number(row));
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
// each show the keyboard's ring when the Tab key reaches them, clear of their
// label (the screens' own controls are checked with the window's layout).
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
        EXPECT_EQ(focusRingOverLabel(elsewhere, control).join(QLatin1Char('\n')).toStdString(), "") << describe(control).toStdString();
    }
    EXPECT_GT(checked, SidebarView::rowItems().size());
}

// The removal review's rows are check boxes to a reader: each says its file,
// whether it is ticked, and toggles as Space does, changing what is counted;
// its objects stay the same through the change, so the reader keeps its place.
TEST_F(Accessibility, RemovalReviewRowsAreCheckBoxesAReaderTicksAndClears)
{
    auto model = makeModel();
    const AppInfo app = crashLogApp(env(), 18);
    CleanupPlanSheet sheet(model.get(), app);
    sheet.show();
    QCoreApplication::processEvents();
    ReviewCandidateListView* list = sheet.candidateList();
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(list);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->role(), QAccessible::List);
    ASSERT_EQ(face->childCount(), app.cleanupCandidates.size());

    const auto walk = [&] {
        QList<QAccessibleInterface*> rows;
        for (int i = 0; i < face->childCount(); ++i)
            rows << face->child(i);
        return rows;
    };
    const QList<QAccessibleInterface*> rows = walk();
    const auto checkedRows = [&] {
        QList<bool> checked;
        for (QAccessibleInterface* row : rows)
            checked << row->state().checked;
        return checked;
    };
    for (int i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        QAccessibleInterface* row = rows[i];
        const CleanupCandidate& candidate = app.cleanupCandidates[i];
        const bool locked = candidate.path.startsWith(QLatin1String("/Library/"));
        EXPECT_EQ(row->role(), QAccessible::CheckBox);
        EXPECT_EQ(row->text(QAccessible::Name), candidate.path);
        EXPECT_TRUE(row->state().checkable);
        EXPECT_EQ(row->state().checked, sheet.selectedIDs().contains(candidate.id));
        EXPECT_EQ(row->state().disabled, locked);
        ASSERT_TRUE(row->actionInterface());
        EXPECT_EQ(row->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()), !locked);
        EXPECT_EQ(face->indexOfChild(row), i);
    }
    const QString twoSelected = sheet.selectionTotalText();
    ASSERT_TRUE(twoSelected.startsWith(QLatin1String("2 selected"))) << twoSelected.toStdString();

    // Three toggles tick three more rows.
    for (int i = 2; i < 5; ++i)
        rows[i]->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(sheet.selectionTotalText().startsWith(QLatin1String("5 selected"))) << sheet.selectionTotalText().toStdString();
    EXPECT_EQ(checkedRows().mid(0, 6), (QList<bool> {true, true, true, true, true, false}));
    // The same objects, still valid, stand for the same rows.
    EXPECT_EQ(walk(), rows);
    for (QAccessibleInterface* row : rows)
        EXPECT_TRUE(row->isValid());

    // Space on a row the reader ticked clears it, as a second toggle would.
    list->setFocus();
    list->setCurrentIndex(list->model()->index(4, 0));
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_FALSE(rows[4]->state().checked);
    rows[3]->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    rows[2]->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(sheet.selectionTotalText(), twoSelected);

    // The locked row stays as it is.
    rows.last()->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_FALSE(rows.last()->state().checked);
    EXPECT_EQ(sheet.selectionTotalText(), twoSelected);
    EXPECT_EQ(walk(), rows);
}

// A check box of the Apps list's rows toggled by a reader chooses its
// application, as a click on it does.
TEST_F(Accessibility, AnAppRowsCheckBoxTogglesThroughTheReaderAsByClick)
{
    Window w = openWindow(QStringLiteral("English"));
    w.model->setSelectedSidebarItem(SidebarItem::apps);
    ASSERT_TRUE(waitUntil([&] { return w.view->frame()->router()->currentItem() == SidebarItem::apps; }));
    QWidget* screen = w.view->frame()->router()->currentScreen();
    auto* list = qobject_cast<AppListView*>(screen) ? qobject_cast<AppListView*>(screen) : screen->findChild<AppListView*>();
    ASSERT_TRUE(list);
    const auto box = [&] { return list->findChild<QCheckBox*>(QStringLiteral("rowCheckbox")); };
    ASSERT_TRUE(waitUntil([&] { return box() != nullptr; }));
    ASSERT_FALSE(list->mirelApp().has_value());
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(box());
    ASSERT_TRUE(face && face->actionInterface());
    EXPECT_TRUE(face->state().checkable);
    face->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(waitUntil([&] { return list->mirelApp().has_value() && box() && box()->isChecked(); }));
}
