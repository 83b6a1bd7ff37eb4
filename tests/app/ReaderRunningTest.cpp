// The review lists as a person with a screen reader meets them: the reader is
// already running when each sheet is built, so Qt asks for the lists'
// accessible objects while they are being built. Every row must still be a
// check box with its state, and its Toggle must change what is chosen and the
// count, as Space does. Run by the test app.ReaderRunning, which starts a
// private session bus with the accessibility bus switched on and an X server
// (tests/support/reader-session.sh); skipped elsewhere.
#include "CrashLogs.h"

#include "cleanupscreens/LeftoverCleanupSheet.h"
#include "cleanupscreens/SafeCleanupItemList.h"
#include "cleanupscreens/SafeCleanupReviewSheet.h"
#include "model/AppModel.h"
#include "recoveryworkspace/ExternalRecoveryView.h"
#include "recoveryworkspace/ReadableRecoveryCard.h"
#include "recoveryworkspace/RecoveryCandidateList.h"
#include "recoveryworkspace/RecoveryDeepScanCard.h"
#include "cleanupscreens/LeftoverGroupRow.h"
#include "cleanupscreens/LeftoverPermissionCard.h"
#include "cleanupscreens/LeftoversView.h"
#include "platform/AlertPanel.h"
#include "shell/ContentFrame.h"
#include "shell/ContentView.h"
#include "shell/DetailRouter.h"
#include "shell/SorvaneMainWindowController.h"
#include "uninstall/CleanupPlanSheet.h"
#include "uninstall/ReviewCandidateList.h"
#include "ApplicationScreens.h"
#include "WindowContent.h"

#include "support/ModelTest.h"
#include "support/recovery/SimulatedCards.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace sorvane;
using namespace sorvane::test;

namespace {

// One list under test: what owns it, the list, and the text that counts its
// ticked rows.
struct BuiltList {
    std::shared_ptr<QWidget> owner;
    QAbstractItemView* list = nullptr;
    std::function<QString()> count;
};

// The number a count text leads with or ends in ("3 selected · 72 KB", "Recover (4)").
int countIn(const QString& text)
{
    const auto match = QRegularExpression(QStringLiteral("(\\d+) selected|\\((\\d+)\\)")).match(text);
    return match.hasMatch() ? (match.captured(1).isEmpty() ? match.captured(2) : match.captured(1)).toInt() : -1;
}

class ReaderRunning : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        if (qEnvironmentVariable("SORVANE_TEST_READER") != QLatin1String("1"))
            GTEST_SKIP() << "needs a running accessibility bus and an X server (the test app.ReaderRunning)";
        // The bridge switches itself on once it has found the accessibility bus.
        ASSERT_TRUE(waitUntil([] { return QAccessible::isActive(); }, 10000)) << "the accessibility bus never answered";
        model = makeModel();
    }

    // Every row is a check box a reader can read and its count agrees with; a
    // Toggle on a row changes its mark and the count by one, a second one
    // changes them back.
    void expectRowsAreCheckBoxesThatToggle(const BuiltList& built)
    {
        QCoreApplication::processEvents();
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(built.list);
        ASSERT_TRUE(face);
        EXPECT_EQ(face->role(), QAccessible::List);
        const int rows = built.list->model()->rowCount();
        ASSERT_GT(rows, 1);
        ASSERT_EQ(face->childCount(), rows);
        int ticked = 0;
        int changeable = -1;
        for (int row = 0; row < rows; ++row) {
            SCOPED_TRACE(row);
            QAccessibleInterface* item = face->child(row);
            ASSERT_TRUE(item);
            EXPECT_EQ(item->role(), QAccessible::CheckBox);
            EXPECT_TRUE(item->state().checkable);
            EXPECT_FALSE(item->text(QAccessible::Name).isEmpty());
            ticked += item->state().checked ? 1 : 0;
            if (!item->state().disabled && changeable < 0)
                changeable = row;
        }
        const QString before = built.count();
        EXPECT_EQ(countIn(before), ticked) << before.toStdString();
        ASSERT_GE(changeable, 0);

        QAccessibleInterface* item = face->child(changeable);
        const bool wasTicked = item->state().checked;
        QAccessibleActionInterface* actions = item->actionInterface();
        ASSERT_TRUE(actions);
        ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()))
            << actions->actionNames().join(QLatin1Char(',')).toStdString();
        actions->doAction(QAccessibleActionInterface::toggleAction());
        EXPECT_TRUE(waitUntil([&] { return countIn(built.count()) == ticked + (wasTicked ? -1 : 1); }))
            << built.count().toStdString();
        EXPECT_EQ(face->child(changeable)->state().checked, !wasTicked);
        actions->doAction(QAccessibleActionInterface::toggleAction());
        EXPECT_TRUE(waitUntil([&] { return built.count() == before; })) << built.count().toStdString();
        EXPECT_EQ(face->child(changeable)->state().checked, wasTicked);
    }

    std::unique_ptr<AppModel> model;
};

} // namespace

