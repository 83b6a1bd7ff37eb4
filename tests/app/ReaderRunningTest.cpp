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
#include "shell/ContentToolbar.h"
#include "shell/SorvaneMainWindowController.h"
#include "repairworkspace/FileDropCard.h"
#include "repairworkspace/RepairQueuePanel.h"
#include "uninstall/AppListView.h"
#include "uninstall/CleanupPlanSheet.h"
#include "uninstall/ReviewCandidateList.h"
#include "ApplicationScreens.h"
#include "WindowContent.h"

#include "support/FixtureApp.h"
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
#include <QComboBox>
#include <QLineEdit>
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
        if (!workRunsMeanwhile) {
            EXPECT_EQ(seen.value(QStringLiteral("name")).toString().toStdString(), rescan->text().toStdString()) << describe(seen).toStdString();
        }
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

// ---- Every keyboard action, pressed on the X server as the keyboard presses it ----

namespace {

// The only object a reader is told has the focus, or a list and its own
// current row; anything else is an object that kept a focus it lost.
QJsonObject onlyFocus(const ReaderView& view)
{
    QList<QJsonObject> focused;
    QStringList all;
    for (const QJsonValue& value : view.focused) {
        focused << value.toObject();
        all << describe(focused.last());
    }
    std::sort(focused.begin(), focused.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return a.value(QStringLiteral("path")).toArray().size() < b.value(QStringLiteral("path")).toArray().size();
    });
    if (focused.isEmpty()) {
        ADD_FAILURE() << "nothing has the focus " << view.error.toStdString();
        return {};
    }
    bool listAndRow = false;
    if (focused.size() == 2) {
        const QJsonObject& list = focused.first();
        const QJsonArray rowPath = focused.last().value(QStringLiteral("path")).toArray();
        const QString step = list.value(QStringLiteral("name")).toString().isEmpty() ? list.value(QStringLiteral("role")).toString()
                                                                                     : list.value(QStringLiteral("name")).toString();
        const QString role = list.value(QStringLiteral("role")).toString();
        listAndRow = (role == QLatin1String("list") || role == QLatin1String("table") || role == QLatin1String("tree"))
                     && rowPath.size() == list.value(QStringLiteral("path")).toArray().size() + 1 && rowPath.last().toString() == step;
    }
    EXPECT_TRUE(focused.size() == 1 || listAndRow) << "more than one object has the focus:\n" << all.join(QLatin1Char('\n')).toStdString();
    return focused.last();
}

// What a reader names the widget: its accessible name, else its text; for a
// list, its current row's.
QString readerName(QWidget* widget)
{
    if (auto* list = qobject_cast<QAbstractItemView*>(widget)) {
        const QModelIndex row = list->currentIndex();
        const QString name = row.data(Qt::AccessibleTextRole).toString();
        return name.isEmpty() ? row.data(Qt::DisplayRole).toString() : name;
    }
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

} // namespace

class ReaderKeyboard : public ReaderFocus {
protected:
    void TearDown() override
    {
        for (auto& process : xdotools)
            process->waitForFinished(10000);
        xdotools.clear();
        ReaderFocus::TearDown();
    }

