/*
 * Runs AppModel's two cleanups, leftovers and safe cleanup, on real files in a test home, then
 * compares the message, the result kind, the reports, the journal and the Trash with what should
 * have happened. A run is started on a model and awaited before its outcome is read, while
 * handlers on the model's signals look at the state in the middle of a run. Failures and changes
 * during a run are brought in by replacing the functions that move a path; the replacements must
 * be in place before the run starts and stay alive until it ends. Moves that are not refused go to
 * the Trash of the test environment.
 */
#include "ModelFixtures.h"

#include "core/SorvaneError.h"
#include "platform/FileNames.h"
#include "platform/Trash.h"
#include "removal/ReportStore.h"
#include "removal/TrashExecutor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane::test {
namespace {

using Kind = CleanupCandidate::Kind;

class CleanupRunsTest : public ModelTest {
protected:
    // The size is the number of bytes written, and tests pass the same figure in the candidate or
    // item when they check recovered bytes. The path goes below the test home, where the cleanups
    // may move things.
    QString homeFile(const QString& relative, qint64 size = 10)
    {
        return env().writeFile(env().home() + QLatin1Char('/') + relative, QByteArray(size, 'x'));
    }
    // Writes a 4 KiB installer by its path's bytes; what a safe cleanup scan then lists.
    QList<SafeCleanupItem> scanWithInstaller(AppModel& model, const QByteArray& raw)
    {
        // The bytes go straight to open(), since a name that is not UTF-8 could change on its way
        // through a QString. O_EXCL makes the call fail if the file is already there, so a
        // leftover file cannot pass for the new one.
        const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        // A failed open skips the write because of the short circuit. EXPECT is used because
        // ASSERT returns without a value, which a function with a return type does not allow.
        EXPECT_TRUE(fd >= 0 && ::write(fd, QByteArray(4096, 'd').constData(), 4096) == 4096);
        if (fd >= 0)
            ::close(fd);
        EXPECT_TRUE(await(model.scanSafeCleanup()));
        return model.safeCleanupItems();
    }
};

// Moves normally except the one path, which the Trash refuses.
struct RefusingMovers {
    // TrashExecutor takes two movers. Both get the same refusal, so the path is refused whichever
    // of them a run uses.
    explicit RefusingMovers(QString refused)
        : movers(mover(refused), mover(refused))
    {
    }
    // The returned function captures the path by value and so stays valid after the argument is
    // gone.
    static TrashExecutor::detail::Mover mover(const QString& refused)
    {
        return [refused](const QString& path) -> std::optional<QString> {
            // The paths are compared as text, so the refused path must be spelled exactly as the
            // run passes it on.
            if (path == refused)
                throw PlatformError(PlatformError::posixDomain, 1, QStringLiteral("Operation not permitted"));
            return platform::Trash::moveToTrash(path).trashedPath;
        };
    }
    // As a member it lives as long as the struct does, so a test keeps a local RefusingMovers
    // until its run has ended.
    TrashExecutor::detail::ScopedMovers movers;
};

// Built from the same error that the refusing mover throws, so expected messages follow the format
// of description() without spelling it out.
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
    // A candidate that is not selectable must be dropped before the run counts anything. Four are
    // passed in, but the status line, the journal and the report all speak of three, and this file
    // stays where it is.
    locked.isSelectable = false;
    const LeftoverGroup group {QStringLiteral("com.gone.quill"), QStringLiteral("Quill"), QStringLiteral("quill"), {}};

    auto model = makeModel();
    QList<QString> statusLines;
    QList<int> journalItemCounts;
    // Samples the journal at every status change, because it exists only during the run and has
    // been removed by the time the future finishes.
    QObject::connect(model.get(), &AppModel::cleanupStatusTextChanged, model.get(), [&] {
        // The status text is optional and may also change to no text, so only real lines are kept
        // and last() is the last move announced.
        if (model->cleanupStatusText())
            statusLines << *model->cleanupStatusText();
        if (const auto journal = journalOnDisk())
            journalItemCounts << journal->value(QStringLiteral("itemCount")).toInt();
    });
    // The cache and log candidates name the folder around the written file, while the preferences
    // candidate names the file itself, so whole folders and single files are both moved.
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
    // 100 + 20 + 3 from the three moved candidates; the locked one adds nothing.
    EXPECT_EQ(model->reports().first().recoveredBytes, 123);
    EXPECT_TRUE(QFileInfo::exists(notSelectable));
    EXPECT_FALSE(QFile::exists(journalPath()));
    EXPECT_TRUE(model->hasCompletedInitialScan()) << "inventory rescanned";
    EXPECT_TRUE(model->hasScannedLeftovers()) << "leftovers rescanned";
    EXPECT_FALSE(model->cleanupInProgress());
}