// The app's removal review: its crash logs, two ticked.
TEST_F(ReaderRunning, TheRemovalReviewsRowsAreCheckBoxesAReaderToggles)
{
    auto sheet = std::make_shared<CleanupPlanSheet>(model.get(), crashLogApp(env(), 6));
    sheet->show();
    expectRowsAreCheckBoxesThatToggle({sheet, sheet->candidateList(), [s = sheet.get()] { return s->selectionTotalText(); }});
}

// The leftover review of a removed application's files.
TEST_F(ReaderRunning, TheLeftoverReviewsRowsAreCheckBoxesAReaderToggles)
{
    LeftoverGroup group;
    group.id = group.name = group.matchToken = QStringLiteral("com.gone.app");
    for (int i = 0; i < 4; ++i) {
        const QString path = env().writeFile(env().home() + QStringLiteral("/Library/Caches/com.gone.app/f%1").arg(i),
                                             QByteArray(100, 'c'));
        group.candidates << CleanupCandidate {path, CleanupCandidate::Kind::cache, QFileInfo(path).fileName(), path, 100,
                                              CleanupCandidate::SafetyLevel::likely, QString(), i == 0, true, {}};
    }
    auto sheet = std::make_shared<LeftoverCleanupSheet>(model.get(), group);
    sheet->show();
    expectRowsAreCheckBoxesThatToggle({sheet, sheet->list(), [s = sheet.get()] { return s->summaryText(); }});
}

// The safe-cleanup review, everything ticked at first.
TEST_F(ReaderRunning, TheCleanupReviewsRowsAreCheckBoxesAReaderToggles)
{
    QList<SafeCleanupItem> items;
    for (int i = 0; i < 3; ++i) {
        const QString path = env().writeFile(env().home() + QStringLiteral("/Library/Logs/old-%1.log").arg(i), QByteArray(2000, 'l'));
        items << SafeCleanupItem {path, SafeCleanupItem::Category::logs, QFileInfo(path).fileName(), path, 2000, QString()};
    }
    auto sheet = std::make_shared<SafeCleanupReviewSheet>(model.get(), items);
    sheet->show();
    expectRowsAreCheckBoxesThatToggle({sheet, sheet->list(), [s = sheet.get()] { return s->countText(); }});
}

