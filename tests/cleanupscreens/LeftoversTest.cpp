// The leftovers road on a fixture home where one application is installed and
// another is gone: no scan until asked, only the gone application's data is
// offered, nothing is preselected, and the confirmed items reach the Trash in
// the group's order.
#include "CleanupFixtures.h"
#include "support/Screenshots.h"

#include "cleanupscreens/LeftoverCleanupSheet.h"
#include "cleanupscreens/LeftoverGroupRow.h"
#include "cleanupscreens/LeftoverPermissionCard.h"
#include "cleanupscreens/LeftoversView.h"
#include "shell/ScanPlaceholderList.h"
#include "uninstall/RemovalReviewRow.h"
#include "uninstall/ReviewCandidateList.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace sorvane;
using namespace sorvane::test;

namespace {

// Offers the tests a home with one installed and one absent application. The environment outlives
// a pass of a language loop, so the tests that loop empty the home themselves before the next
// pass.
class LeftoversTest : public CleanupScreenTest {
protected:
    // The paths layOut() wrote, kept so that a test can check on disk afterwards which files
    // stayed and which were moved.
    struct Fixture {
        QStringList keptFiles;
        QStringList goneFiles;
    };
    // Only com.example.keep gets a bundle. Both applications leave a cache folder and a
    // preferences file, so the installed bundle is what tells them apart, and the gone one is
    // expected as a single group with two candidates.
    Fixture layOut()
    {
        const QString library = env().home() + QStringLiteral("/Library/");
        installApp(env(), QStringLiteral("Keep"), QStringLiteral("com.example.keep"));
        Fixture f;
        f.keptFiles << env().writeFile(library + QStringLiteral("Caches/com.example.keep/c.db"), QByteArray(900, 'k'))
                    << env().writeFile(library + QStringLiteral("Preferences/com.example.keep.plist"), "k");
        f.goneFiles << env().writeFile(library + QStringLiteral("Caches/com.gonevendor.tool/c.db"), QByteArray(1200, 'g'))
                    << env().writeFile(library + QStringLiteral("Preferences/com.gonevendor.tool.plist"), "g");
        return f;
    }
    // Returns the groups' match tokens, not their id fields: the tokens can be compared with
    // bundle identifiers.
    static QStringList ids(const QList<LeftoverGroup>& groups)
    {
        QStringList result;
        for (const LeftoverGroup& group : groups)
            result << group.matchToken;
        return result;
    }
};

// Walks the whole road once per language: permission card, scan, filter and search, review sheet,
// move to the Trash, and the empty screen that follows.
TEST_F(LeftoversTest, OnlyTheGoneApplicationsDataIsOfferedAndMovedInBothLanguages)
{
    for (const QString& language : {english, chinese}) {
        SCOPED_TRACE(language.toStdString());
        const Fixture f = layOut();
        auto model = makeModel(language);
        LeftoversView view(model.get());
        view.resize(1100, 760);
        view.show();
        // Gives the event loop a turn, so that work queued by showing the view is done before its
        // state is read.
        QTest::qWait(0);
        EXPECT_EQ(view.contentState(), QStringLiteral("permission"));
        EXPECT_FALSE(model->isScanningLeftovers()) << "being shown starts no scan";
        EXPECT_FALSE(model->isScanning());

        // The scan runs the inventory first: no inventory had been taken.
        auto* card = static_cast<LeftoverPermissionCard*>(view.permissionCard());
        // The static_cast checks no type and passes a null through, so a missing card has to stop
        // the test here, before its button is used.
        ASSERT_NE(card, nullptr);
        card->scanButton()->click();
        EXPECT_TRUE(model->isScanningLeftovers());
        // Both conditions are needed: one tells that a scan has delivered, the other that none is
        // still at work.
        ASSERT_TRUE(waitUntil([&] { return model->hasScannedLeftovers() && !model->isScanningLeftovers(); }));
        QTest::qWait(0);
        EXPECT_TRUE(model->hasCompletedInitialScan());
        const QStringList tokens = ids(model->leftovers());
        EXPECT_FALSE(tokens.join(QLatin1Char(' ')).contains(QStringLiteral("com.example.keep")))
            << "an installed application's data is not a leftover: " << tokens.join(QLatin1Char(' ')).toStdString();
        // Asserted, not just expected: the lines below take the first group and would read past an
        // empty list.
        ASSERT_EQ(view.contentState(), QStringLiteral("groups"));
        ASSERT_EQ(view.filteredLeftovers().size(), 1);
        // A copy, because the move further down empties the view's list while the group's
        // candidates are still compared after it.
        const LeftoverGroup gone = view.filteredLeftovers().first();
        // Nothing was clicked: the view has chosen the first visible group by itself.
        EXPECT_EQ(model->selectedLeftover()->id, gone.id);
        // With no search and no kind chosen the summary is a plain count; a filter or a search
        // turns it into matched / total, even when all groups match, as the 1 / 1 below shows.
        EXPECT_EQ(view.searchSummaryText(), QStringLiteral("1 ") + model->t(QStringLiteral("leftoverGroup")));

        // A kind no group has: nothing visible and the selection cleared.
        view.setFilter(LeftoverFilter::containers);
        EXPECT_EQ(view.contentState(), QStringLiteral("noMatch"));
        EXPECT_EQ(view.searchSummaryText(), QStringLiteral("0 / 1 ") + model->t(QStringLiteral("groupsMatched")));
        EXPECT_FALSE(model->selectedLeftover().has_value());
        view.setFilter(LeftoverFilter::all);
        // Widening the filter again makes the view select the first visible group anew, so the
        // cleared selection does not stay empty.
        EXPECT_EQ(model->selectedLeftover()->id, gone.id);
        view.setSearchText(QStringLiteral("gonevendor"));
        EXPECT_EQ(view.searchSummaryText(), QStringLiteral("1 / 1 ") + model->t(QStringLiteral("groupsMatched")));

        // Opens the sheet for the selected group, which is why the selection had to be back before
        // this call.
        view.reviewLeftovers();
        LeftoverCleanupSheet* sheet = view.presentedSheet();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->group().id, gone.id);
        EXPECT_TRUE(sheet->selectedIDs().isEmpty()) << "nothing is preselected";
        // The button follows the ticks: locked at none, open from the first ticked candidate on.
        EXPECT_FALSE(sheet->confirmButton()->isEnabled());
        EXPECT_TRUE(sheet->summaryText().startsWith(QStringLiteral("0 ")));
        EXPECT_TRUE(sheet->summaryText().endsWith(QStringLiteral("0 B")));
        // Ticked in reverse order: the model still gets the group's order.
        const QList<CleanupCandidate> candidates = gone.candidates;
        // Guards the two indexes below; the pair is the cache entry and the preferences file of
        // the gone application.
        ASSERT_EQ(candidates.size(), 2);
        sheet->setChecked(candidates[1].id, true);
        sheet->setChecked(candidates[0].id, true);
        EXPECT_EQ(sheet->selectedCandidates(), candidates);
        EXPECT_TRUE(sheet->confirmButton()->isEnabled());

        // The sheet may be deleted once the run is over. The QPointer then turns null, so the wait
        // below accepts a deleted sheet as well as a hidden one and never touches a dangling
        // pointer.
        QPointer<LeftoverCleanupSheet> guard(sheet);
        sheet->confirmButton()->click();
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // sendEvent delivers the key before it returns, with no turn of the event loop since the
        // click, so the run cannot have been reported as finished in between.
        QCoreApplication::sendEvent(sheet, &escape);
        EXPECT_TRUE(sheet->isVisible()) << "Escape does nothing while the run lasts";
        EXPECT_FALSE(sheet->closeButton()->isEnabled());
        ASSERT_TRUE(waitUntil([&] { return !guard || !guard->isVisible(); }));
        // The sheet's closing and the end of the model's run are separate conditions; the disk and
        // the message are read only when both are met.
        ASSERT_TRUE(waitUntil([&] { return !model->cleanupInProgress(); }));

        for (const QString& path : f.goneFiles)
            EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
        // The cache may have gone to the Trash as its whole folder or as the single file, so an
        // info file naming either path will do.
        EXPECT_TRUE(trashedWithInfo(QFileInfo(f.goneFiles[0]).path()) || trashedWithInfo(f.goneFiles[0]));
        for (const QString& path : f.keptFiles)
            EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
        // The expected sentence is the same English text in both passes. Its labels stand in the
        // group's order, candidate 0 before candidate 1, although they were ticked the other way
        // round.
        EXPECT_EQ(model->actionMessage(), QStringLiteral("Moved leftovers to Trash: ") + candidates[0].label
                                              + QStringLiteral(", ") + candidates[1].label + QStringLiteral("."));
        EXPECT_EQ(view.contentState(), QStringLiteral("nothingFound"));

        // The second pass needs a home without the first one's files; the folder itself is made
        // again because removeRecursively deletes it too.
        QDir(env().home()).removeRecursively();
        QDir().mkpath(env().home());
    }
}