// One item moves and the other is refused, which makes the result a warning. The report lists only
// the installer as moved and counts its 50 bytes, not the 57 of both items.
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
              QStringLiteral("Moved 1 safe cleanup item to Trash.\nFailed: old.log: ") + refusal());
    EXPECT_EQ(model->actionResultKind(), ActionResultKind::warning);
    const CleanupReport report = model->reports().first();
    EXPECT_EQ(report.appName, QStringLiteral("Safe Cleanup"));
    EXPECT_EQ(report.movedItems, QStringList {QStringLiteral("Tool.dmg")});
    EXPECT_EQ(report.failedItems.size(), 1);
    EXPECT_EQ(report.recoveredBytes, 50);
    EXPECT_TRUE(model->hasScannedSafeCleanup());
    EXPECT_TRUE(model->hasCompletedInitialScan());
}

// Under a home whose name is not UTF-8 its Downloads are listed, and a cleanup
// whose record the data folder there cannot hold exactly moves nothing.
TEST_F(CleanupRunsTest, UnderAHomeWhoseNameIsNotUtf8NothingMovesWithoutItsRecord)
{
    // The byte FF does not occur in valid UTF-8. From here on paths are turned back into bytes
    // with FileNames::encode, so that the calls below reach the real folder.
    const QString home = env().moveHomeTo("h\xFFome");
    const QByteArray raw = platform::FileNames::encode(home) + "/Downloads/Tool.dmg";
    ASSERT_EQ(::mkdir((platform::FileNames::encode(home) + "/Downloads").constData(), 0755), 0);
    auto model = makeModel();
    const QList<SafeCleanupItem> items = scanWithInstaller(*model, raw);
    // The ASSERT protects the first() below, and the encoded path must match the raw bytes to show
    // that the listing lost nothing of the name.
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(platform::FileNames::encode(items.first().path), raw);
    ASSERT_TRUE(await(model->moveSafeCleanupItemsToTrash(items)));
    EXPECT_EQ(model->actionResultKind(), ActionResultKind::failure);
    EXPECT_TRUE(model->actionMessage().value_or(QString()).startsWith(QStringLiteral("Nothing was moved to Trash.")))
        << model->actionMessage().value_or(QString()).toStdString();
    struct stat st {};
    // lstat() finding the file proves that it was left alone, which the failure message alone
    // would not. No report is kept either, as nothing moved.
    EXPECT_EQ(::lstat(raw.constData(), &st), 0);
    EXPECT_TRUE(model->reports().isEmpty());
}

// A name that is not UTF-8 goes from the listing to the Trash as its bytes and
// is shown with replacement characters.
TEST_F(CleanupRunsTest, ANameThatIsNotUtf8IsListedAndMoved)
{
    // Here the home has its normal name and only the file name is not UTF-8, so the run can keep
    // its record and the move goes through.
    const QString downloads = env().makeDir(QStringLiteral("home/Downloads"));
    const QByteArray raw = QFile::encodeName(downloads) + "/bad\xFF\xFE setup.dmg";
    auto model = makeModel();
    const QList<SafeCleanupItem> items = scanWithInstaller(*model, raw);
    ASSERT_EQ(items.size(), 1);
    // Each of the two invalid bytes is shown as one replacement character. This text is for
    // display only: it could not lead back to the file, as both bytes look alike in it.
    const QString shown = QString::fromUtf8("bad\uFFFD\uFFFD setup.dmg");
    EXPECT_EQ(items.first().name, shown);
    ASSERT_TRUE(await(model->moveSafeCleanupItemsToTrash(items)));
    EXPECT_EQ(model->reports().first().movedItems, QStringList {shown}) << model->actionMessage()->toStdString();
    struct stat st {};
    // The file must be gone from its old place and, as checked next, lie in the Trash under the
    // same bytes, not under the name shown to the user.
    EXPECT_NE(::lstat(raw.constData(), &st), 0);
    const QByteArray trashed = QFile::encodeName(platform::Trash::homeTrashDirectory()) + "/files/bad\xFF\xFE setup.dmg";
    EXPECT_EQ(::lstat(trashed.constData(), &st), 0);
}