// Both lanes of External Drive Recovery, each with its results.
TEST_F(ReaderRunning, BothRecoveryLanesRowsAreCheckBoxesAReaderToggles)
{
    SimulatedCards cards;
    const QString folder = env().makeDir(QStringLiteral("media/CARD"));
    cards.insert({folder, QStringLiteral("loop0"), QStringLiteral("vfat"), QStringLiteral("CARD")});
    auto view = std::make_shared<ExternalRecoveryView>(*model);
    view->resize(1280, 900);
    view->show();
    ASSERT_TRUE(waitUntil([&] { return view->deepScanCard() != nullptr; }));

    QList<RecoveryCandidate> readable;
    for (int i = 0; i < 5; ++i)
        readable << RecoveryCandidate {folder + QStringLiteral("/DCIM/IMG_%1.JPG").arg(i), QStringLiteral("DCIM/IMG_%1.JPG").arg(i),
                                       RecoveryCandidateKind::photo,
                                       qint64(i + 1) * 1000, QDateTime::currentDateTimeUtc()};
    model->setRecoveryCandidates(readable);
    model->setRecoveryScanState(RecoveryScanState::completed());
    model->setSelectedRecoveryCandidateIDs({readable[0].id(), readable[1].id(), readable[2].id()});
    QList<FATDeletedRecoveryEngine::Candidate> deleted;
    for (int i = 0; i < 5; ++i) {
        FATDeletedRecoveryEngine::Candidate c;
        c.id = QStringLiteral("deleted-%1").arg(i);
        c.name = QStringLiteral("_MG_%1.JPG").arg(i);
        c.kind = RecoveryCandidateKind::photo;
        c.sizeBytes = qint64(i + 1) * 1000;
        c.startCluster = quint32(100 + i * 40);
        c.clustersRequired = 1;
        c.confidence = FATDeletedRecoveryEngine::Confidence::high;
        c.signature = QStringLiteral("JPEG");
        c.contentIsValidated = true;
        c.isContiguousAndFree = true;
        c.sourceFormat = QStringLiteral("FAT32");
        deleted << c;
    }
    model->setDeletedRecoveryCandidates(deleted);
    model->setDeletedRecoveryScanState(RecoveryScanState::completed());
    // Four of the five ready ones ticked: "Recover (4)".
    model->setSelectedDeletedRecoveryCandidateIDs({QStringLiteral("deleted-0"), QStringLiteral("deleted-1"),
                                                   QStringLiteral("deleted-2"), QStringLiteral("deleted-3")});

    ReadableRecoveryCard* readableCard = view->readableCard();
    RecoveryDeepScanCard* deepCard = view->deepScanCard();
    {
        SCOPED_TRACE("readable files");
        expectRowsAreCheckBoxesThatToggle(
            {view, readableCard->findChild<RecoveryCandidateList*>(), [readableCard] { return readableCard->exportTitle(); }});
    }
    {
        SCOPED_TRACE("deleted files");
        ASSERT_EQ(deepCard->recoverTitle(), QStringLiteral("Recover (4)"));
        expectRowsAreCheckBoxesThatToggle(
            {view, deepCard->findChild<RecoveryCandidateList*>(), [deepCard] { return deepCard->recoverTitle(); }});
    }
    {
        SCOPED_TRACE("deleted files, rows rebuilt by a new scan's results");
        model->setDeletedRecoveryCandidates(deleted.mid(1));
        expectRowsAreCheckBoxesThatToggle(
            {view, deepCard->findChild<RecoveryCandidateList*>(), [deepCard] { return deepCard->recoverTitle(); }});
    }
}

// ---- Where the focus is, as a screen reader in another process is told ----

namespace {

// The application's top-level objects and the objects that say they have the
// focus, read over the accessibility bus by tests/support/atspi-snapshot.py.
struct ReaderView {
    QJsonArray topLevel;
    QJsonArray focused;
    QString error;
};

ReaderView seenByReader()
{
    ReaderView view;
    QProcess client;
    client.start(QStringLiteral("/usr/bin/python3"),
                 {qEnvironmentVariable("SORVANE_ATSPI_SNAPSHOT"), QString::number(QCoreApplication::applicationPid())});
    // The client's questions are answered on this thread: the loop runs while it asks.
    if (!waitUntil([&] { return client.state() == QProcess::NotRunning; }, 120000)) {
        client.kill();
        client.waitForFinished();
        view.error = QStringLiteral("the reader's client did not finish");
        return view;
    }
    const QJsonObject answer = QJsonDocument::fromJson(client.readAllStandardOutput()).object();
    view.error = answer.value(QStringLiteral("error")).toString();
    if (answer.isEmpty())
        view.error = QString::fromUtf8(client.readAllStandardError());
    view.topLevel = answer.value(QStringLiteral("topLevel")).toArray();
    view.focused = answer.value(QStringLiteral("focused")).toArray();
    return view;
}

QString describe(const QJsonObject& object)
{
    QStringList path;
    for (const QJsonValue& step : object.value(QStringLiteral("path")).toArray())
        path << step.toString();
    return object.value(QStringLiteral("role")).toString() + QStringLiteral(" \"") + object.value(QStringLiteral("name")).toString()
           + QStringLiteral("\" in ") + path.join(QStringLiteral(" > "));
}

// The object the reader says has the focus. Only one may say so, but for the
// containers of a focused row (a list and its current row): two focused
// objects elsewhere are a row or control that kept a focus it lost.
QJsonObject readerFocus(const ReaderView& view)
{
    QList<QJsonObject> focused;
    for (const QJsonValue& value : view.focused)
        focused << value.toObject();
    std::sort(focused.begin(), focused.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return a.value(QStringLiteral("path")).toArray().size() < b.value(QStringLiteral("path")).toArray().size();
    });
    QStringList all;
    for (const QJsonObject& object : focused)
        all << describe(object);
    if (focused.isEmpty()) {
        ADD_FAILURE() << "nothing has the focus " << view.error.toStdString();
        return {};
    }
    const QJsonObject deepest = focused.last();
    const QJsonArray deepestPath = deepest.value(QStringLiteral("path")).toArray();
    for (const QJsonObject& outer : focused.mid(0, focused.size() - 1)) {
        const QJsonArray path = outer.value(QStringLiteral("path")).toArray();
        const QString step = outer.value(QStringLiteral("name")).toString().isEmpty() ? outer.value(QStringLiteral("role")).toString()
                                                                                       : outer.value(QStringLiteral("name")).toString();
        bool contains = deepestPath.size() > path.size() && deepestPath.at(path.size()).toString() == step;
        for (int i = 0; contains && i < path.size(); ++i)
            contains = deepestPath.at(i) == path.at(i);
        EXPECT_TRUE(contains) << "more than one object has the focus:\n" << all.join(QLatin1Char('\n')).toStdString();
    }
    return deepest;
}