// Contrasts the two kinds of scan: the first has no results to show and puts up a placeholder, a
// later one leaves the known groups on the screen.
TEST_F(LeftoversTest, PlaceholderWhileTheFirstScanRunsAndTheListStaysDuringARescan)
{
    for (const QString& language : {english, chinese}) {
        SCOPED_TRACE(language.toStdString());
        layOut();
        auto model = makeModel(language);
        LeftoversView view(model.get());
        view.resize(1100, 760);
        view.show();
        QTest::qWait(0);
        auto* card = static_cast<LeftoverPermissionCard*>(view.permissionCard());
        ASSERT_NE(card, nullptr);
        card->scanButton()->click();
        // Checked straight after the click, without a wait, so that the scan is known to be under
        // way when the view is redrawn.
        ASSERT_TRUE(model->isScanningLeftovers());
        // Redrawn at once, before the scan can report back.
        view.setFilter(LeftoverFilter::all);
        // From here the view hands out neither card nor list, so the card pointer taken above is
        // not used again.
        EXPECT_EQ(view.contentState(), QStringLiteral("scanning"));
        EXPECT_EQ(view.permissionCard(), nullptr);
        EXPECT_EQ(view.groupList(), nullptr);
        auto* placeholder = view.findChild<ScanPlaceholderList*>();
        ASSERT_NE(placeholder, nullptr);
        // isVisibleTo asks whether the placeholder would show whenever the view does, leaving
        // aside the state of the window around it.
        EXPECT_TRUE(placeholder->isVisibleTo(&view));
        // The model's status text comes first when it has one; the general phrase is only the
        // fallback. The next check makes sure that neither leaves the title empty.
        EXPECT_EQ(placeholder->title(), model->scanStatusText().value_or(model->t(QStringLiteral("lookingForLeftovers"))));
        EXPECT_FALSE(placeholder->title().isEmpty());

        ASSERT_TRUE(waitUntil([&] { return model->hasScannedLeftovers() && !model->isScanningLeftovers(); }));
        QTest::qWait(0);
        ASSERT_EQ(view.contentState(), QStringLiteral("groups"));
        // A null result means the placeholder is no longer among the view's children, which is
        // stricter than being hidden.
        EXPECT_EQ(view.findChild<ScanPlaceholderList*>(), nullptr);
        // Taken by value, so the size compared during the rescan is the one from before it.
        const QList<LeftoverGroup> before = view.filteredLeftovers();
        ASSERT_EQ(before.size(), 1);

        // A rescan keeps the list on view, with its rescan button locked.
        ASSERT_NE(view.rescanButton(), nullptr);
        view.rescanButton()->click();
        ASSERT_TRUE(model->isScanningLeftovers());
        // The filter is already at all; setting it again makes the view redraw while the rescan is
        // running.
        view.setFilter(LeftoverFilter::all);
        EXPECT_EQ(view.contentState(), QStringLiteral("groups"));
        EXPECT_EQ(view.findChild<ScanPlaceholderList*>(), nullptr);
        // The button is asked for again after the redraw instead of being kept in a variable, so
        // the test does not rely on the old widget having survived.
        ASSERT_NE(view.rescanButton(), nullptr);
        EXPECT_FALSE(view.rescanButton()->isEnabled());
        EXPECT_EQ(view.filteredLeftovers().size(), before.size());
        ASSERT_TRUE(waitUntil([&] { return !model->isScanningLeftovers(); }));
        QTest::qWait(0);
        // The lock lasts only as long as the scan: the button must be usable again without
        // reopening the screen.
        EXPECT_TRUE(view.rescanButton()->isEnabled());

        QDir(env().home()).removeRecursively();
        QDir().mkpath(env().home());
    }
}

