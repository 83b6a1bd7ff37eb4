// The focus keeper's rules on a small window: a sidebar button outside the
// area, and in it a work card (its start button, a Cancel, a results list that
// fills when the work ends) beside a search field and a list of rows that its
// screen builds afresh.
#include "shell/WorkFocus.h"

#include "support/IsolatedEnvironment.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

using namespace sorvane;
using namespace sorvane::test;

namespace {

struct WorkWindow {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QPushButton* sidebar = nullptr;
    QWidget* area = nullptr;
    QLineEdit* search = nullptr;
    QWidget* card = nullptr;
    QPushButton* start = nullptr;
    QPushButton* cancel = nullptr;
    QListWidget* results = nullptr;
    QWidget* rows = nullptr;
    shell::WorkFocus* keeper = nullptr;

    WorkWindow()
    {
        auto* row = new QHBoxLayout(window.get());
        sidebar = new QPushButton(QStringLiteral("Sidebar"));
        row->addWidget(sidebar);
        area = new QWidget;
        row->addWidget(area);
        auto* column = new QVBoxLayout(area);
        search = new QLineEdit;
        column->addWidget(search);
        card = new QWidget;
        column->addWidget(card);
        auto* inCard = new QVBoxLayout(card);
        start = new QPushButton(QStringLiteral("Scan"));
        cancel = new QPushButton(QStringLiteral("Cancel"));
        cancel->hide();
        results = new QListWidget;
        results->hide();
        inCard->addWidget(start);
        inCard->addWidget(cancel);
        inCard->addWidget(results);
        rows = new QWidget;
        new QVBoxLayout(rows);
        column->addWidget(rows);
        buildRows();
        keeper = new shell::WorkFocus(area);
        window->show();
        window->activateWindow();
    }
    // The work as a screen shows it: the start button gives way to Cancel.
    void workStarts(bool rebuilt)
    {
        cancel->show();
        if (rebuilt) {
            delete start;
            start = new QPushButton(QStringLiteral("Scan Again"), card);
            start->hide();
        } else {
            start->hide();
        }
    }
    void buildRows()
    {
        for (int i = 0; i < 3; ++i) {
            auto* row = new QCheckBox(QStringLiteral("Row %1").arg(i));
            row->setObjectName(QStringLiteral("row%1").arg(i));
            rows->layout()->addWidget(row);
        }
    }
    QWidget* row(int i) const { return rows->findChild<QWidget*>(QStringLiteral("row%1").arg(i)); }
    // The screen rebuilds its rows after a tick and puts the focus back on the
    // row that had it, as a list of widgets does.
    void rebuildRows()
    {
        const QString focused = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
        qDeleteAll(rows->findChildren<QCheckBox*>());
        buildRows();
        if (QWidget* again = rows->findChild<QWidget*>(focused))
            again->setFocus(Qt::OtherFocusReason);
    }
    void workEnds(int found)
    {
        for (int i = 0; i < found; ++i)
            results->addItem(QStringLiteral("found %1").arg(i));
        results->setVisible(found > 0);
        cancel->hide();
        start->show();
    }
};

struct Case {
    const char* name;
    // Where the person is when the work starts.
    std::function<QWidget*(WorkWindow&)> from;
    // What happens meanwhile.
    std::function<void(WorkWindow&)> meanwhile;
    int found;
    std::function<QWidget*(WorkWindow&)> expected;
    // The card rebuilt as the work starts: its button deleted, not hidden.
    bool rebuilt = false;
    // The screen's own change instead of a work.
    std::function<void(WorkWindow&)> screenChanges = {};
    // What happens once the work has ended.
    std::function<void(WorkWindow&)> afterwards = {};
};

// A review sheet of the screen's own, with rows, opened over the window
// while the work runs and closed once it has ended.
void openSheet(WorkWindow& w)
{
    auto* sheet = new QDialog(w.area);
    auto* rows = new QListWidget(sheet);
    rows->addItems({QStringLiteral("one"), QStringLiteral("two")});
    (new QVBoxLayout(sheet))->addWidget(rows);
    sheet->setObjectName(QStringLiteral("sheet"));
    sheet->open();
    EXPECT_TRUE(waitUntil([sheet] { return QApplication::activeWindow() == sheet; }));
    rows->setFocus(Qt::TabFocusReason);
}
void closeSheet(WorkWindow& w)
{
    auto* sheet = w.area->findChild<QDialog*>(QStringLiteral("sheet"));
    ASSERT_TRUE(sheet);
    sheet->reject();
    delete sheet;
    // The desktop hands the window back its keyboard.
    w.window->activateWindow();
    EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == w.window.get(); }));
}

} // namespace

class WorkFocusTest : public IsolatedTest {};

TEST_F(WorkFocusTest, TheFocusStaysWithTheWork)
{
    const Case cases[] = {
        {"results take the focus from the button that started them", [](WorkWindow& w) { return w.start; }, {}, 3,
         [](WorkWindow& w) -> QWidget* { return w.results; }},
        {"nothing found: back to the button", [](WorkWindow& w) { return w.start; }, {}, 0,
         [](WorkWindow& w) -> QWidget* { return w.start; }},
        {"a focus elsewhere in the screen stays", [](WorkWindow& w) { return w.search; }, {}, 3,
         [](WorkWindow& w) -> QWidget* { return w.search; }},
        {"the person's own move during the work stays", [](WorkWindow& w) { return w.start; },
         [](WorkWindow& w) { w.sidebar->setFocus(Qt::TabFocusReason); }, 3,
         [](WorkWindow& w) -> QWidget* { return w.sidebar; }},
        {"a button deleted under the focus: its results", [](WorkWindow& w) { return w.start; }, {}, 3,
         [](WorkWindow& w) -> QWidget* { return w.results; }, true},
        {"a sheet opened during the work and closed after it: back to the button",
         [](WorkWindow& w) { return w.start; }, openSheet, 0, [](WorkWindow& w) -> QWidget* { return w.start; }, false, {},
         closeSheet},
        {"the row under the focus is rebuilt and the screen restores the focus on its successor",
         [](WorkWindow& w) { return w.row(1); }, {}, 0, [](WorkWindow& w) { return w.row(1); }, false,
         [](WorkWindow& w) { w.rebuildRows(); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        WorkWindow w;
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.window.get()));
        QWidget* from = test.from(w);
        from->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(from->hasFocus());
        if (test.screenChanges) {
            QWidget* before = from;
            test.screenChanges(w);
            ASSERT_NE(test.expected(w), before) << "the screen kept its rows";
            // The keeper has nothing left to make good, and the focus is where the screen put it.
            EXPECT_TRUE(waitUntil([&] { return !w.keeper->isKeeping(); }));
            QCoreApplication::processEvents();
            EXPECT_EQ(QApplication::focusWidget(), test.expected(w))
                << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
            continue;
        }
        w.workStarts(test.rebuilt);
        // While it runs the focus waits in the work's card, never outside the screen.
        if (from == w.start) {
            EXPECT_TRUE(waitUntil([&] { return w.cancel->hasFocus(); }));
        }
        if (test.meanwhile)
            test.meanwhile(w);
        w.workEnds(test.found);
        if (test.afterwards)
            test.afterwards(w);
        QWidget* expected = test.expected(w);
        EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == expected; }))
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
        if (expected == w.results) {
            EXPECT_EQ(w.results->currentRow(), 0);
        }
    }
}