    // Keys pressed on the X server: they reach the window that the window
    // manager gave the keyboard. Not waited for: a key may open a dialog,
    // whose own loop runs until it closes.
    void keys(const QStringList& pressed)
    {
        xdotool(QStringList {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40")} + pressed);
    }
    QProcess* xdotool(const QStringList& arguments)
    {
        auto process = std::make_unique<QProcess>();
        process->start(QStringLiteral("/usr/bin/xdotool"), arguments);
        EXPECT_TRUE(process->waitForStarted()) << "xdotool did not start";
        xdotools.push_back(std::move(process));
        return xdotools.back().get();
    }
    // Keys whose effect needs nothing but the window's own loop.
    void keysAndWait(const QStringList& pressed)
    {
        keys(pressed);
        QProcess* process = xdotools.back().get();
        EXPECT_TRUE(waitUntil([process] { return process->state() == QProcess::NotRunning; }, 30000));
    }

    // Once a modal dialog is up and has the keyboard, `answer` is called on it
    // inside the dialog's own loop; the returned count says how many were answered.
    std::shared_ptr<int> whenDialogHasFocus(std::function<void(QWidget* dialog)> answer)
    {
        auto answered = std::make_shared<int>(0);
        auto* timer = new QTimer(window);
        timer->setInterval(20);
        auto seen = std::make_shared<QPointer<QWidget>>();
        QObject::connect(timer, &QTimer::timeout, timer, [timer, answer, answered, seen] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog || dialog == *seen || !dialog->isVisible() || QApplication::activeWindow() != dialog || !QApplication::focusWidget()
                || !dialog->isAncestorOf(QApplication::focusWidget()))
                return;
            *seen = dialog;
            timer->stop();
            timer->deleteLater();
            ++*answered;
            answer(dialog);
            // A dialog the keys did not close fails the test rather than hold it.
            QTimer::singleShot(60000, dialog, [guarded = QPointer<QWidget>(dialog)] {
                auto* open = qobject_cast<QDialog*>(guarded.data());
                if (!open || !open->isVisible())
                    return;
                const auto* name = open->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                ADD_FAILURE() << "the dialog stayed open" << (name ? ", its name field holding " + name->text().toStdString() : "");
                open->reject();
            });
        });
        timer->start();
        return answered;
    }

    // The folder or file typed into a file dialog's name field, its
    // completions popping up meanwhile, and Return pressed (or Escape, `path`
    // empty), all on the keyboard.
    void answerFileDialog(QWidget* dialog, const QString& path)
    {
        if (path.isEmpty()) {
            keys({QStringLiteral("Escape")});
            return;
        }
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(name);
        name->setFocus(Qt::TabFocusReason);
        name->selectAll();
        QProcess* typing = xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), path});
        QObject::connect(typing, &QProcess::finished, dialog, [this] { keys({QStringLiteral("Return")}); });
    }
    // The start of a folder's name typed, and Return pressed on the
    // completion that the field offers for it.
    void answerFromCompletions(QWidget* dialog, const QString& path)
    {
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(name);
        name->setFocus(Qt::TabFocusReason);
        name->selectAll();
        QProcess* typing = xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), path.chopped(2)});
        QObject::connect(typing, &QProcess::finished, dialog, [this] {
            auto* offered = new QTimer(window);
            QObject::connect(offered, &QTimer::timeout, offered, [this, offered] {
                QWidget* popup = QApplication::activePopupWidget();
                if (!popup || !popup->isVisible())
                    return;
                offered->deleteLater();
                offered->stop();
                keys({QStringLiteral("Down"), QStringLiteral("Return")});
            });
            offered->start(20);
        });
    }

    // The Apps screen with six bundles found in ~/Applications.
    AppListView* appsScreen()
    {
        for (int i = 0; i < 6; ++i)
            makeFixtureApp(env().home() + QStringLiteral("/Applications/Tool %1.app").arg(i), QStringLiteral("tool"),
                           {{QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.example.tool%1").arg(i)},
                            {QStringLiteral("CFBundleName"), QStringLiteral("Tool %1").arg(i)},
                            {QStringLiteral("CFBundleExecutable"), QStringLiteral("tool")}});
        QFuture<void> scanned = model->scan(true);
        EXPECT_TRUE(waitUntil([&] { return scanned.isFinished(); }, 60000));
        QWidget* screen = open(SidebarItem::apps);
        auto* apps = qobject_cast<AppListView*>(screen) ? qobject_cast<AppListView*>(screen) : screen->findChild<AppListView*>();
        EXPECT_TRUE(apps);
        EXPECT_TRUE(apps && waitUntil([&] { return rowControl(apps, QStringLiteral("rowCheckbox")); }));
        return apps;
    }
    // A control of the Apps screen's third row, as the screen last built it.
    QWidget* rowControl(AppListView* apps, const QString& name) const
    {
        const QList<AppInfo> shown = model->apps();
        if (shown.size() < 3)
            return nullptr;
        QWidget* row = apps->findChild<QWidget*>(QStringLiteral("mirelRow:") + appOnRow(apps, 2));
        return row ? row->findChild<QWidget*>(name) : nullptr;
    }
    static QString appOnRow(AppListView* apps, int index)
    {
        QStringList rows;
        for (QWidget* row : apps->findChildren<QWidget*>())
            if (row->objectName().startsWith(QLatin1String("mirelRow:")) && row->isVisible())
                rows << row->objectName().mid(9);
        return index < rows.size() ? rows.at(index) : QString();
    }

    std::vector<std::unique_ptr<QProcess>> xdotools;
};