// The selection lives in the model, while search and filter live in the view. The test changes the
// view and then replaces it to show which of the two is kept.
TEST_F(LeftoversTest, SelectionRulesFollowSearchAndRescan)
{
    const QString library = env().home() + QStringLiteral("/Library/");
    // No bundle is installed for these three tokens, so each cache folder is to become a leftover
    // group of its own.
    for (const char* token : {"com.alpha.one", "com.beta.two", "com.gamma.three"})
        env().writeFile(library + QStringLiteral("Caches/") + QLatin1String(token) + QStringLiteral("/c"), QByteArray(100, 'c'));
    auto model = makeModel();
    // The inventory has to be complete before the leftovers are scanned, since a leftover is data
    // that no installed application accounts for.
    ASSERT_TRUE(finishes(model->scan()));
    ASSERT_TRUE(finishes(model->scanLeftovers()));
    ASSERT_EQ(model->leftovers().size(), 3);
    // The middle group is chosen because a view that simply fell back to its first group would
    // then be noticed.
    model->setSelectedLeftover(model->leftovers()[1]);
    const QString second = model->leftovers()[1].id;
    {
        // Lives in a block of its own, so that this view is destroyed before the second one is
        // built on the same model.
        LeftoversView view(model.get());
        EXPECT_EQ(model->selectedLeftover()->id, second) << "a listed selection survives showing";
        // A search that hides the selection moves it to the first visible group
        // and clearing the search does not bring it back.
        view.setSearchText(QStringLiteral("gamma"));
        EXPECT_EQ(model->selectedLeftover()->matchToken, QStringLiteral("com.gamma.three"));
        view.setSearchText(QString());
        EXPECT_EQ(model->selectedLeftover()->matchToken, QStringLiteral("com.gamma.three"));
        // The view's own idea of the selected group must agree with the model's.
        EXPECT_EQ(view.selectedVisibleLeftover()->matchToken, QStringLiteral("com.gamma.three"));
    }
    // A fresh screen: search and kind start over, the model's selection stays.
    LeftoversView again(model.get());
    EXPECT_TRUE(again.searchText().isEmpty());
    EXPECT_EQ(again.filter(), LeftoverFilter::all);
    EXPECT_EQ(model->selectedLeftover()->matchToken, QStringLiteral("com.gamma.three"));

    // A group that needs review gets the orange badge in every language.
    LeftoverGroup review = model->leftovers().first();
    review.candidates.first().safetyLevel = CleanupCandidate::SafetyLevel::review;
    EXPECT_TRUE(LeftoverGroupRow::hasWarningBadge(review));
    // Reads as an implication: it fails only if the group carries the badge while its riskText()
    // is something other than Review needed. A group without a badge passes.
    EXPECT_FALSE(LeftoverGroupRow::hasWarningBadge(model->leftovers()[1]) && model->leftovers()[1].riskText() != QStringLiteral("Review needed"));
}