// Every top-level object a reader finds is a window with a name: no hidden
// helper widget stands beside them.
void expectOnlyNamedWindows(const ReaderView& view)
{
    EXPECT_TRUE(view.error.isEmpty()) << view.error.toStdString();
    EXPECT_FALSE(view.topLevel.isEmpty());
    for (const QJsonValue& value : view.topLevel) {
        const QJsonObject top = value.toObject();
        QStringList inside;
        for (const QJsonValue& below : top.value(QStringLiteral("inside")).toArray())
            inside << below.toObject().value(QStringLiteral("role")).toString() + QLatin1Char(' ')
                          + below.toObject().value(QStringLiteral("name")).toString();
        EXPECT_FALSE(top.value(QStringLiteral("name")).toString().isEmpty())
            << "an unnamed top-level " << top.value(QStringLiteral("role")).toString().toStdString() << " holding "
            << inside.mid(0, 6).join(QStringLiteral(", ")).toStdString();
        EXPECT_TRUE(top.value(QStringLiteral("showing")).toBool())
            << "a top-level object nobody sees: " << top.value(QStringLiteral("name")).toString().toStdString();
    }
}

// A key pressed and released on whatever has the focus, as the keyboard does.
void press(Qt::Key key)
{
    QWidget* target = QApplication::focusWidget();
    ASSERT_TRUE(target);
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QString());
    QCoreApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QString());
    QCoreApplication::sendEvent(target, &up);
}

class ReaderFocus : public ReaderRunning {
protected:
    void SetUp() override
    {
        ReaderRunning::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        controller = std::make_unique<SorvaneMainWindowController>(
            [this] { return view = new ContentView(*model, ApplicationScreens::table()); }, SorvaneMenus::Target {});
        // The smallest screen the window is made for.
        controller->setVisibleAreaForTesting(QRectF(0, 0, 1024, 600));
        controller->show();
        window = controller->window();
        window->activateWindow();
        ASSERT_TRUE(waitUntil([this] { return QApplication::activeWindow() == window; }));
    }
    void TearDown() override
    {
        controller.reset();
        ReaderRunning::TearDown();
    }

    QWidget* open(SidebarItem item)
    {
        model->setSelectedSidebarItem(item);
        EXPECT_TRUE(waitUntil([&] { return router()->currentScreen() && router()->currentItem() == item; }));
        QCoreApplication::processEvents();
        return router()->currentScreen();
    }
    DetailRouter* router() const { return view->frame()->router(); }

    // Scan Leftovers reached by the keyboard and pressed with Space, to its end.
    void scanLeftoversByKeyboard(QWidget* screen)
    {
        auto* card = screen->findChild<LeftoverPermissionCard*>();
        ASSERT_TRUE(card);
        focus(card->scanButton());
        press(Qt::Key_Space);
        ASSERT_TRUE(waitUntil([&] { return model->hasScannedLeftovers() && !model->isScanningLeftovers(); }, 60000));
    }

    // The keyboard's way to a control: the focus put there as Tab puts it.
    void focus(QWidget* control)
    {
        control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == control; })) << describeFocus();
    }
    static std::string describeFocus()
    {
        QWidget* now = QApplication::focusWidget();
        return now ? (QString::fromLatin1(now->metaObject()->className()) + QLatin1Char(' ') + now->objectName() + QLatin1Char(' ')
                      + now->accessibleName())
                         .toStdString()
                   : std::string("nothing");
    }

    std::unique_ptr<SorvaneMainWindowController> controller;
    ContentView* view = nullptr;
    QWidget* window = nullptr;
};

} // namespace