// Separates two ways to end without a move. If no item is allowed, the run stops early, with no
// report and no rescan. If an allowed item is refused by the mover, the attempt is reported and
// the rescan takes place. Both give the failure kind and leave no journal behind.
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
        // Reports stay in the store between the passes, so each pass counts only what it adds. In
        // the last pass one report is already there and the model ends with two.
        const qsizetype earlierReports = ReportStore::load().size();
        auto model = makeModel();
        // The refused cases use the log file in the home, which passes the filter and fails in the
        // mover. The others use a path in the test root but outside the home, which is dropped
        // before a mover is asked.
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
        // The model is new in each pass, so a completed scan can only come from the rescan at the
        // end of a run.
        EXPECT_EQ(model->hasCompletedInitialScan(), c.reports > 0);
        EXPECT_FALSE(QFile::exists(journalPath()));
    }
    EXPECT_TRUE(QFileInfo::exists(log));
}

} // namespace
// Between the review and each move the items change under the run: the last
// check before every move refuses what is no longer the reviewed entry, and an
// item that vanished is reported as gone, never as moved.
TEST_F(CleanupRunsTest, EachMoveIsCheckedAgainAndAVanishedItemIsGoneNotMoved)
{
    const QString first = homeFile(QStringLiteral("Library/Caches/com.gone.first/a"), 10);
    const QString relinked = homeFile(QStringLiteral("Library/Caches/com.gone.relinked/b"), 20);
    const QString inner = homeFile(QStringLiteral("Library/Caches/com.gone.parent/inner/c"), 30);
    const QString vanishing = homeFile(QStringLiteral("Library/Caches/com.gone.vanishing/d"), 40);
    // Stands for user data that the swapped links will lead to. It has its own inner/c, so a path
    // through the replaced parent folder still resolves to something.
    const QString precious = env().makeDir(QStringLiteral("home/Documents/precious"));
    env().writeFile(precious + QStringLiteral("/inner/c"), "precious");
    const QString relinkedFolder = QFileInfo(relinked).path();
    const QString parentFolder = env().home() + QStringLiteral("/Library/Caches/com.gone.parent");
    const QString vanishingFolder = QFileInfo(vanishing).path();

    // The first move changes the others before their turn.
    const auto mover = [&](const QString& path) -> std::optional<QString> {
        // Acts only when the first folder is moved. By then the run has started, so the other
        // three change after they were accepted and before their own turn.
        if (path == QFileInfo(first).path()) {
            EXPECT_TRUE(QDir(relinkedFolder).removeRecursively());
            EXPECT_EQ(::symlink(QFile::encodeName(precious).constData(), QFile::encodeName(relinkedFolder).constData()), 0);
            EXPECT_TRUE(QDir(parentFolder).removeRecursively());
            // Here the link replaces a folder above the candidate. The candidate's path still
            // leads to an ordinary folder, now the one in precious, so looking at the last part of
            // the path alone would not reveal the change.
            EXPECT_EQ(::symlink(QFile::encodeName(precious).constData(), QFile::encodeName(parentFolder).constData()), 0);
            EXPECT_TRUE(QDir(vanishingFolder).removeRecursively());
        }
        return platform::Trash::moveToTrash(path).trashedPath;
    };
    TrashExecutor::detail::ScopedMovers movers(mover, mover);
    const LeftoverGroup group {QStringLiteral("com.gone"), QStringLiteral("Gone"), QStringLiteral("gone"), {}};
    auto model = makeModel();
    // First has to be moved before the others, since its move triggers the changes. All four are
    // caches in the home, so none of them ranks above another by kind or place.
    ASSERT_TRUE(await(model->moveLeftoverCandidatesToTrash(
        group, {candidate(Kind::cache, QStringLiteral("First"), QFileInfo(first).path(), 10),
                candidate(Kind::cache, QStringLiteral("Relinked"), relinkedFolder, 20),
                candidate(Kind::cache, QStringLiteral("Parent"), parentFolder + QStringLiteral("/inner"), 30),
                candidate(Kind::cache, QStringLiteral("Vanishing"), vanishingFolder, 40)})));

    // Expected texts come from the same error types the run reports, so a change of wording does
    // not break the test.
    const QString changed = TrashExecutor::TrashError::adminMoveTargetChanged().description();
    const QString goneText = TrashExecutor::TrashError::itemVanished(vanishingFolder).description();
    EXPECT_EQ(model->actionMessage(),
              QStringLiteral("Moved leftovers to Trash: First.\nFailed: Relinked: ") + changed
                  + QStringLiteral(" | Parent: ") + changed
                  + QStringLiteral("\nGone before the move, not in Trash and not restorable: Vanishing."));
    EXPECT_EQ(model->actionResultKind(), ActionResultKind::warning);
    EXPECT_TRUE(QFileInfo(relinkedFolder).isSymLink()) << "the link stays where it was";
    // The file in precious holds the 8 bytes of the word "precious", so its size shows that it is
    // still there and still the original.
    EXPECT_EQ(QFile(precious + QStringLiteral("/inner/c")).size(), 8) << "nothing behind the links moved";
    EXPECT_EQ(trashedNames(), QStringList {QStringLiteral("com.gone.first")});

    const CleanupReport report = model->reports().first();
    EXPECT_EQ(report.movedItems, QStringList {QStringLiteral("First")});
    EXPECT_EQ(report.recoveredBytes, 10) << "a gone item frees nothing in the Trash";
    // The report counts the vanished item among the failures, in candidate order, although the
    // message gives it a line of its own apart from the failed ones.
    EXPECT_EQ(report.failedItems,
              (QStringList {QStringLiteral("Relinked: ") + changed, QStringLiteral("Parent: ") + changed,
                            QStringLiteral("Vanishing: ") + goneText}));
}