// Two candidates, one that may be removed and one that may not, show that the lock holds against
// setChecked and that the choice is checked once more on confirming.
TEST_F(LeftoversTest, RefusedCandidatesAreLockedAndDropOutWhenTheyVanish)
{
    const QString library = env().home() + QStringLiteral("/Library/");
    const QString kept = env().writeFile(library + QStringLiteral("Caches/com.gone.app/c"), QByteArray(100, 'c'));
    auto model = makeModel();
    LeftoverGroup group;
    group.id = group.name = group.matchToken = QStringLiteral("com.gone.app");
    // Each candidate's id is its path, so the path can be passed wherever the sheet takes an id.
    // The passwd entry is rated safe and is still refused: the rating alone does not open a row.
    group.candidates = {CleanupCandidate {QFileInfo(kept).path(), CleanupCandidate::Kind::cache, QStringLiteral("c"),
                                          QFileInfo(kept).path(), 100, CleanupCandidate::SafetyLevel::likely, QString(),
                                          true, true, {}},
                        CleanupCandidate {QStringLiteral("/etc/passwd"), CleanupCandidate::Kind::preferences,
                                          QStringLiteral("passwd"), QStringLiteral("/etc/passwd"), 10,
                                          CleanupCandidate::SafetyLevel::safe, QString(), true, true, {}}};
    LeftoverCleanupSheet sheet(model.get(), group);
    EXPECT_FALSE(sheet.allows(QStringLiteral("/etc/passwd")));
    sheet.setChecked(QStringLiteral("/etc/passwd"), true);
    EXPECT_TRUE(sheet.selectedIDs().isEmpty()) << "a locked row cannot be ticked";
    sheet.setChecked(group.candidates[0].id, true);
    sheet.setChecked(group.candidates[0].id, false);
    // Unticking the last candidate must lock the button again, as if nothing had been ticked.
    EXPECT_FALSE(sheet.confirmButton()->isEnabled()) << "ticking and unticking returns to the start";
    sheet.setChecked(group.candidates[0].id, true);
    EXPECT_TRUE(sheet.confirmButton()->isEnabled());

    // Deleted behind the sheet's back: confirming sends nothing and the sheet stays.
    QDir(QFileInfo(kept).path()).removeRecursively();
    sheet.show();
    // Called directly instead of through the button: a disabled button ignores click(), and then
    // the check made on confirming would not be reached.
    sheet.confirm();
    // Read at once, without a wait: no run may have been started, not even a short one.
    EXPECT_FALSE(model->cleanupInProgress());
    EXPECT_TRUE(sheet.selectedCandidates().isEmpty());
    EXPECT_FALSE(sheet.confirmButton()->isEnabled());
}