// Scan Leftovers started from the keyboard: when it ends the focus is on its
// results, and it leaves them for good when the person tabs away.
TEST_F(ReaderFocus, ScanLeftoversEndsWithTheFocusOnItsResults)
{
    for (int i = 0; i < 3; ++i)
        env().writeFile(env().home() + QStringLiteral("/Library/Application Support/com.gonevendor.tool%1/state").arg(i),
                        QByteArray(4000, 's'));
    QWidget* screen = open(SidebarItem::leftovers);
    scanLeftoversByKeyboard(screen);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_FALSE(model->leftovers().isEmpty());
    auto* list = screen->findChild<LeftoverGroupListView*>();
    ASSERT_TRUE(list);
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == list; })) << describeFocus();
    const QJsonObject seen = readerFocus(seenByReader());
    EXPECT_EQ(seen.value(QStringLiteral("name")).toString().toStdString(), model->leftovers().first().name.toStdString()) << describe(seen).toStdString();

    // A row of its own chosen, then Tab on: the row no longer says it has the focus.
    focus(list);
    press(Qt::Key_Down);
    ASSERT_EQ(list->currentIndex().row(), 1);
    press(Qt::Key_Tab);
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() && QApplication::focusWidget() != list; }));
    readerFocus(seenByReader());
}

// A scan that finds nothing: the focus is on what says so.
TEST_F(ReaderFocus, AScanThatFindsNothingEndsWithTheFocusOnWhatSaysSo)
{
    QWidget* screen = open(SidebarItem::leftovers);
    scanLeftoversByKeyboard(screen);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(model->leftovers().isEmpty());
    const QString nothing = model->t(QStringLiteral("noOrphanLeftoversFound"));
    EXPECT_TRUE(waitUntil([&] {
        auto* label = qobject_cast<QLabel*>(QApplication::focusWidget());
        return label && label->text() == nothing && screen->isAncestorOf(label);
    })) << describeFocus();
    const QJsonObject seen = readerFocus(seenByReader());
    EXPECT_EQ(seen.value(QStringLiteral("name")).toString().toStdString(), nothing.toStdString()) << describe(seen).toStdString();
}

