/*
 * Exercises the application model at the edges of its life: starting after a cleanup that was cut
 * off, meeting a damaged journal or history, exporting diagnostics, and uninstalling itself. The
 * start-up tests first lay out journal, history and trash on disk, then build a model, call
 * restoreInterruptedCleanupIfNeeded and compare the alert, the reports and the files left behind.
 * A second model built over the same disk plays the next start. The fixture supplies the isolated
 * home and the terminations counter. Several tests also replace process-wide hooks, such as the
 * revealer, the movers or the bundle path, so those have to be put back.
 */
#include "ModelFixtures.h"
#include "support/FileManagerBus.h"

#include "core/AppLanguage.h"
#include "core/SorvaneError.h"
#include "platform/FileNames.h"
#include "platform/FileManager.h"
#include "platform/FileViewer.h"
#include "platform/Locations.h"
#include "platform/PackageOwnership.h"
#include "platform/Trash.h"
#include "removal/CleanupHistoryLocation.h"
#include "removal/CleanupJournalStore.h"
#include "removal/ReportStore.h"
#include "removal/StoreFiles.h"
#include "removal/TrashExecutor.h"
#include "repair/RepairHistoryStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <system_error>

namespace sorvane::test {
namespace {

using LifecycleTest = ModelTest;

// A run that was cut off: begun, one move and one failure recorded, never finished.
CleanupExecutionJournal interruptedRun(const QString& name, qint64 itemCount, const QStringList& moved)
{
    // itemCount is the number of items selected, not moved; it comes back later in the report's
    // "before all 5 selected items finished".
    CleanupExecutionJournal journal = CleanupJournalStore::begin(name, itemCount);
    // Every move counts 1000 bytes, so the expected recovered size is 1000 times the number of
    // names.
    for (const QString& item : moved)
        CleanupJournalStore::recordMoved(item, 1000, journal);
    // This failure is recorded even when nothing moved, so each report made from this journal has
    // it as a failed item.
    CleanupJournalStore::recordFailure(QStringLiteral("Logs: Operation not permitted"), journal);
    return journal;
}

// Follows one journal through its whole path: it is read at the start, turned into a warning and a
// report, saved to the history and then deleted.
TEST_F(LifecycleTest, InterruptedJournalBecomesAReportAtTheNextStart)
{
    const struct {
        QStringList moved;
        QString warning;
    } cases[] = {
        {{QStringLiteral("Cache"), QStringLiteral("Prefs")},
         QStringLiteral("A previous cleanup was interrupted. 2 items were already moved to Trash; no cleanup was "
                        "resumed automatically. See History for details.")},
        {{},
         QStringLiteral("A previous cleanup was interrupted. 0 items were already moved to Trash; no cleanup was "
                        "resumed automatically. See History for details.")},
    };
    // Both cases share one environment, so the second finds the first case's report already in the
    // history. reports().first() still fits because the newest report comes first.
    for (const auto& c : cases) {
        const CleanupExecutionJournal journal = interruptedRun(QStringLiteral("Quillpad"), 5, c.moved);
        auto model = makeModel();
        model->restoreInterruptedCleanupIfNeeded();
        EXPECT_EQ(model->actionMessage(), c.warning);
        EXPECT_EQ(model->actionResultKind(), ActionResultKind::warning);
        const CleanupReport report = model->reports().first();
        EXPECT_EQ(report.appName, QStringLiteral("Interrupted: Quillpad"));
        // The journal keeps whole seconds on disk.
        EXPECT_EQ(report.date.toSecsSinceEpoch(), journal.startedAt.toSecsSinceEpoch());
        EXPECT_EQ(report.id, journal.id) << "the report carries its run's id";
        EXPECT_EQ(report.movedItems, c.moved);
        // The failures recorded during the run come first and the note about the interruption is
        // added after them. Its 5 is the itemCount given to begin, and does not depend on how many
        // items moved.
        EXPECT_EQ(report.failedItems,
                  (QStringList {QStringLiteral("Logs: Operation not permitted"),
                                QStringLiteral("Cleanup was interrupted before all 5 selected items finished. Items "
                                               "already moved remain in Trash and can be restored there.")}));
        // Two moved items give 2000 and none give 0; the failed item adds nothing.
        EXPECT_EQ(report.recoveredBytes, 1000 * c.moved.size());
        // Loading from disk shows that the report was saved and does not just live in this model.
        EXPECT_EQ(ReportStore::load().first().id, report.id);
        EXPECT_FALSE(QFile::exists(journalPath()));

        // Shown once only.
        auto again = makeModel();
        // The new model has only the disk to go by. With the journal deleted it has nothing to
        // tell, although the report is still in the history.
        again->restoreInterruptedCleanupIfNeeded();
        EXPECT_FALSE(again->showActionAlert());
    }
}

// Fixes the order of the two writes: the journal may go only after its report is in the history.
// Deleting it first would lose the run whenever the history cannot be saved.
TEST_F(LifecycleTest, JournalStaysUntilItsReportIsSaved)
{
    interruptedRun(QStringLiteral("Quillpad"), 2, {QStringLiteral("Cache")});
    // A folder where the history file belongs: the history cannot be written.
    const QString history = ReportStore::detail::fileURL();
    // A directory at the file's path makes the save fail without relying on permissions, which
    // would not stop a test run as root.
    ASSERT_TRUE(QDir().mkpath(history));
    {
        auto model = makeModel();
        model->restoreInterruptedCleanupIfNeeded();
        EXPECT_EQ(model->actionResultKind(), ActionResultKind::warning);
        // The user is warned even though the save failed, and the journal stays so that a later
        // start can try again.
        EXPECT_TRUE(QFile::exists(journalPath())) << "the journal is the only record left";
    }
    // Clears the way, so the second model can save the report the first could not.
    ASSERT_TRUE(QDir(history).removeRecursively());
    auto model = makeModel();
    model->restoreInterruptedCleanupIfNeeded();
    // Exactly one report: the failed attempt left no second copy behind.
    EXPECT_EQ(ReportStore::load().size(), 1);
    EXPECT_FALSE(QFile::exists(journalPath()));
}

// Covers three states with one model: no journal, a damaged journal found at a start, and a
// damaged journal found by the next cleanup run.
TEST_F(LifecycleTest, NoJournalShowsNothingAndAnUnreadableOneIsSetAsideAndTold)
{
    auto model = makeModel();
    model->restoreInterruptedCleanupIfNeeded();
    EXPECT_FALSE(model->showActionAlert());
    env().writeFile(journalPath(), "{ not json");
    // The same model may be asked again; it looks at the disk on each call, and so finds the file
    // written just now.
    model->restoreInterruptedCleanupIfNeeded();
    EXPECT_TRUE(model->reports().isEmpty());
    EXPECT_FALSE(QFile::exists(journalPath()));
    // The new name is matched by pattern because its middle part is not fixed; the message below
    // must quote the actual name.
    const QStringList kept = QDir(QFileInfo(journalPath()).path()).entryList({QStringLiteral("active-cleanup.unreadable-*.json")});
    ASSERT_EQ(kept.size(), 1);
    // "{ not json" is 10 bytes long, so the size shows that the content was moved aside and not
    // truncated.
    EXPECT_EQ(QFile(QFileInfo(journalPath()).path() + QLatin1Char('/') + kept.first()).size(), 10);
    EXPECT_TRUE(model->showActionAlert());
    EXPECT_EQ(model->actionResultKind(), ActionResultKind::warning);
    EXPECT_EQ(model->actionMessage(), QStringLiteral("The record of an unfinished cleanup could not be read as a whole. It was set aside as “")
                                          + kept.first() + QStringLiteral("” in the same folder, and nothing was written over it."));

    // One found by the next run is set aside before its journal starts, and told.
    env().writeFile(journalPath(), "\x01\x02");
    // A real file in the isolated home, so the run below has one item it can move.
    const QString log = env().writeFile(env().home() + QStringLiteral("/Library/Logs/y.log"), "y");
    ASSERT_TRUE(await(model->moveSafeCleanupItemsToTrash(
        {SafeCleanupItem {log, SafeCleanupItem::Category::logs, QStringLiteral("y.log"), log, 1, {}}})));
    // The run's own result comes first and the warning follows on a new line, so neither hides the
    // other.
    EXPECT_TRUE(model->actionMessage()->startsWith(QStringLiteral("Moved 1 safe cleanup item to Trash.\nThe record of an unfinished cleanup could not be read as a whole.")));
    // The file from the first part is still there beside the new one: setting a journal aside must
    // not replace one kept earlier.
    EXPECT_EQ(QDir(QFileInfo(journalPath()).path()).entryList({QStringLiteral("active-cleanup.unreadable-*.json")}).size(), 2);
}

TEST_F(LifecycleTest, AnUnreadableHistoryIsSetAsideBeforeAnythingOverwritesIt)
{
    // readable is the number of entries that should survive. Empty bytes mark the case whose
    // content is built inside the loop from a really saved report.
    const struct {
        const char* what;
        QByteArray bytes;
        int readable;
    } cases[] = {
        {"not JSON", "[{ damaged", 0},
        {"one damaged entry among good ones", "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets an environment of its own. Otherwise the file set aside by the first case
        // would also match the pattern, and the count of one would fail in the second.
        IsolatedEnvironment runEnvironment;
        QByteArray bytes = c.bytes;
        if (bytes.isEmpty()) {
            CleanupReport good {QUuid::createUuid(), QDateTime::currentDateTimeUtc(), QStringLiteral("Good"), {}, {}, 5};
            ReportStore::save({good});
            QFile file(ReportStore::detail::fileURL());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            // Drops the opening bracket of the saved array and puts another with a stray number in
            // front, so "[{...}]" becomes "[ 42,{...}]". The text is still valid JSON, but its
            // first entry is not a report.
            bytes = "[ 42," + file.readAll().mid(1);
        }
        runEnvironment.writeFile(ReportStore::detail::fileURL(), bytes);

        auto model = makeModel();
        // The model has read the history by this point, before restoreInterruptedCleanupIfNeeded
        // is called, so the file is already set aside when the folder is listed below.
        EXPECT_EQ(model->reports().size(), c.readable);
        const QString folder = QFileInfo(ReportStore::detail::fileURL()).path();
        const QStringList kept = QDir(folder).entryList({QStringLiteral("cleanup-history.unreadable-*.json")});
        ASSERT_EQ(kept.size(), 1);
        QFile aside(folder + QLatin1Char('/') + kept.first());
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        // Comparing with bytes, not with what could be parsed, shows that the damaged entry is
        // kept as well.
        EXPECT_EQ(aside.readAll(), bytes) << "kept byte for byte";
        model->restoreInterruptedCleanupIfNeeded();
        // The damage was met earlier, but the alert is expected once the start-up call has been
        // made.
        EXPECT_TRUE(model->showActionAlert());
        EXPECT_TRUE(model->actionMessage()->startsWith(QStringLiteral("The cleanup history could not be read as a whole. It was set aside as “")
                                                       + kept.first()));
        EXPECT_EQ(ReportStore::load().size(), c.readable) << "what could be read is the new history";
    }

    // A history damaged while the application runs is set aside by the next save.
    auto model = makeModel();
    // The model was built while the history was still in order, so only the save at the end of the
    // run can notice this damage.
    env().writeFile(ReportStore::detail::fileURL(), "garbage");
    const QString log = env().writeFile(env().home() + QStringLiteral("/Library/Logs/x.log"), "x");
    ASSERT_TRUE(await(model->moveSafeCleanupItemsToTrash(
        {SafeCleanupItem {log, SafeCleanupItem::Category::logs, QStringLiteral("x.log"), log, 1, {}}})));
    EXPECT_TRUE(model->actionMessage()->contains(QStringLiteral("The cleanup history could not be read as a whole.")));
    // Only the report of this run: "garbage" held no entry that could be carried over.
    EXPECT_EQ(ReportStore::load().size(), 1);
}

// Every .trashinfo in the home trash names an item that is there (read as
// bytes: a name need not be UTF-8).
QStringList orphanInfos()
{
    // The path is kept as bytes from here on, as is each name from readdir; going through QString
    // could change a name that is not UTF-8 and make lstat miss its file.
    const QByteArray trash = QFile::encodeName(platform::Trash::homeTrashDirectory());
    QStringList orphans;
    DIR* folder = ::opendir((trash + "/info").constData());
    // Without an info folder there can be no orphans, so the empty list is the right answer.
    if (!folder)
        return orphans;
    while (const struct dirent* entry = ::readdir(folder)) {
        const QByteArray info(entry->d_name);
        if (!info.endsWith(".trashinfo"))
            continue;
        struct stat st {};
        // ".trashinfo" is 10 bytes, so "Cache.trashinfo" is looked up as "files/Cache". lstat does
        // not follow links, so a trashed link whose target is gone still counts as there.
        if (::lstat((trash + "/files/" + info.chopped(10)).constData(), &st) != 0)
            orphans << platform::FileNames::shown(platform::FileNames::decode(info));
    }
    ::closedir(folder);
    return orphans;
}

// Cut off after its report was saved and before its journal went: the run is
// reported once, by its own report, and the next start says nothing of it.
TEST_F(LifecycleTest, ARunWhoseReportIsSavedIsNeverReportedAgain)
{
    // Two items, one that moves and one that fails, so the run has both outcomes to report.
    const QString cache = env().writeFile(env().home() + QStringLiteral("/Library/Caches/com.z/a"), "a");
    const QString log = env().writeFile(env().home() + QStringLiteral("/Library/Logs/z.log"), "z");
    // Holds the journal as it stood in the middle of the run. Every mover call that can open the
    // file overwrites it, so the copy from the last such call remains.
    QByteArray journalDuringTheRun;
    const auto mover = [&](const QString& path) -> std::optional<QString> {
        QFile journal(journalPath());
        if (journal.open(QIODevice::ReadOnly))
            journalDuringTheRun = journal.readAll();
        // Thrown after the journal has been copied, so the failing item also leaves a copy to
        // restore.
        if (path == log)
            throw std::system_error(EACCES, std::generic_category(), "Operation not permitted");
        return platform::Trash::moveToTrash(path).trashedPath;
    };
    // The same function serves as both movers, so whichever one the executor picks is observed.
    // The override lasts until the end of the test.
    TrashExecutor::detail::ScopedMovers movers(mover, mover);
    {
        auto model = makeModel();
        ASSERT_TRUE(await(model->moveSafeCleanupItemsToTrash(
            {SafeCleanupItem {cache, SafeCleanupItem::Category::caches, QStringLiteral("com.z"), cache, 1, {}},
             SafeCleanupItem {log, SafeCleanupItem::Category::logs, QStringLiteral("z.log"), log, 1, {}}})));
    }
    // Without a copy, the next step would write an empty file and test an unreadable journal
    // instead.
    ASSERT_FALSE(journalDuringTheRun.isEmpty());
    // Puts the unfinished journal back beside the saved report, which is the state on disk after a
    // kill between the two steps.
    env().writeFile(journalPath(), journalDuringTheRun);

    {
        auto model = makeModel();
        model->restoreInterruptedCleanupIfNeeded();
        // The journal is recognised as already reported and is deleted without a word; the
        // streamed text shows the message if an alert did appear.
        EXPECT_FALSE(model->showActionAlert()) << model->actionMessage().value_or(QString()).toStdString();
        EXPECT_FALSE(QFile::exists(journalPath()));
    }

    // The same for an interrupted run's own report.
    const CleanupExecutionJournal other = interruptedRun(QStringLiteral("Zephyr"), 3, {QStringLiteral("Cache")});
    {
        auto model = makeModel();
        model->restoreInterruptedCleanupIfNeeded();
        EXPECT_TRUE(model->showActionAlert());
    }
    // Brings back the journal whose report the model above has just saved. That report carries the
    // journal's id, so the run can be recognised.
    CleanupJournalStore::detail::save(other);
    auto model = makeModel();
    model->restoreInterruptedCleanupIfNeeded();
    EXPECT_FALSE(model->showActionAlert());
    EXPECT_FALSE(QFile::exists(journalPath()));
    QStringList names;
    for (const CleanupReport& report : ReportStore::load())
        names << report.appName;
    // One entry for each run, newest first; a repeated report would show up here as a third name.
    EXPECT_EQ(names, (QStringList {QStringLiteral("Interrupted: Zephyr"), QStringLiteral("Safe Cleanup")}));
}

// The finished mark alone decides here: no report with this id was saved, and the journal holds a
// move and a failure, yet it is deleted without a report or an alert.
TEST_F(LifecycleTest, AFinishedJournalIsNeverAnInterruptedRun)
{
    CleanupExecutionJournal journal = interruptedRun(QStringLiteral("Quillpad"), 2, {QStringLiteral("Cache")});
    journal.finished = true;
    CleanupJournalStore::detail::save(journal);
    auto model = makeModel();
    model->restoreInterruptedCleanupIfNeeded();
    EXPECT_FALSE(model->showActionAlert());
    EXPECT_TRUE(model->reports().isEmpty());
    EXPECT_FALSE(QFile::exists(journalPath()));
}

// At the next start the item that was on its way is looked up through the
// .trashinfo the run wrote for it.
TEST_F(LifecycleTest, TheItemOnItsWayIsCountedFromTheTrash)
{
    // The trash must exist before reserveInfo is called in the cases that build a claim by hand.
    const QString trash = platform::Trash::ensureHomeTrash();
    // Looks like a proper .trashinfo but lies outside the trash. A journal naming it must not get
    // it deleted, which the last line of the test checks after all cases.
    const QString elsewhere = env().writeFile(env().root() + QStringLiteral("/elsewhere.trashinfo"), "[Trash Info]\nPath=/x\n");
    // The points at which a move can be cut off, plus foreignRecord, where the journal names files
    // that are not in the trash at all.
    enum class Cut { afterRename, beforeRename, itemGoneToo, foreignRecord, beforeInfo, emptyInfo };
    // The recorded item gives 1000 bytes and the pending one 777. Only a pending item that reached
    // the trash is counted, so afterRename expects 1777 and the others 1000. infoRemains says
    // whether the file at pending.infoPath is still there afterwards, goneReported whether the
    // item is listed as disappeared.
    const struct {
        const char* what;
        Cut cut;
        QStringList moved;
        qint64 bytes;
        bool infoRemains;
        bool goneReported;
    } cases[] = {
        {"renamed just before the kill", Cut::afterRename, {QStringLiteral("Cache"), QStringLiteral("Support")}, 1000 + 777, true, false},
        {"claimed, never renamed", Cut::beforeRename, {QStringLiteral("Cache")}, 1000, false, false},
        {"claimed, then the item vanished", Cut::itemGoneToo, {QStringLiteral("Cache")}, 1000, false, true},
        {"record naming a file outside any trash", Cut::foreignRecord, {QStringLiteral("Cache")}, 1000, true, false},
        {"claim recorded, its .trashinfo not created yet", Cut::beforeInfo, {QStringLiteral("Cache")}, 1000, false, false},
        {"claim recorded, its .trashinfo created empty", Cut::emptyInfo, {QStringLiteral("Cache")}, 1000, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The case's text serves as the file name, so every case has its own name in the trash and
        // none collides with an item trashed earlier.
        const QString item = env().writeFile(env().home() + QStringLiteral("/Library/Application Support/com.x/") + c.what, "data");
        CleanupExecutionJournal journal = interruptedRun(QStringLiteral("Quillpad"), 3, {QStringLiteral("Cache")});
        // The last two fields, the places in the trash, stay empty until a claim fills them in.
        CleanupExecutionJournal::PendingMove pending {QStringLiteral("Support"), 777, item, {}, {}};
        if (c.cut == Cut::afterRename) {
            // The observer saves the claim before the item is renamed, then the move completes.
            // recordMoved is never called, so the journal still shows the item as pending although
            // it is in the trash.
            const auto trashed = platform::Trash::moveToTrash(item, [&](const platform::Trash::TrashedItem& claim) {
                pending.trashedPath = claim.trashedPath;
                pending.infoPath = claim.infoPath;
                CleanupJournalStore::recordPending(journal, pending);
            });
            Q_UNUSED(trashed);
        } else if (c.cut == Cut::beforeInfo || c.cut == Cut::emptyInfo) {
            // The observer is the last thing that happens before the process ends.
            EXPECT_THROW(platform::Trash::moveToTrash(item, [&](const platform::Trash::TrashedItem& claim) {
                pending.trashedPath = claim.trashedPath;
                pending.infoPath = claim.infoPath;
                CleanupJournalStore::recordPending(journal, pending);
                // Throwing out of the observer stops moveToTrash at that point, as a kill would:
                // the claim is in the journal, but neither the .trashinfo nor the rename has
                // happened.
                throw std::system_error(EINTR, std::generic_category(), "killed");
            }), std::system_error);
            EXPECT_FALSE(QFile::exists(pending.infoPath)) << "recorded before it exists";
            if (c.cut == Cut::emptyInfo)
                env().writeFile(pending.infoPath, QByteArray());
        } else if (c.cut == Cut::foreignRecord) {
            // Both paths lie outside the trash, and nothing exists at this one. The item must not
            // be counted and the file at infoPath must stay.
            pending.trashedPath = env().root() + QStringLiteral("/files/elsewhere");
            pending.infoPath = elsewhere;
            CleanupJournalStore::recordPending(journal, pending);
        } else {
            const QString name = QFileInfo(item).fileName();
            // Creates the .trashinfo without moving the item, which is how a claim looks just
            // before the rename. The path below relies on the reservation keeping the plain name,
            // which holds because no case reuses one.
            pending.infoPath = platform::Trash::reserveInfo(trash, name, item);
            pending.trashedPath = trash + QStringLiteral("/files/") + name;
            CleanupJournalStore::recordPending(journal, pending);
            // With the item in neither place it cannot be counted as moved or left quietly alone,
            // so the report has to mention it.
            if (c.cut == Cut::itemGoneToo)
                QFile::remove(item);
        }
        // What a save cut off between its write and its rename leaves beside each
        // file saved atomically in the data folder goes; names a person gave
        // files there stay, however much they look like temporaries.
        QStringList leftovers;
        // Journal, history and repair history are all saved through the same atomic write, so each
        // can leave a temporary file behind.
        for (const QString& store : {journalPath(), ReportStore::detail::fileURL(), RepairHistoryStore::fileLocation()}) {
            const auto cut = [&](const QString& temporary) {
                leftovers << temporary;
                throw std::system_error(EINTR, std::generic_category(), "killed");
            };
            // The exception comes after the temporary file is written and before it replaces the
            // store. The partial text therefore never reaches the store, and the journal prepared
            // above stays readable.
            EXPECT_THROW(StoreFiles::detail::writeAtomically(store, "[{\"partial", cut), std::system_error);
        }
        // Makes sure that the callback ran for each store; with no leftovers, the checks further
        // down would pass without testing anything.
        ASSERT_EQ(leftovers.size(), 3);
        for (const QString& leftover : leftovers)
            ASSERT_TRUE(QFile::exists(leftover)) << leftover.toStdString();
        // Near misses on purpose: a random-looking ending such as ".a1B2c3", or ".sorvane-save-"
        // followed by only five characters. Cleaning up by a loose prefix would delete a person's
        // files.
        const QStringList unrelated {env().writeFile(ReportStore::detail::fileURL() + QStringLiteral(".notes"), "mine"),
                                     env().writeFile(ReportStore::detail::fileURL() + QStringLiteral(".backup"), "mine"),
                                     env().writeFile(RepairHistoryStore::fileLocation() + QStringLiteral(".old123"), "mine"),
                                     env().writeFile(journalPath() + QStringLiteral(".a1B2c3"), "mine"),
                                     env().writeFile(journalPath() + QStringLiteral(".sorvane-save-a1B2c"), "mine")};

        auto model = makeModel();
        model->restoreInterruptedCleanupIfNeeded();
        // History builds up over the cases, so the first report is the one made from this case's
        // journal.
        const CleanupReport report = model->reports().first();
        EXPECT_EQ(report.movedItems, c.moved);
        EXPECT_EQ(report.recoveredBytes, c.bytes);
        EXPECT_EQ(QFile::exists(pending.infoPath), c.infoRemains);
        // The original name shown in the journal, "Support", is what the report uses, not the
        // file's name on disk.
        EXPECT_EQ(report.failedItems.join('\n').contains(QStringLiteral("Support: The item disappeared")), c.goneReported);
        // One moved item needs the singular text and two the plural, so afterRename checks the
        // other form.
        EXPECT_TRUE(model->actionMessage()->contains(countedText(c.moved.size(), QStringLiteral("%n item was already moved"), QStringLiteral("%n items were already moved"))));
        for (const QString& leftover : leftovers)
            EXPECT_FALSE(QFile::exists(leftover)) << leftover.toStdString();
        for (const QString& kept : unrelated)
            EXPECT_TRUE(QFile::exists(kept)) << kept.toStdString();
        EXPECT_FALSE(QFile::exists(journalPath()));
        // After afterRename the .trashinfo stays, but its item is there too, so no case may leave
        // an orphan.
        EXPECT_EQ(orphanInfos(), QStringList());
        // Unless it was renamed or removed by the test itself, the item must still be in its
        // original place: settling a claim never finishes the move.
        EXPECT_TRUE(QFile::exists(item) || c.cut == Cut::afterRename || c.cut == Cut::itemGoneToo);
        QDir(env().home() + QStringLiteral("/Library/Application Support/com.x")).removeRecursively();
    }
    EXPECT_TRUE(QFile::exists(elsewhere));
}

// The claim of an item whose name is not UTF-8 is recorded and settled by its bytes.
TEST_F(LifecycleTest, AClaimOnANameThatIsNotUtf8IsSettledToo)
{
    const QString trash = platform::Trash::ensureHomeTrash();
    // The byte FF cannot occur in UTF-8. The space after it also ends the escape, which would
    // otherwise take in any hex digits that followed.
    const QByteArray raw = QFile::encodeName(env().makeDir(QStringLiteral("home/Library/Caches/com.y"))) + "/bad\xFF name";
    ASSERT_TRUE(QDir().mkpath(QFile::decodeName(raw.left(raw.lastIndexOf('/')))));
    // The file is created through the system call so that exactly these bytes become its name.
    const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // This decoded form must lead back to the same bytes; the paths in the claim are built from
    // it.
    const QString item = platform::FileNames::decode(raw);
    const QString name = QFileInfo(item).fileName();
    CleanupExecutionJournal journal = interruptedRun(QStringLiteral("Quillpad"), 2, {QStringLiteral("Cache")});
    // The label is the form meant for display, while the paths use the decoded name. The call to
    // reserveInfo also writes the .trashinfo, so from here the trash has a reservation without an
    // item.
    CleanupJournalStore::recordPending(journal, {platform::FileNames::shown(name), 5, item, trash + QStringLiteral("/files/") + name,
                                                 platform::Trash::reserveInfo(trash, name, item)});
    // Confirms the starting state, without which the empty list expected after the restore would
    // prove nothing.
    ASSERT_EQ(orphanInfos().size(), 1);

    auto model = makeModel();
    model->restoreInterruptedCleanupIfNeeded();
    EXPECT_EQ(model->reports().first().movedItems, QStringList {QStringLiteral("Cache")});
    EXPECT_EQ(orphanInfos(), QStringList()) << "the reservation whose item never arrived is gone";
    struct stat st {};
    // Looked up by its raw bytes, the original is still in place.
    EXPECT_EQ(::lstat(raw.constData(), &st), 0);
}

TEST_F(LifecycleTest, DiagnosticsExportRevealsTheFile)
{
    QStringList revealed;
    // The lambda refers to a local list, so it must not outlive the test; the fixture's TearDown
    // replaces it.
    platform::FileViewer::setRevealerForTesting([&revealed](const QString& path) { revealed << path; });
    auto model = makeModel();
    model->setApps({appRecord(QStringLiteral("Alder"), QStringLiteral("com.example.alder"), "/Applications/Alder.app")});
    model->exportDiagnostics();
    ASSERT_EQ(revealed.size(), 1);
    EXPECT_TRUE(QFileInfo(revealed.first()).isFile());
    // The message must name the very path that was handed to the revealer.
    EXPECT_EQ(model->actionMessage(), QStringLiteral("Diagnostic report exported to ") + revealed.first());
    EXPECT_EQ(model->actionResultKind(), ActionResultKind::success);

    // A file where the folder belongs: the export fails and nothing is revealed.
    revealed.clear();
    const QString folder = CleanupHistoryLocation::directory() + QStringLiteral("/Diagnostics");
    ASSERT_TRUE(QDir(folder).removeRecursively());
    // A plain file now holds the folder's name, so the folder cannot be created and the export has
    // nowhere to write.
    env().writeFile(folder, "in the way");
    model->exportDiagnostics();
    EXPECT_TRUE(revealed.isEmpty());
    EXPECT_TRUE(model->actionMessage()->startsWith(QStringLiteral("Could not export diagnostics: ")));
    EXPECT_EQ(model->actionResultKind(), ActionResultKind::failure);
}

// No file manager answers on the session bus: the result on view keeps the
// outcome and says the report could not be shown, naming its folder (which is
// offered to the desktop instead).
TEST_F(LifecycleTest, DiagnosticsExportSaysWhenNoFileManagerShowsIt)
{
    // A file manager that answers would show the report, and the message this test waits for would
    // never come.
    if (test::fileManagerOnTheSessionBus())
        GTEST_SKIP() << "a file manager answers on this session bus";
    // Removes the fixture's silent revealer, so that the real attempt to reach a file manager is
    // made.
    platform::FileViewer::setRevealerForTesting({});
    QStringList opened;
    // Records the folder that would be opened, in place of opening it on the desktop.
    platform::FileManager::setOpenItemHandlerForTesting([&opened](const QString& path) { opened << path; });
    auto model = makeModel();
    model->exportDiagnostics();
    // Takes everything after "exported to ", which is the bare path only as long as the second
    // line has not been added.
    const QString exported = model->actionMessage()->section(QStringLiteral("exported to "), 1);
    ASSERT_TRUE(QFileInfo(exported).isFile());
    const QString folder = QFileInfo(exported).absolutePath();
    // The missing answer becomes known later than the export itself, so the message is waited for
    // and not read at once.
    ASSERT_TRUE(test::waitUntil([&] { return model->actionMessage()->contains(QStringLiteral("No file manager")); }));
    EXPECT_EQ(model->actionMessage(), QStringLiteral("Diagnostic report exported to ") + exported
                                          + QStringLiteral("\nNo file manager answered, so it could not be shown. It is in ")
                                          + folder);
    // The export did succeed; failing to show the file must not turn the result into a failure.
    EXPECT_EQ(model->actionResultKind(), ActionResultKind::success);
    EXPECT_TRUE(model->showActionAlert());
    EXPECT_EQ(opened, QStringList {folder});

    // In Chinese, from the text table.
    model->setLanguage(QStringLiteral("简体中文"));
    // Puts the first alert away, so the second export starts with none on view.
    model->setShowActionAlert(false);
    model->exportDiagnostics();
    ASSERT_TRUE(test::waitUntil([&] { return model->actionMessage()->contains(QStringLiteral("没有文件管理器响应")); }));
    EXPECT_TRUE(model->actionMessage()->endsWith(QStringLiteral("没有文件管理器响应，无法显示。它位于 ") + folder));
    // ModelTest::TearDown itself resets the revealer but not this handler, which refers to the
    // local list.
    platform::FileManager::setOpenItemHandlerForTesting({});
}

// Its description is the text expected after "Could not uninstall Sorvane: " when removing the
// helpers fails.
class HelperRemovalError : public SorvaneError {
public:
    QString description() const override { return QStringLiteral("The helper could not be unregistered."); }
};

TEST_F(LifecycleTest, SelfUninstallOutsideABundle)
{
    // An empty path and a folder without the .app ending; both must be refused.
    for (const QString& bundle : {QString(), env().makeDir(QStringLiteral("home/build/Sorvane"))}) {
        platform::Locations::setMainBundlePathForTesting(bundle);
        auto model = makeModel();
        model->selfUninstall();
        // The message is there as soon as the call returns, so the refusal does not wait for
        // background work.
        EXPECT_EQ(model->actionMessage(), QStringLiteral("Sorvane can only self-uninstall from an .app bundle."));
        EXPECT_FALSE(model->selfUninstallInProgress());
        EXPECT_EQ(terminations, 0);
    }
}

TEST_F(LifecycleTest, SelfUninstallRemovesHelpersThenTheBundleThenQuits)
{
    const QString bundle = makeBundle(env().makeDir(QStringLiteral("home/Applications")), QStringLiteral("Sorvane"),
                                      QStringLiteral("app.sorvane.Sorvane"));
    platform::Locations::setMainBundlePathForTesting(bundle);
    auto model = makeModel();
    // Holds the helper removal open until the test lets go. The removal has to run on another
    // thread, or selfUninstall could not return while this is false; the counters shared with it
    // are atomic for that reason.
    std::atomic_bool release {false};
    std::atomic_int helperRemovals {0};
    bool bundleInPlaceAtHelperRemoval = false;
    AppModelServices services;
    services.terminateApplication = [this] { ++terminations; };
    services.removeAllInstalledHelpers = [&] {
        // Noted at the moment of removal, as the end state alone could not show that the helpers
        // go before the bundle. It is read only after the future has finished.
        bundleInPlaceAtHelperRemoval = QFileInfo::exists(bundle);
        ++helperRemovals;
        while (!release)
            QThread::yieldCurrentThread();
    };
    model->setServices(services);

    const QFuture<void> first = model->selfUninstall();
    EXPECT_TRUE(model->selfUninstallInProgress());
    // Asked for while the first is held open, so the overlap is certain and not a matter of
    // timing.
    const QFuture<void> second = model->selfUninstall();
    EXPECT_TRUE(second.isFinished()) << "a second request while one runs does nothing";
    release = true;
    ASSERT_TRUE(await(first));
    // Still one after both requests, so the second did not start another removal.
    EXPECT_EQ(helperRemovals, 1);
    EXPECT_TRUE(bundleInPlaceAtHelperRemoval);
    EXPECT_FALSE(QFileInfo::exists(bundle));
    EXPECT_TRUE(trashedNames().contains(QStringLiteral("Sorvane.app")));
    EXPECT_EQ(terminations, 1);
    // The mark stays set after success, as the application is about to quit; the failure cases
    // expect it cleared.
    EXPECT_TRUE(model->selfUninstallInProgress());
    EXPECT_FALSE(model->showActionAlert());
    // The uninstall trashes the bundle without leaving a cleanup report or a journal behind.
    EXPECT_TRUE(model->reports().isEmpty());
    EXPECT_FALSE(QFile::exists(journalPath()));
}

TEST_F(LifecycleTest, SelfUninstallOfAPackageInstallRemovesTheHelperAndNamesThePackageManager)
{
    const QString bundle = makeBundle(env().makeDir(QStringLiteral("opt/sorvane")), QStringLiteral("Sorvane"),
                                      QStringLiteral("app.sorvane.Sorvane"));
    platform::Locations::setMainBundlePathForTesting(bundle);
    QStringList asked;
    // Answers "sorvane" for whatever path is asked about, so the outcome does not depend on the
    // packages installed on this machine.
    platform::PackageOwnership::ScopedOverride dpkg([&](const QString& path) {
        asked << path;
        return std::optional<QString>(QStringLiteral("sorvane"));
    });
    // The same bundle serves both languages, so it has to survive the first pass.
    for (const QString& language : {QStringLiteral("English"), QStringLiteral("简体中文")}) {
        SCOPED_TRACE(language.toStdString());
        auto model = makeModel();
        model->setLanguage(language);
        int helperRemovals = 0;
        AppModelServices services;
        services.terminateApplication = [this] { ++terminations; };
        services.removeAllInstalledHelpers = [&] { ++helperRemovals; };
        model->setServices(services);
        ASSERT_TRUE(await(model->selfUninstall()));
        EXPECT_EQ(helperRemovals, 1);
        // The files belong to the package manager: the helper is removed, but the bundle must
        // neither move nor disappear.
        EXPECT_TRUE(QFileInfo::exists(bundle));
        EXPECT_FALSE(trashedNames().contains(QStringLiteral("Sorvane.app")));
        EXPECT_EQ(model->actionResultKind(), ActionResultKind::info);
        // The command has to appear unchanged in both languages, because it is meant to be typed.
        EXPECT_TRUE(model->actionMessage()->contains(QStringLiteral("sudo apt-get remove sorvane")))
            << model->actionMessage()->toStdString();
        EXPECT_FALSE(model->actionMessage()->contains(QStringLiteral("Permission denied")));
        // The application keeps running after this answer, so the mark is cleared and nothing
        // quits.
        EXPECT_FALSE(model->selfUninstallInProgress());
        EXPECT_EQ(terminations, 0);
    }
    EXPECT_EQ(asked.first(), bundle);
}

TEST(PackageOwnershipQuery, ReadsThePackageOfTheExactPathOnly)
{
    using platform::PackageOwnership::detail::packageFromQueryOutput;
    const QString path = QStringLiteral("/opt/sorvane/Sorvane.app");
    // The package is the text before the path: an architecture such as ":amd64" is cut off, and of
    // several packages the first is taken. A longer path, a diversion line and empty output give
    // no package.
    const struct {
        const char* output;
        std::optional<QString> package;
    } cases[] = {
        {"sorvane: /opt/sorvane/Sorvane.app\n", QStringLiteral("sorvane")},
        {"sorvane:amd64: /opt/sorvane/Sorvane.app\n", QStringLiteral("sorvane")},
        {"sorvane, sorvane-extra: /opt/sorvane/Sorvane.app\n", QStringLiteral("sorvane")},
        {"sorvane: /opt/sorvane/Sorvane.app/Contents\n", std::nullopt},
        {"diversion by x from: /opt/sorvane/Sorvane.app\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(packageFromQueryOutput(QString::fromUtf8(c.output), path), c.package) << c.output;
}

TEST_F(LifecycleTest, SelfUninstallFailures)
{
    const QString apps = env().makeDir(QStringLiteral("home/Applications"));
    // The second case never creates its bundle, so moving it must fail. Only the start of its
    // message is fixed, since the reason after the colon comes from the failed move.
    const struct {
        const char* name;
        bool helperFails;
        QString bundleName;
        QString messageStart;
    } cases[] = {
        {"helper removal fails", true, QStringLiteral("Sorvane"),
         QStringLiteral("Could not uninstall Sorvane: The helper could not be unregistered.")},
        {"the bundle cannot move", false, QStringLiteral("Missing"), QStringLiteral("Could not uninstall Sorvane: ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString bundle = apps + QLatin1Char('/') + c.bundleName + QStringLiteral(".app");
        if (c.helperFails)
            makeBundle(apps, c.bundleName, QStringLiteral("app.sorvane.Sorvane"));
        platform::Locations::setMainBundlePathForTesting(bundle);
        auto model = makeModel();
        AppModelServices services;
        services.terminateApplication = [this] { ++terminations; };
        if (c.helperFails)
            services.removeAllInstalledHelpers = [] { throw HelperRemovalError(); };
        model->setServices(services);
        ASSERT_TRUE(await(model->selfUninstall()));
        ASSERT_TRUE(model->actionMessage().has_value());
        EXPECT_TRUE(model->actionMessage()->startsWith(c.messageStart)) << model->actionMessage()->toStdString();
        EXPECT_EQ(model->actionResultKind(), ActionResultKind::failure);
        // Unlike after a success, the mark is cleared, so the user can try again.
        EXPECT_FALSE(model->selfUninstallInProgress());
        EXPECT_EQ(terminations, 0);
        // A helper that cannot be removed stops the uninstall before the bundle is touched.
        if (c.helperFails)
            EXPECT_TRUE(QFileInfo::exists(bundle));
    }
}

} // namespace
} // namespace sorvane::test