// A ticked leftover removed behind the sheet's back drops out at the model's
// next change, the row turns locked and the sheet names what it left out.
TEST_F(LeftoversTest, TickedCandidatesThatVanishDropOutOnModelChanges)
{
    const QString library = env().home() + QStringLiteral("/Library/");
    const QString cache = env().writeFile(library + QStringLiteral("Caches/com.gone.app/c"), QByteArray(100, 'c'));
    const QString prefs = env().writeFile(library + QStringLiteral("Preferences/com.gone.app.plist"), QByteArray(50, 'p'));
    auto model = makeModel();
    LeftoverGroup group;
    group.id = group.name = group.matchToken = QStringLiteral("com.gone.app");
    // The cache is offered as its folder and the preferences as a file, in this order, so index 1
    // below is the entry that vanishes.
    for (const QString& path : {QFileInfo(cache).path(), prefs})
        group.candidates << CleanupCandidate {path, CleanupCandidate::Kind::cache, QFileInfo(path).fileName(), path, 100,
                                              CleanupCandidate::SafetyLevel::likely, QString(), false, true, {}};
    LeftoverCleanupSheet sheet(model.get(), group);
    sheet.show();
    sheet.setChecked(group.candidates[0].id, true);
    sheet.setChecked(group.candidates[1].id, true);
    EXPECT_TRUE(sheet.summaryText().startsWith(QStringLiteral("2 selected")));

    ASSERT_TRUE(QFile::remove(prefs));
    // The message has nothing to do with leftovers. It is just a change of the model, which is
    // enough to make the sheet look at its candidates again.
    model->setActionMessage(QStringLiteral("a rescan elsewhere"));
    // The sheet need not react within the setter, so its summary is waited for; the checks after
    // it rely on that update.
    ASSERT_TRUE(waitUntil([&] { return sheet.summaryText().startsWith(QStringLiteral("1 selected")); }));
    EXPECT_FALSE(sheet.allows(group.candidates[1].id));
    EXPECT_EQ(sheet.droppedText(), QStringLiteral("No longer available, left out: com.gone.app.plist"));
    // The list's model has to agree with the sheet: otherwise the row would still look as if it
    // could be ticked.
    EXPECT_FALSE(sheet.list()->candidateModel()->index(1).data(ReviewCandidateModel::CanSelectRole).toBool());
    // The cache folder is still there and still ticked, so the rest of the choice can be
    // confirmed.
    EXPECT_TRUE(sheet.confirmButton()->isEnabled());
}