// The run's report is saved before the rescans: a run cut off during them is
// finished, and the next start reports nothing twice.
TEST_F(CleanupRunsTest, TheJournalIsFinishedBeforeTheRescans)
{
    const QString log = homeFile(QStringLiteral("Library/Logs/old.log"), 7);
    const QString cache = homeFile(QStringLiteral("Library/Caches/com.gone.rescan/a"), 9);
    const LeftoverGroup group {QStringLiteral("com.gone.rescan"), QStringLiteral("Rescan"), QStringLiteral("rescan"), {}};
    // Both cleanups are wrapped as functions with one signature, so the same checks on the order
    // of journal, report and rescan apply to each.
    const std::function<QFuture<void>(AppModel&)> runs[] = {
        [&](AppModel& model) {
            return model.moveSafeCleanupItemsToTrash(
                {SafeCleanupItem {log, SafeCleanupItem::Category::logs, QStringLiteral("old.log"), log, 7, {}}});
        },
        [&](AppModel& model) {
            return model.moveLeftoverCandidatesToTrash(
                group, {candidate(Kind::cache, QStringLiteral("Cache"), QFileInfo(cache).path(), 9)});
        },
    };
    for (const auto& start : runs) {
        auto model = makeModel();
        int rescansSeen = 0;
        // The signal fires when a scan begins and when it ends. Only the beginning matters, as
        // that is the earliest moment at which the journal must already be gone and the report
        // saved.
        QObject::connect(model.get(), &AppModel::isScanningChanged, model.get(), [&] {
            if (!model->isScanning())
                return;
            ++rescansSeen;
            EXPECT_FALSE(QFile::exists(journalPath())) << "a kill now must not report the run again";
            // Compares the store on disk with the model's own list. In the second pass both also
            // hold the report of the first run, so the sizes are compared with each other and not
            // with a fixed number.
            EXPECT_EQ(ReportStore::load().size(), model->reports().size());
        });
        ASSERT_TRUE(await(start(*model)));
        // Without at least one rescan the checks in the handler would never have run and the test
        // would pass without having checked anything.
        EXPECT_GE(rescansSeen, 1);
    }
}

} // namespace sorvane::test
