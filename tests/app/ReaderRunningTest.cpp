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
#include "uninstall/CleanupPlanSheet.h"
#include "uninstall/ReviewCandidateList.h"

#include "support/ModelTest.h"
#include "support/recovery/SimulatedCards.h"

#include <QAccessible>
#include <QFileInfo>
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