// Rows of the review take exactly the height of their content before and after
// one is opened and closed, with texts and sizes that wrap differently, and an
// opened row near the end is brought wholly on view.
TEST_F(LeftoversTest, ReviewRowsFitTheirContentAndAnOpenedRowStaysOnView)
{
    auto model = makeModel();
    LeftoverGroup group;
    group.id = group.name = group.matchToken = QStringLiteral("com.gone.app");
    // The rows differ in kind, size and length of text. Row 6, opened later, gets the
    // applicationSupport kind (6 % 2 is 0), the large size (6 % 3 is 0) and seven sentences, and
    // has only row 7 below it.
    for (int i = 0; i < 8; ++i) {
        const QString path = env().writeFile(env().home() + QStringLiteral("/Library/Caches/com.gone.app/f%1").arg(i),
                                             QByteArray(100, 'c'));
        group.candidates << CleanupCandidate {path, i % 2 ? CleanupCandidate::Kind::cache : CleanupCandidate::Kind::applicationSupport,
                                              QFileInfo(path).fileName(), path, i % 3 ? 100 : 123456789,
                                              CleanupCandidate::SafetyLevel::likely,
                                              QStringLiteral("Found beside the application's other files. ").repeated(i + 1),
                                              false, true, {}};
    }
    LeftoverCleanupSheet sheet(model.get(), group);
    sheet.resize(720, 600);
    sheet.show();
    ReviewCandidateListView* list = sheet.list();
    ReviewCandidateModel* rows = list->candidateModel();
    // Waits for a laid-out list: the width read next is the one at which the heights are worked
    // out.
    ASSERT_TRUE(waitUntil([&] { return list->viewport()->height() > 100; }));
    const int width = list->viewport()->width();

    // The slot a row has is the distance to the next row (or to the list's end).
    const auto slot = [&](int row) {
        const int top = list->visualRect(rows->index(row)).top();
        // Scrolling shifts both tops alike, so their difference does not depend on it. The last
        // row has no next top, and the content's end takes its place: with a maximum of 500, a
        // value of 120 and a viewport of 400 it lies at 780, so a last row starting at 700 has a
        // slot of 80. This needs rows that fill the viewport.
        const int next = row + 1 < rows->rowCount()
                             ? list->visualRect(rows->index(row + 1)).top()
                             : list->verticalScrollBar()->maximum() - list->verticalScrollBar()->value()
                                   + list->viewport()->height();
        return next - top;
    };
    const auto closedContent = [&](int row) {
        // Builds the same row outside the list, closed and with the same lock state, to get a
        // height that owes nothing to the list's own arithmetic.
        RemovalReviewRow alone(rows->candidates()[row], false,
                               rows->index(row).data(ReviewCandidateModel::CanSelectRole).toBool(), english, {});
        // Style and fonts are applied on polishing, which otherwise waits for the first show;
        // measured before that, the height could differ.
        alone.ensurePolished();
        return alone.layout()->totalHeightForWidth(width);
    };
    const auto expectClosedRowsFit = [&](const char* when) {
        for (int row = 0; row < rows->rowCount(); ++row) {
            // An opened row is taller than its closed content, so it is left out here and checked
            // separately.
            if (rows->index(row).data(ReviewCandidateModel::ExpandedRole).toBool())
                continue;
            EXPECT_EQ(slot(row), closedContent(row)) << when << " row " << row;
        }
    };
    expectClosedRowsFit("untouched");

    // Emitting the delegate's signal asks for row 6 to be opened without having to hit its toggle
    // with the mouse.
    emit list->rowDelegate()->expandRequested(6, true);
    RemovalReviewRow* open = list->openRow(6);
    ASSERT_NE(open, nullptr);
    // Settled once its wrapped texts have their heights at the row's width.
    ASSERT_TRUE(waitUntil([&] {
        for (QTextEdit* text : open->findChildren<QTextEdit*>()) {
            // Texts that are not shown are passed over, as they could keep the wait from ever
            // ending.
            if (text->isVisible() && text->height() != text->heightForWidth(text->width()))
                return false;
        }
        return open->height() == open->layout()->totalHeightForWidth(width);
    }));
    QTest::qWait(0);
    EXPECT_EQ(slot(6), open->height()) << "the opened row's slot is its content, no gap below";
    // Makes sure that the row really grew; equal slot and height alone would also hold for a row
    // that stayed closed.
    EXPECT_GT(open->height(), closedContent(6));
    // A rectangle equals its intersection with another only when it lies inside it, so this says
    // that the opened widget does not stick out of its slot.
    EXPECT_EQ(open->geometry(), list->visualRect(rows->index(6)).intersected(open->geometry()));
    // The geometry is in the viewport's coordinates, where 0 is the upper edge. The message adds
    // the scroll position, which tells a wrong slot from a missing scroll.
    EXPECT_GE(open->geometry().top(), 0) << open->geometry().top() << " vr " << list->visualRect(rows->index(6)).top() << " sb " << list->verticalScrollBar()->value() << "/" << list->verticalScrollBar()->maximum();
    EXPECT_LE(open->geometry().bottom(), list->viewport()->height()) << "the opened row is wholly on view" << open->geometry().top() << " vr " << list->visualRect(rows->index(6)).top() << " sb " << list->verticalScrollBar()->value() << "/" << list->verticalScrollBar()->maximum();
    // The seven closed rows must keep their heights while one is open.
    expectClosedRowsFit("one open");
    saveScreenshot(&sheet, QStringLiteral("cleanup-leftovers-sheet-row-open"));

    // After this the list gives up the row's widget, and openRow() returns null for it; the
    // pointer is not used again.
    open->setExpanded(false);
    ASSERT_TRUE(waitUntil([&] { return list->openRow(6) == nullptr; }));
    QTest::qWait(0);
    expectClosedRowsFit("closed again");
}

