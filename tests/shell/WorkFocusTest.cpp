// The focus keeper's rules on a small window: a sidebar button outside the
// area, and in it a work card (its start button, a Cancel, a results list that
// fills when the work ends) beside a search field.
#include "shell/WorkFocus.h"

#include "support/IsolatedEnvironment.h"

#include <QApplication>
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
        new shell::WorkFocus(area);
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
};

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
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        WorkWindow w;
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.window.get()));
        QWidget* from = test.from(w);
        from->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(from->hasFocus());
        w.workStarts(test.rebuilt);
        // While it runs the focus waits in the work's card, never outside the screen.
        if (from == w.start)
            EXPECT_TRUE(waitUntil([&] { return w.cancel->hasFocus(); }));
        if (test.meanwhile)
            test.meanwhile(w);
        w.workEnds(test.found);
        QWidget* expected = test.expected(w);
        EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == expected; }))
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
        if (expected == w.results)
            EXPECT_EQ(w.results->currentRow(), 0);
    }
}