namespace {

// One keyboard action: the control it is made on (its screen opened), the
// keys and what they lead to, and where the focus belongs afterwards.
struct KeyboardAction {
    const char* name;
    std::function<QWidget*()> control;
    // Presses the keys and returns once what they do is done.
    std::function<void(QWidget* control)> act;
    // Where the focus belongs (empty: back on a control of the same name).
    std::function<QWidget*(QWidget* control)> expected = {};
    // How often, where losing the focus is a race.
    int times = 1;
};

} // namespace

// Every screen's keyboard actions: after each, one object has the focus, it is
// the control the action was made on or what the action led to, and the
// window is active.
TEST_F(ReaderKeyboard, TheFocusStaysWithThePersonAfterEveryAction)
{
    const QString folder = env().makeDir(QStringLiteral("media/CARD"));
    const QString document = env().writeFile(env().home() + QStringLiteral("/Documents/report.pdf"), "%PDF-1.4\n%%EOF\n");
    AppListView* apps = nullptr;
    QPointer<QWidget> sheetOpened;
    const auto answered = [](const std::shared_ptr<int>& count) { return waitUntil([count] { return *count > 0; }, 30000); };
    const auto dialogGone = [] { return waitUntil([] { return !QApplication::activeModalWidget(); }, 30000); };
    const auto chooser = [&](QWidget* opener, const QString& path) {
        const std::shared_ptr<int> count = whenDialogHasFocus([this, path](QWidget* dialog) { answerFileDialog(dialog, path); });
        focus(opener);
        keys({QStringLiteral("space")});
        EXPECT_TRUE(answered(count)) << "the dialog never had the keyboard";
        EXPECT_TRUE(dialogGone());
    };
    const auto sheet = [&](QWidget* opener) {
        focus(opener);
        keys({QStringLiteral("space")});
        ASSERT_TRUE(waitUntil([&] {
            auto* open = qobject_cast<QDialog*>(QApplication::activeWindow());
            return open && open != window && QApplication::focusWidget() && open->isAncestorOf(QApplication::focusWidget());
        }, 60000)) << "the sheet never had the keyboard: " << describeFocus();
        sheetOpened = QApplication::activeWindow();
        const QJsonObject seen = onlyFocus(seenByReader());
        EXPECT_EQ(seen.value(QStringLiteral("name")).toString().toStdString(), readerName(QApplication::focusWidget()).toStdString())
            << describe(seen).toStdString();
        keys({QStringLiteral("Escape")});
        ASSERT_TRUE(waitUntil([&] { return !sheetOpened || !sheetOpened->isVisible(); }, 30000));
    };
    const auto row = [&](const QString& name) { return [&, name](QWidget*) -> QWidget* { return rowControl(apps, name); }; };

    const KeyboardAction actions[] = {
        {"Apps: a row ticked",
         [&] { return rowControl(apps = appsScreen(), QStringLiteral("rowCheckbox")); },
         [&](QWidget*) {
             const std::optional<QString> before = apps->mirelSelection();
             keys({QStringLiteral("space")});
             EXPECT_TRUE(waitUntil([&] { return apps->mirelSelection() != before; }));
         },
         row(QStringLiteral("rowCheckbox"))},
        {"Apps: a row expanded",
         [&] { return rowControl(apps, QStringLiteral("rowName")); },
         [&](QWidget*) {
             keys({QStringLiteral("space")});
             EXPECT_TRUE(waitUntil([&] { return apps->mirelExpanded().has_value(); }));
         },
         row(QStringLiteral("rowName"))},
        {"Apps: a row collapsed",
         [&] { return rowControl(apps, QStringLiteral("rowName")); },
         [&](QWidget*) {
             keys({QStringLiteral("space")});
             EXPECT_TRUE(waitUntil([&] { return !apps->mirelExpanded().has_value(); }));
         },
         row(QStringLiteral("rowName"))},
        {"Apps: the removal review opened and closed",
         [&] { return apps->findChild<QWidget*>(QStringLiteral("moveToTrash")); },
         [&](QWidget* opener) { sheet(opener); }},
        {"Leftovers: a rescan",
         [&] {
             for (int i = 0; i < 3; ++i)
                 env().writeFile(env().home() + QStringLiteral("/Library/Application Support/com.gonevendor.quillpad%1/state").arg(i),
                                 QByteArray(4000, 's'));
             return open(SidebarItem::leftovers)->findChild<LeftoverPermissionCard*>()->scanButton();
         },
         [&](QWidget*) {
             // The scan's start and end, however quick.
             int turns = 0;
             const QMetaObject::Connection counting =
                 QObject::connect(model.get(), &AppModel::isScanningLeftoversChanged, [&turns] { ++turns; });
             keys({QStringLiteral("space")});
             EXPECT_TRUE(waitUntil([&] { return turns >= 2 && !model->isScanningLeftovers(); }, 60000));
             QObject::disconnect(counting);
             EXPECT_FALSE(model->leftovers().isEmpty());
         },
         [&](QWidget*) -> QWidget* { return router()->currentScreen()->findChild<LeftoverGroupListView*>(); }},
        {"Leftovers: the review opened and closed",
         [&] { return router()->currentScreen()->findChild<QWidget*>(QStringLiteral("reviewLeftovers")); },
         [&](QWidget* opener) { sheet(opener); }},
        {"External Drive Recovery: a source chosen",
         [&] { return qobject_cast<ExternalRecoveryView*>(open(SidebarItem::recovery))->chooseSourceButton(); },
         [&](QWidget* opener) { chooser(opener, folder); }, {}, 6},
        {"External Drive Recovery: a source chosen from the completions",
         [&] { return qobject_cast<ExternalRecoveryView*>(router()->currentScreen())->chooseSourceButton(); },
         [&](QWidget* opener) {
             const std::shared_ptr<int> count =
                 whenDialogHasFocus([this, folder](QWidget* dialog) { answerFromCompletions(dialog, folder); });
             focus(opener);
             keys({QStringLiteral("space")});
             EXPECT_TRUE(answered(count)) << "the dialog never had the keyboard";
             EXPECT_TRUE(dialogGone());
         }, {}, 4},
        {"External Drive Recovery: the source chooser cancelled",
         [&] { return qobject_cast<ExternalRecoveryView*>(router()->currentScreen())->chooseSourceButton(); },
         [&](QWidget* opener) { chooser(opener, QString()); }},
        {"External Drive Recovery: a readable file ticked",
         [&]() -> QWidget* {
             fillRecoveryLanes(*model, folder);
             auto* recovery = qobject_cast<ExternalRecoveryView*>(router()->currentScreen());
             EXPECT_TRUE(waitUntil([&] { return recovery->readableCard() && recovery->readableCard()->list()->isVisible(); }));
             return recovery->readableCard() ? recovery->readableCard()->list() : nullptr;
         },
         [&](QWidget*) {
             ReadableRecoveryCard* card = qobject_cast<ExternalRecoveryView*>(router()->currentScreen())->readableCard();
             const QString before = card->exportTitle();
             keys({QStringLiteral("space")});
             EXPECT_TRUE(waitUntil([&] { return card->exportTitle() != before; })) << before.toStdString();
         }},
        {"File Repair: the file chooser cancelled",
         [&] { return open(SidebarItem::repair)->findChild<FileDropCard*>()->chooseButton(); },
         [&](QWidget* opener) { chooser(opener, QString()); }},
        {"File Repair: a file chosen, which joins the queue",
         [&] { return router()->currentScreen()->findChild<FileDropCard*>()->chooseButton(); },
         [&](QWidget* opener) { chooser(opener, document); },
         [&](QWidget*) -> QWidget* { return router()->currentScreen()->findChild<RepairQueuePanel*>()->list(); }},
        {"Startup Items: an item's details opened",
         [&] {
             populate(*model, env().home());
             return open(SidebarItem::startupItems)->findChild<QWidget*>(QStringLiteral("detailToggle"));
         },
         [&](QWidget* toggle) {
             // The item grows by its details.
             QWidget* item = toggle;
             while (item && item->objectName() != QLatin1String("startupItemRow"))
                 item = item->parentWidget();
             ASSERT_TRUE(item);
             const int before = item->sizeHint().height();
             keys({QStringLiteral("space")});
             EXPECT_TRUE(waitUntil([&] { return item->sizeHint().height() > before; }));
         }},
        {"Startup Items: the impact review opened and closed",
         [&] { return router()->currentScreen()->findChild<QWidget*>(QStringLiteral("reviewImpact")); },
         [&](QWidget* opener) { sheet(opener); }},
        {"Installers: the review opened and closed",
         [&] { return open(SidebarItem::installers)->findChild<QWidget*>(QStringLiteral("review")); },
         [&](QWidget* opener) { sheet(opener); }},
        {"File Repair: the export destination cancelled",
         [&] { return open(SidebarItem::repair)->findChild<QWidget*>(QStringLiteral("exportButton")); },
         [&](QWidget* opener) { chooser(opener, QString()); },
         [&](QWidget*) { return router()->currentScreen()->findChild<QWidget*>(QStringLiteral("exportButton")); }},
        {"Settings: the language changed through its box",
         [&] {
             open(SidebarItem::settings);
             return static_cast<QWidget*>(window->findChild<ContentToolbar*>()->languagePicker());
         },
         [&](QWidget* box) {
             keys({QStringLiteral("alt+Down")});
             ASSERT_TRUE(waitUntil([] { return QApplication::activePopupWidget() && QApplication::activePopupWidget()->isVisible(); }));
             QAbstractItemView* rows = qobject_cast<QComboBox*>(box)->view();
             ASSERT_TRUE(waitUntil([&] { return rows->isVisible() && rows->hasFocus(); }));
             // In the open list, as its own keys reach it.
             press(Qt::Key_Down);
             ASSERT_EQ(rows->currentIndex().row(), 1);
             press(Qt::Key_Return);
             EXPECT_TRUE(waitUntil([&] { return model->language() != QLatin1String("English"); }));
             EXPECT_TRUE(waitUntil([] { return !QApplication::activePopupWidget(); }));
         }},
    };
    for (const KeyboardAction& action : actions) {
        for (int time = 0; time < action.times; ++time) {
            SCOPED_TRACE(std::string(action.name) + ", time " + std::to_string(time + 1));
            QWidget* control = action.control();
            ASSERT_TRUE(control) << "no control to act on";
            focus(control);
            ASSERT_FALSE(HasFatalFailure());
            const QString objectName = control->objectName();
            action.act(control);
            ASSERT_FALSE(HasFatalFailure());
            const auto where = [&]() -> QWidget* { return action.expected ? action.expected(control) : control; };
            EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window; })) << "the window is not active";
            EXPECT_TRUE(waitUntil([&] { return where() && QApplication::focusWidget() == where(); })) << describeFocus();
            const QJsonObject seen = onlyFocus(seenByReader());
            // Still there once the loop has run on while the reader asked.
            EXPECT_EQ(QApplication::focusWidget(), where()) << describeFocus();
            EXPECT_EQ(QApplication::activeWindow(), window);
            if (where()) {
                EXPECT_EQ(seen.value(QStringLiteral("name")).toString().toStdString(), readerName(where()).toStdString())
                    << describe(seen).toStdString();
            }
        }
    }
}