// The groups list follows the keyboard: arrows choose the next group as a click
// would, and the keyboard's row carries a ring only while the list has focus.
TEST_F(LeftoversTest, TheGroupsListFollowsTheArrowsAndShowsTheKeyboardsRow)
{
    QList<LeftoverGroup> groups;
    for (const char* name : {"com.gone.one", "com.gone.two", "com.gone.three"}) {
        LeftoverGroup group;
        group.id = group.name = group.matchToken = QString::fromLatin1(name);
        groups << group;
    }
    QWidget window;
    auto* holder = new QVBoxLayout(&window);
    // Comes ahead of the list in the tab order and can hold the focus, so the list can be drawn
    // without it and then reached with a single Tab.
    auto* before = new QPushButton(QStringLiteral("before"));
    holder->addWidget(before);
    auto* list = new LeftoverGroupListView;
    holder->addWidget(list);
    list->groupModel()->setGroups(groups);
    // The middle group is chosen beforehand, so starting on it differs from starting on the first
    // row.
    list->groupModel()->setSelectedID(groups[1].id);
    QStringList chosen;
    // Plays the part of the list's owner: it notes each reported group and sets the selected ID,
    // so the sequence of choices can be compared at the end.
    QObject::connect(list, &LeftoverGroupListView::groupClicked, list, [&](const LeftoverGroup& group) {
        chosen << group.id;
        list->groupModel()->setSelectedID(group.id);
    });
    window.resize(700, 400);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    before->setFocus(Qt::OtherFocusReason);
    // Taken with the group already selected. The later picture has the same selection, so a
    // difference in that row comes from the focus.
    const QImage unfocused = list->viewport()->grab().toImage();

    QTest::keyClick(&window, Qt::Key_Tab);
    ASSERT_TRUE(list->hasFocus()) << "the list takes Tab focus";
    EXPECT_EQ(list->currentIndex().row(), 1) << "the keyboard starts on the chosen group";
    const QImage focused = list->viewport()->grab().toImage();
    const QRect row = list->visualRect(list->groupModel()->index(1));
    EXPECT_NE(focused.copy(row), unfocused.copy(row)) << "the keyboard's row is drawn with a ring";
    const QRect other = list->visualRect(list->groupModel()->index(0));
    // A row that is not the keyboard's must look the same in both pictures, or the ring would say
    // nothing about where the keyboard is.
    EXPECT_EQ(focused.copy(other), unfocused.copy(other));
    saveScreenshot(&window, QStringLiteral("cleanup-leftovers-keyboard-ring"));

    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Home);
    QTest::keyClick(list, Qt::Key_Up);
    // Starting on row 1, Down goes to row 2 and reports it, the second Down finds no further row,
    // Home goes to row 0 and reports it, and Up stays there. Four keys thus give two reports: a
    // key that moves nothing chooses nothing.
    EXPECT_EQ(chosen, (QStringList {groups[2].id, groups[0].id}));
    EXPECT_EQ(list->currentIndex().row(), 0);
}