// Scan Deleted Files: its button gives way to Cancel while the scan runs, and
// the focus ends on the deleted files found.
TEST_F(ReaderFocus, ScanDeletedFilesEndsWithTheFocusOnItsResults)
{
    SimulatedCards cards;
    const QString folder = env().makeDir(QStringLiteral("media/CARD"));
    cards.insert({folder, QStringLiteral("loop0"), QStringLiteral("vfat"), QStringLiteral("CARD")});
    QWidget* screen = open(SidebarItem::recovery);
    auto* external = qobject_cast<ExternalRecoveryView*>(screen) ? qobject_cast<ExternalRecoveryView*>(screen)
                                                                   : screen->findChild<ExternalRecoveryView*>();
    ASSERT_TRUE(external);
    ASSERT_TRUE(waitUntil([&] { return external->deepScanCard() && external->deepScanCard()->scanButton()->isVisible(); }));
    RecoveryDeepScanCard* deep = external->deepScanCard();
    focus(deep->scanButton());
    // The scan's course as the model publishes it.
    model->setDeletedRecoveryScanState(RecoveryScanState::scanning());
    ASSERT_TRUE(waitUntil([&] { return !deep->scanButton()->isVisible(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(deep->isAncestorOf(QApplication::focusWidget())) << "while it scans: " << describeFocus();
    fillRecoveryLanes(*model, folder);
    auto* results = deep->findChild<RecoveryCandidateList*>();
    ASSERT_TRUE(results);
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == results; })) << describeFocus();
    // Its row on view in the page, where the keyboard's ring shows it.
    auto* page = router()->findChild<QScrollArea*>(QStringLiteral("screenScroll"));
    ASSERT_TRUE(page);
    EXPECT_TRUE(waitUntil([&] {
        const QRect row = results->visualRect(results->currentIndex());
        const QRect shown(results->viewport()->mapTo(page->viewport(), row.topLeft()), row.size());
        return results->currentIndex().isValid() && page->viewport()->rect().contains(shown);
    })) << "the focused row is off the page";
    const QJsonObject seen = readerFocus(seenByReader());
    EXPECT_TRUE(seen.value(QStringLiteral("name")).toString().contains(model->deletedRecoveryCandidates().first().name))
        << describe(seen).toStdString();
}

// A note closed with OK gives the focus back to the control that opened it,
// also when its work disabled that control meanwhile and has ended since.
TEST_F(ReaderFocus, ANoteClosedGivesTheFocusBack)
{
    populate(*model, env().home());
    QWidget* screen = open(SidebarItem::leftovers);
    auto* rescan = screen->findChild<QPushButton*>(QStringLiteral("rescan"));
    ASSERT_TRUE(rescan);
    auto* list = screen->findChild<LeftoverGroupListView*>();
    ASSERT_TRUE(list);
    for (const bool workRunsMeanwhile : {false, true}) {
        SCOPED_TRACE(workRunsMeanwhile ? "its work ran meanwhile" : "a plain note");
        focus(rescan);
        // Inside the note's own loop, once the note has the focus: the work
        // (when any) ends, and Return closes the note.
        QTimer closer;
        closer.setInterval(20);
        QElapsedTimer waited;
        waited.start();
        QObject::connect(&closer, &QTimer::timeout, [&] {
            auto* note = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (note && waited.elapsed() > 30000) {
                ADD_FAILURE() << "the note never had the focus";
                note->reject();
                return;
            }
            if (!note || !note->isVisible() || !QApplication::focusWidget() || !note->isAncestorOf(QApplication::focusWidget()))
                return;
            closer.stop();
            if (workRunsMeanwhile)
                model->setIsScanningLeftovers(false);
            press(Qt::Key_Return);
        });
        closer.start();
        // The work disables the control while the note is up.
        if (workRunsMeanwhile)
            model->setIsScanningLeftovers(true);
        platform::AlertPanel::runModal({platform::AlertPanel::Style::informational, QStringLiteral("Reading the drive"),
                                        QStringLiteral("A note of the application."), {platform::AlertPanel::okButton()}});
        closer.stop();
        ASSERT_TRUE(waitUntil([&] { return !QApplication::activeModalWidget(); }));
        QWidget* expected = workRunsMeanwhile ? static_cast<QWidget*>(list) : rescan;
        EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == expected; })) << describeFocus();
        const QJsonObject seen = readerFocus(seenByReader());
        if (!workRunsMeanwhile)
            EXPECT_EQ(seen.value(QStringLiteral("name")).toString().toStdString(), rescan->text().toStdString()) << describe(seen).toStdString();
    }
}

// A review sheet open, its list moved by the arrows: the reader finds the
// window and the sheet, nothing else at the top, and one focused row.
TEST_F(ReaderFocus, AReviewSheetLeavesNoStrayObject)
{
    auto* sheet = new CleanupPlanSheet(model.get(), crashLogApp(env(), 6), window);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    ASSERT_TRUE(waitUntil([&] { return sheet->isVisible() && QApplication::activeWindow() == sheet; }));
    focus(sheet->candidateList());
    // What the arrows make the application tell a reader, held back from the
    // bus meanwhile: nothing may come from a widget of neither window.
    static QStringList* strays = nullptr;
    static QList<QWidget*> windows;
    QStringList found;
    strays = &found;
    windows = {window, sheet};
    const QAccessible::UpdateHandler bridge = QAccessible::installUpdateHandler([](QAccessibleEvent* event) {
        QAccessibleInterface* face = event->accessibleInterface();
        auto* widget = face ? qobject_cast<QWidget*>(face->object()) : nullptr;
        if (widget && !windows.contains(widget->window()))
            strays->append(QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ')
                           + face->text(QAccessible::Name));
    });
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    QCoreApplication::processEvents();
    QAccessible::installUpdateHandler(bridge);
    strays = nullptr;
    EXPECT_TRUE(found.isEmpty()) << found.size() << " events from outside the windows, such as "
                                 << found.mid(0, 4).join(QStringLiteral(", ")).toStdString();
    const ReaderView seen = seenByReader();
    expectOnlyNamedWindows(seen);
    const QJsonObject focused = readerFocus(seen);
    EXPECT_EQ(focused.value(QStringLiteral("role")).toString().toStdString(), "check box") << describe(focused).toStdString();
    sheet->close();
}
