#include "ModelFixtures.h"

#include "core/SorvaneError.h"
#include "platform/Trash.h"
#include "removal/ReportStore.h"
#include "removal/TrashExecutor.h"

#include <QFile>
#include <QFileInfo>

namespace sorvane::test {
namespace {

using Kind = CleanupCandidate::Kind;

class CleanupRunsTest : public ModelTest {
protected:
    QString homeFile(const QString& relative, qint64 size = 10)
    {
        return env().writeFile(env().home() + QLatin1Char('/') + relative, QByteArray(size, 'x'));
    }
};

// Moves normally except the one path, which the Trash refuses.
struct RefusingMovers {
    explicit RefusingMovers(QString refused)
        : movers(mover(refused), mover(refused))
    {
    }
    static TrashExecutor::detail::Mover mover(const QString& refused)
    {
        return [refused](const QString& path) -> std::optional<QString> {
            if (path == refused)
                throw PlatformError(PlatformError::posixDomain, 1, QStringLiteral("Operation not permitted"));
            return platform::Trash::moveToTrash(path).trashedPath;
        };
    }
    TrashExecutor::detail::ScopedMovers movers;
};

QString refusal()
{
    return PlatformError(PlatformError::posixDomain, 1, QStringLiteral("Operation not permitted")).description();
}

TEST_F(CleanupRunsTest, LeftoversMovedReportedAndRescanned)
{
    const QString a = homeFile(QStringLiteral("Library/Caches/com.gone.quill/a"), 100);
    const QString b = homeFile(QStringLiteral("Library/Preferences/com.gone.quill.plist"), 20);
    const QString c = homeFile(QStringLiteral("Library/Logs/com.gone.quill/c"), 3);
    const QString notSelectable = homeFile(QStringLiteral("Library/Logs/com.gone.quill.old"), 3);
    CleanupCandidate locked = candidate(Kind::logs, QStringLiteral("Locked"), notSelectable);
    locked.isSelectable = false;
    const LeftoverGroup group {QStringLiteral("com.gone.quill"), QStringLiteral("Quill"), QStringLiteral("quill"), {}};

    auto model = makeModel();
    QList<QString> statusLines;
    QList<int> journalItemCounts;
    QObject::connect(model.get(), &AppModel::cleanupStatusTextChanged, model.get(), [&] {
        if (model->cleanupStatusText())
            statusLines << *model->cleanupStatusText();
        if (const auto journal = journalOnDisk())
            journalItemCounts << journal->value(QStringLiteral("itemCount")).toInt();
    });
    const QFuture<void> run = model->moveLeftoverCandidatesToTrash(
        group, {candidate(Kind::cache, QStringLiteral("Cache"), QFileInfo(a).path(), 100),
                candidate(Kind::preferences, QStringLiteral("Prefs"), b, 20), locked,
                candidate(Kind::logs, QStringLiteral("Logs"), QFileInfo(c).path(), 3)});
    ASSERT_TRUE(await(run));

    EXPECT_EQ(statusLines.first(), QStringLiteral("Preparing to move 3 leftovers for Quill"));
    EXPECT_EQ(statusLines.last(), QStringLiteral("Moving Logs to Trash"));
    EXPECT_EQ(journalItemCounts.last(), 3);
    EXPECT_EQ(model->actionMessage(), QStringLiteral("Moved leftovers to Trash: Cache, Prefs, Logs."));
    EXPECT_EQ(model->actionResultKind(), ActionResultKind::success);
    ASSERT_EQ(model->reports().size(), 1);
    EXPECT_EQ(model->reports().first().appName, QStringLiteral("Leftovers: Quill"));
    EXPECT_EQ(model->reports().first().recoveredBytes, 123);
    EXPECT_TRUE(QFileInfo::exists(notSelectable));
    EXPECT_FALSE(QFile::exists(journalPath()));
    EXPECT_TRUE(model->hasCompletedInitialScan()) << "inventory rescanned";
    EXPECT_TRUE(model->hasScannedLeftovers()) << "leftovers rescanned";
    EXPECT_FALSE(model->cleanupInProgress());
}

TEST_F(CleanupRunsTest, SafeCleanupWithOneRefusal)
{
    const QString installer = homeFile(QStringLiteral("Downloads/Tool.dmg"), 50);
    const QString log = homeFile(QStringLiteral("Library/Logs/old.log"), 7);
    RefusingMovers refusing(log);
    auto model = makeModel();
    ASSERT_TRUE(await(model->moveSafeCleanupItemsToTrash(
        {SafeCleanupItem {installer, SafeCleanupItem::Category::installers, QStringLiteral("Tool.dmg"), installer, 50, {}},
         SafeCleanupItem {log, SafeCleanupItem::Category::logs, QStringLiteral("old.log"), log, 7, {}}})));
    EXPECT_EQ(model->actionMessage(),
              QStringLiteral("Moved 1 safe cleanup items to Trash.\nFailed: old.log: ") + refusal());
    EXPECT_EQ(model->actionResultKind(), ActionResultKind::warning);
    const CleanupReport report = model->reports().first();
    EXPECT_EQ(report.appName, QStringLiteral("Safe Cleanup"));
    EXPECT_EQ(report.movedItems, QStringList {QStringLiteral("Tool.dmg")});
    EXPECT_EQ(report.failedItems.size(), 1);
    EXPECT_EQ(report.recoveredBytes, 50);
    EXPECT_TRUE(model->hasScannedSafeCleanup());
    EXPECT_TRUE(model->hasCompletedInitialScan());
}

TEST_F(CleanupRunsTest, NothingAllowedOrNothingMoved)
{
    const QString log = homeFile(QStringLiteral("Library/Logs/only.log"));
    const struct {
        const char* name;
        bool leftovers;
        bool refuse;
        QString message;
        int reports;
    } cases[] = {
        {"no leftovers allowed", true, false, QStringLiteral("No selected leftovers can be safely moved to Trash."), 0},
        {"no safe items allowed", false, false, QStringLiteral("No safe cleanup items can be moved to Trash."), 0},
        {"leftover refused", true, true, QStringLiteral("No leftovers were moved to Trash.\nFailed: only.log: ") + refusal(), 1},
        {"safe item refused", false, true, QStringLiteral("No safe cleanup items were moved.\nFailed: only.log: ") + refusal(), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RefusingMovers refusing(log);
        const qsizetype earlierReports = ReportStore::load().size();
        auto model = makeModel();
        const QString path = c.refuse ? log : env().root() + QStringLiteral("/outside.log");
        const QFuture<void> run = c.leftovers
            ? model->moveLeftoverCandidatesToTrash(LeftoverGroup {"g", "G", "g", {}},
                                                   {candidate(Kind::logs, QStringLiteral("only.log"), path)})
            : model->moveSafeCleanupItemsToTrash(
                {SafeCleanupItem {path, SafeCleanupItem::Category::logs, QStringLiteral("only.log"), path, 1, {}}});
        ASSERT_TRUE(await(run));
        EXPECT_EQ(model->actionMessage(), c.message);
        EXPECT_EQ(model->actionResultKind(), ActionResultKind::failure);
        EXPECT_EQ(model->reports().size() - earlierReports, c.reports);
        EXPECT_EQ(model->hasCompletedInitialScan(), c.reports > 0);
        EXPECT_FALSE(QFile::exists(journalPath()));
    }
    EXPECT_TRUE(QFileInfo::exists(log));
}

} // namespace
} // namespace sorvane::test