// The review's rows are ticked from the keyboard as by a click on their box.
TEST_F(LeftoversTest, SpaceTicksTheKeyboardsReviewRow)
{
    const QString library = env().home() + QStringLiteral("/Library/");
    auto model = makeModel();
    LeftoverGroup group;
    group.id = group.name = group.matchToken = QStringLiteral("com.gone.app");
    for (const char* name : {"one", "two"}) {
        const QString path = env().writeFile(library + QStringLiteral("Caches/com.gone.app/") + QLatin1String(name), "c");
        group.candidates << CleanupCandidate {path, CleanupCandidate::Kind::cache, QFileInfo(path).fileName(), path, 1,
                                              CleanupCandidate::SafetyLevel::likely, QString(), false, true, {}};
    }
    LeftoverCleanupSheet sheet(model.get(), group);
    sheet.resize(720, 600);
    sheet.show();
    sheet.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    // Given with the Tab reason, so the list is focused as if the keyboard had led there.
    sheet.list()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(sheet.list()->hasFocus());
    // Home fixes the starting row whatever the focus chose, so Down is certain to land on row 1.
    QTest::keyClick(sheet.list(), Qt::Key_Home);
    QTest::keyClick(sheet.list(), Qt::Key_Down);
    QTest::keyClick(sheet.list(), Qt::Key_Space);
    // Exactly one id: moving over row 0 must not tick it, only Space does.
    EXPECT_EQ(sheet.selectedIDs(), QSet<QString> {group.candidates[1].id});
    QTest::keyClick(sheet.list(), Qt::Key_Space);
    EXPECT_TRUE(sheet.selectedIDs().isEmpty());
}

} // namespace
