/*
 * Builds result sheets from hand-made values and checks what they show and which callbacks they
 * run. A test fills an ActionResultSheet::Values, optionally adds a post-uninstall check, a
 * suggested screen or a Trash follow-up, then finds the widgets by object name and reads or clicks
 * them. Callback order is taken from a Recorder, which has to outlive the sheet that calls it. The
 * Trash tests work on real folders in an isolated environment and replace process-wide FileManager
 * handlers, which they clear again at the end. After a rebuild, deferred deletions are flushed so
 * that a lookup by name can't meet a replaced widget.
 */
#include "shell/ActionResultSheet.h"

#include "core/CleanupCandidate.h"
#include "platform/FileManager.h"

#include "support/FileManagerBus.h"
#include "support/IsolatedEnvironment.h"

#include <QDir>
#include <QFileInfo>

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace sorvane;

namespace {

// The index gives distinct ids and labels ("c3", "Item 3"). Selectability and safety level are
// passed separately because the sheet looks at both when it decides what counts as locked.
CleanupCandidate candidate(int i, bool selectable, CleanupCandidate::SafetyLevel level, qint64 size)
{
    CleanupCandidate c;
    c.id = QStringLiteral("c%1").arg(i);
    c.label = QStringLiteral("Item %1").arg(i);
    c.isSelectable = selectable;
    c.safetyLevel = level;
    c.sizeBytes = size;
    return c;
}

// Takes the list by value so it can be moved into the check. An empty list is a valid input and
// stands for an uninstall that left nothing behind.
PostUninstallCheck check(QList<CleanupCandidate> candidates)
{
    return PostUninstallCheck(QStringLiteral("Example"), QDateTime::currentDateTimeUtc(), std::move(candidates));
}

// What the follow-ups did, in order.
struct Recorder {
    QStringList calls;
    ActionResultSheet::Actions actions()
    {
        // The callbacks are positional: dismiss, select, scan leftovers, network check. They
        // capture this, so the tests declare the Recorder before the sheet; locals are destroyed
        // in reverse order, and the sheet goes first.
        return {[this] { calls << QStringLiteral("dismiss"); },
                [this](SidebarItem item) { calls << QStringLiteral("select:") + rawValue(item); },
                [this] { calls << QStringLiteral("scanLeftovers"); },
                [this] { calls << QStringLiteral("networkCheck"); }};
    }
};

// Sets just the three basic fields. The optional parts (check, suggested item, recovery) stay
// unset, so a sheet built from this alone has none of the extra blocks.
ActionResultSheet::Values values(ActionResultKind kind, const QString& message, const QString& language)
{
    ActionResultSheet::Values v;
    v.kind = kind;
    v.message = message;
    v.language = language;
    return v;
}

// Looks the label up anew on each call instead of keeping a pointer, so it also works after
// setValues() has rebuilt the sheet.
QString titleOf(const ActionResultSheet& sheet)
{
    return sheet.findChild<QLabel*>(QStringLiteral("resultTitle"))->text();
}

} // namespace

TEST(ActionResultSheet, TitlePerKindAndLanguage)
{
    struct Case {
        ActionResultKind kind;
        const char* language;
        const char* title;
        const char* ok;
    };
    // Only the Chinese language name gives Chinese texts here; the last row shows that a language
    // without its own texts falls back to English. The info kind has no outcome to state, so its
    // title is the application's name.
    const Case cases[] = {
        {ActionResultKind::success, "English", "Done", "OK"},
        {ActionResultKind::failure, "简体中文", "未能完成", "确定"},
        {ActionResultKind::warning, "English", "Partly completed", "OK"},
        {ActionResultKind::info, "简体中文", "Sorvane", "确定"},
        {ActionResultKind::success, "日本語", "Done", "OK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ActionResultSheet sheet(values(c.kind, QStringLiteral("<b>message</b>"), QString::fromUtf8(c.language)), {});
        EXPECT_EQ(titleOf(sheet), QString::fromUtf8(c.title));
        EXPECT_EQ(sheet.findChild<QPushButton*>(QStringLiteral("ok"))->text(), QString::fromUtf8(c.ok));
        // The tags must come back literally. Had the message been read as rich text, toPlainText()
        // would return just "message".
        EXPECT_EQ(sheet.findChild<QTextEdit*>(QStringLiteral("resultMessage"))->toPlainText(), "<b>message</b>");
        EXPECT_FALSE(sheet.findChild<QWidget*>(QStringLiteral("postUninstallCheck")));
        EXPECT_FALSE(sheet.findChild<QWidget*>(QStringLiteral("trashBlock")));
        EXPECT_FALSE(sheet.findChild<QWidget*>(QStringLiteral("openSuggested")));
    }
}

TEST(ActionResultSheet, OkDismissesOnceAndNothingElse)
{
    Recorder recorder;
    ActionResultSheet sheet(values(ActionResultKind::success, QStringLiteral("m"), QStringLiteral("English")), recorder.actions());
    sheet.show();
    sheet.findChild<QPushButton*>(QStringLiteral("ok"))->click();
    // Compares the whole list, so a second dismiss, reported once by the click and once by the
    // closing, would fail as much as a stray follow-up.
    EXPECT_EQ(recorder.calls, QStringList{QStringLiteral("dismiss")});
    EXPECT_FALSE(sheet.isVisible());
}

TEST(ActionResultSheet, ClosingByEscapeAlsoDismisses)
{
    Recorder recorder;
    ActionResultSheet sheet(values(ActionResultKind::info, QString(), QStringLiteral("English")), recorder.actions());
    sheet.show();
    // QDialog handles Escape by calling reject(), so calling it directly takes the same path
    // without a key event. The empty message also shows that the sheet can be built with no text.
    sheet.reject();
    EXPECT_EQ(recorder.calls, QStringList{QStringLiteral("dismiss")});
}

TEST(ActionResultSheet, CleanCheckShowsTheReassuranceOnly)
{
    // The local variable hides the helper of the same name from its own initializer onwards, hence
    // the leading :: to reach the function.
    ActionResultSheet::Values values = ::values(ActionResultKind::success, QStringLiteral("m"), QStringLiteral("English"));
    values.postUninstallCheck = check({});
    ActionResultSheet sheet(values, {});
    auto* block = sheet.findChild<QWidget*>(QStringLiteral("postUninstallCheck"));
    ASSERT_TRUE(block);
    EXPECT_EQ(block->findChild<QLabel*>(QStringLiteral("candidateCount"))->text(), "0");
    EXPECT_FALSE(block->findChild<QWidget*>(QStringLiteral("candidateRows")));
    EXPECT_FALSE(block->findChild<QPushButton*>(QStringLiteral("reviewLeftovers")));
    bool reassured = false;
    // The reassurance is recognised by the start of its text among the labels of the block, so the
    // rest of the sentence may change without breaking this test.
    for (QLabel* label : block->findChildren<QLabel*>())
        reassured |= label->text().startsWith(QStringLiteral("No matching files or startup items"));
    EXPECT_TRUE(reassured);
}

TEST(ActionResultSheet, SevenCandidatesListFiveAndCountAll)
{
    using Level = CleanupCandidate::SafetyLevel;
    QList<CleanupCandidate> candidates;
    // Not selectable but not protected: counted locked, yet drawn with the "doc" symbol.
    candidates << candidate(0, false, Level::review, 1000);
    // Selectable yet protected, the reverse of candidate 0. Either property alone locks an item,
    // so these two make up the "2 stay locked", while items 2 to 6 are the 5 that can be reviewed.
    // Seven times 1000 bytes gives 7 KB, counted in decimal units.
    candidates << candidate(1, true, Level::protected_, 1000);
    for (int i = 2; i < 7; ++i)
        candidates << candidate(i, true, Level::likely, 1000);
    ActionResultSheet::Values values = ::values(ActionResultKind::success, QStringLiteral("m"), QStringLiteral("English"));
    values.postUninstallCheck = check(candidates);
    Recorder recorder;
    ActionResultSheet sheet(values, recorder.actions());

    auto* block = sheet.findChild<QWidget*>(QStringLiteral("postUninstallCheck"));
    ASSERT_TRUE(block);
    EXPECT_EQ(block->findChild<QLabel*>(QStringLiteral("candidateCount"))->text(), "7");
    // The count label above covers all 7 candidates, but rows are drawn for 5. The rows come in
    // the order of the candidates, which lets rows[0] and rows[1] stand for the two locked ones;
    // the symbol's name is the object name of its label.
    const auto rows = block->findChildren<QWidget*>(QStringLiteral("candidateRow"));
    ASSERT_EQ(rows.size(), 5);
    EXPECT_TRUE(rows[0]->findChild<QLabel*>(QStringLiteral("doc")));
    EXPECT_TRUE(rows[1]->findChild<QLabel*>(QStringLiteral("lock.fill")));
    EXPECT_EQ(ActionResultSheet::leftoverSummary(*values.postUninstallCheck, QStringLiteral("English")),
              "5 items can be reviewed and 2 stay locked, totaling 7 KB. Nothing else was removed automatically.");
    EXPECT_EQ(ActionResultSheet::leftoverSummary(*values.postUninstallCheck, QStringLiteral("简体中文")),
              "仍有 5 项可复查、2 项保持锁定，共 7 KB。不会自动删除。");

    sheet.show();
    block->findChild<QPushButton*>(QStringLiteral("reviewLeftovers"))->click();
    // The order matters: the sheet is dismissed first, then the screen is switched, then the scan
    // starts there. The extra parentheses keep the macro from splitting its arguments at the
    // commas inside the braces.
    EXPECT_EQ(recorder.calls, (QStringList{QStringLiteral("dismiss"), QStringLiteral("select:Leftovers"), QStringLiteral("scanLeftovers")}));
}

TEST(ActionResultSheet, SuggestedScreen)
{
    struct Case {
        SidebarItem item;
        QStringList calls;
    };
    // Proxy Reset is followed by a network check once its screen is selected; History just selects
    // the screen. Both begin with the dismissal.
    const Case cases[] = {
        {SidebarItem::proxyReset, {QStringLiteral("dismiss"), QStringLiteral("select:Proxy Reset"), QStringLiteral("networkCheck")}},
        {SidebarItem::history, {QStringLiteral("dismiss"), QStringLiteral("select:History")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rawValue(c.item).toStdString());
        ActionResultSheet::Values values = ::values(ActionResultKind::warning, QStringLiteral("m"), QStringLiteral("English"));
        values.suggestedSidebarItem = c.item;
        Recorder recorder;
        ActionResultSheet sheet(values, recorder.actions());
        auto* open = sheet.findChild<QPushButton*>(QStringLiteral("openSuggested"));
        ASSERT_TRUE(open);
        // The label is the same for both items; only the calls behind the button differ.
        EXPECT_EQ(open->text(), "Open Connection Repair");
        open->click();
        EXPECT_EQ(recorder.calls, c.calls);
    }
}

TEST(ActionResultSheet, TrashBlockOnlyWhileTheItemIsTheSameFile)
{
    // Both locals are captured by reference, so the test can change the answer of the sameness
    // check after the sheet is built and count the reveals from outside.
    bool same = true;
    int reveals = 0;
    ActionResultSheet::Values values = ::values(ActionResultKind::success, QStringLiteral("m"), QStringLiteral("English"));
    values.appRecovery = ActionResultSheet::TrashFollowUp{QStringLiteral("/Applications/Example.app"), [&] { return same; },
                                                          [&](auto&&) { ++reveals; }};
    ActionResultSheet sheet(values, {});
    ASSERT_TRUE(sheet.showsTrashBlock());
    auto* block = sheet.findChild<QWidget*>(QStringLiteral("trashBlock"));
    ASSERT_TRUE(block);
    // The block names the folder the application came from, so the last part of the path is
    // dropped: "/Applications/Example.app" gives "/Applications".
    EXPECT_EQ(block->findChild<QTextEdit*>(QStringLiteral("originalFolder"))->toPlainText(), "/Applications");
    auto* show = block->findChild<QPushButton*>(QStringLiteral("showInTrash"));
    show->click();
    EXPECT_EQ(reveals, 1);

    // Replaced between drawing and clicking: the button does nothing.
    same = false;
    show->click();
    EXPECT_EQ(reveals, 1);
    // And the next refresh drops the block.
    sheet.refresh();
    EXPECT_FALSE(sheet.showsTrashBlock());
}

TEST(ActionResultSheet, LanguageChangeSwitchesTheTexts)
{
    ActionResultSheet::Values values = ::values(ActionResultKind::failure, QStringLiteral("m"), QStringLiteral("English"));
    values.suggestedSidebarItem = SidebarItem::proxyReset;
    ActionResultSheet sheet(values, {});
    EXPECT_EQ(titleOf(sheet), "Could not complete");
    values.language = QStringLiteral("简体中文");
    // setValues() replaces the widgets, and the old ones are deleted later through the event loop.
    // Sending the DeferredDelete events now removes them, as findChild() could otherwise return an
    // old label with the same object name.
    sheet.setValues(values);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(titleOf(sheet), "未能完成");
    EXPECT_EQ(sheet.findChild<QPushButton*>(QStringLiteral("openSuggested"))->text(), "打开 VPN 卸载后网络修复");
}

class TrashFollowUpTest : public test::IsolatedTest {};

TEST_F(TrashFollowUpTest, RevealsTheTrashItemWhileItIsTheSameFile)
{
    const QString item = env().makeDir(QStringLiteral("home/.local/share/Trash/files/Example.app"));
    // Made while the first folder still exists, so the two are certainly different file system
    // objects. A folder created after the removal could be given the freed inode number again.
    const QString other = env().makeDir(QStringLiteral("Other.app"));
    const auto recovery = AppTrashRecovery::make(QStringLiteral("/Applications/Example.app"), item);
    ASSERT_TRUE(recovery);
    QList<QStringList> shown;
    // Takes the place of the desktop's file manager and notes the paths it would be asked to show.
    // The handler is global and refers to the local list, so it is cleared at the end of the test.
    platform::FileManager::setShowItemsHandlerForTesting([&](const QStringList& paths) { shown << paths; });
    ActionResultSheet::Values v = values(ActionResultKind::success, QStringLiteral("m"), QStringLiteral("English"));
    v.appRecovery = ActionResultSheet::trashFollowUp(*recovery);
    {
        ActionResultSheet sheet(v, {});
        ASSERT_TRUE(sheet.showsTrashBlock());
        sheet.findChild<QPushButton*>(QStringLiteral("showInTrash"))->click();
        EXPECT_EQ(shown, QList<QStringList>{QStringList{item}});
        // Put back (gone from the Trash): no more block, and a stale click does nothing.
        QDir(item).removeRecursively();
        sheet.findChild<QPushButton*>(QStringLiteral("showInTrash"))->click();
        EXPECT_EQ(shown.size(), 1);
        sheet.refresh();
        EXPECT_FALSE(sheet.showsTrashBlock());
    }
    // Replaced by another folder of the same name: not the same file.
    ASSERT_TRUE(QDir().rename(other, item));
    // The path is the same as at the start and the follow-up in v is reused, so only the identity
    // of the folder can tell the two apart. The check already runs while the sheet is built, with
    // no refresh needed.
    ActionResultSheet replaced(v, {});
    EXPECT_FALSE(replaced.showsTrashBlock());
    platform::FileManager::setShowItemsHandlerForTesting({});
}

// No file manager answers on the session bus (the tests' has none): "Show app
// in Trash" says so in the sheet and names where the app lies, in English and
// Chinese, and the Trash folder is offered to the desktop instead.
TEST_F(TrashFollowUpTest, NoFileManagerIsToldInTheSheet)
{
    // With a real file manager on the bus the request would succeed, and there would be no failure
    // to report.
    if (test::fileManagerOnTheSessionBus())
        GTEST_SKIP() << "a file manager answers on this session bus";
    const QString item = env().makeDir(QStringLiteral("home/.local/share/Trash/files/Example.app"));
    const auto recovery = AppTrashRecovery::make(QStringLiteral("/Applications/Example.app"), item);
    ASSERT_TRUE(recovery);
    QStringList opened;
    platform::FileManager::setOpenItemHandlerForTesting([&](const QString& path) { opened << path; });
    const QString trashFiles = QFileInfo(item).absolutePath();
    struct Case {
        const char* language;
        QString told;
    };
    const Case cases[] = {
        {"English", QStringLiteral("No file manager answered, so it could not be shown. It is in ") + trashFiles},
        {"简体中文", QStringLiteral("没有文件管理器响应，无法显示。它位于 ") + trashFiles},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        ActionResultSheet::Values v = values(ActionResultKind::success, QStringLiteral("m"), QString::fromUtf8(c.language));
        v.appRecovery = ActionResultSheet::trashFollowUp(*recovery);
        ActionResultSheet sheet(v, {});
        EXPECT_EQ(sheet.findChild<QLabel*>(QStringLiteral("revealFailure")), nullptr);
        sheet.findChild<QPushButton*>(QStringLiteral("showInTrash"))->click();
        // Reads the failure text, or an empty string while there is none. It tests isHidden()
        // because the sheet is never shown here, and a child of an invisible window is never
        // isVisible(). Old widgets are flushed first, since the sheet may have been rebuilt.
        const auto told = [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            auto* label = sheet.findChild<QLabel*>(QStringLiteral("revealFailure"));
            return label && !label->isHidden() ? label->text() : QString();
        };
        // The failure is not expected right after the click, so the label is polled until it has
        // text.
        ASSERT_TRUE(test::waitUntil([&] { return !told().isEmpty(); }));
        EXPECT_EQ(told(), c.told);
        EXPECT_TRUE(sheet.showsTrashBlock());
    }
    // One entry per language: each failed reveal hands the Trash folder, not the item, to the
    // desktop once.
    EXPECT_EQ(opened, QStringList({trashFiles, trashFiles}));
    platform::FileManager::setOpenItemHandlerForTesting({});
}

// The message and the candidate rows are never cut off at the side: a message
// that fits shows whole without a scroll bar, a taller one scrolls with the
// text narrowed beside the bar, and every size shows in full, in both languages.
TEST(ActionResultSheet, MessageWrapsWholeAndSizesShowInFull)
{
    const QString shortMessage = QStringLiteral("Moved 6 item(s) of Example to Trash, recovering 812 MB.");
    QString longMessage;
    for (int i = 0; i < 30; ++i)
        longMessage += QStringLiteral("Line %1 of a long outcome. ").arg(i);
    QList<CleanupCandidate> candidates;
    for (int i = 0; i < 7; ++i) {
        // Each step multiplies the size by 32, so the texts differ in length and unit: 999 bytes,
        // then 31,968, then 1,022,976. The qint64 is needed from i = 5 on, where 999 << 25 no
        // longer fits in 32 bits.
        CleanupCandidate c = candidate(i, true, CleanupCandidate::SafetyLevel::likely, qint64(999) << (i * 5));
        c.label = QStringLiteral("Containers with a rather long label %1 that cannot fit on one line of the sheet").arg(i);
        candidates << c;
    }
    struct Case {
        const char* language;
        QString message;
        bool scrolls;
    };
    const Case cases[] = {
        {"English", shortMessage, false},
        {"简体中文", shortMessage, false},
        {"English", longMessage, true},
        {"简体中文", longMessage, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        ActionResultSheet::Values v = values(ActionResultKind::success, c.message, QString::fromUtf8(c.language));
        v.postUninstallCheck = check(candidates);
        ActionResultSheet sheet(v, {});
        sheet.show();
        // Geometry is only meaningful once the window is shown and laid out, so pending events run
        // before anything is measured.
        QCoreApplication::processEvents();
        // Parts of an earlier build of the sheet go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        auto* scroll = sheet.findChild<QScrollArea*>(QStringLiteral("resultMessageScroll"));
        auto* message = sheet.findChild<QTextEdit*>(QStringLiteral("resultMessage"));
        ASSERT_TRUE(scroll && message);
        EXPECT_EQ(scroll->verticalScrollBar()->isVisible(), c.scrolls);
        // The viewport is the area without the scroll bar, so a message no wider than it can't run
        // beneath the bar. The height limit of 150 is what makes the long message scroll.
        EXPECT_LE(message->width(), scroll->viewport()->width());
        EXPECT_LE(scroll->height(), 150);
        if (!c.scrolls)
            EXPECT_EQ(scroll->viewport()->height(), message->height());
        else
            EXPECT_GT(message->height(), scroll->viewport()->height());

        const QList<QLabel*> sizes = sheet.findChildren<QLabel*>(QStringLiteral("candidateSize"));
        ASSERT_EQ(sizes.size(), 5);
        auto* list = sheet.findChild<QScrollArea*>(QStringLiteral("candidateScroll"));
        ASSERT_TRUE(list);
        for (QLabel* size : sizes) {
            SCOPED_TRACE(size->text().toStdString());
            EXPECT_GE(size->width(), size->sizeHint().width());
            // A label can be wide enough and still be pushed out of the list. Its right edge is
            // therefore mapped into the viewport's coordinates and compared with the visible
            // width.
            const QPoint right = size->mapTo(list->viewport(), QPoint(size->width(), 0));
            EXPECT_LE(right.x(), list->viewport()->width());
        }
        // Measures the label's current text as a single line. The names are too long for a row, so
        // this holds only if the label carries a shortened text instead of being clipped.
        for (QLabel* label : sheet.findChildren<QLabel*>(QStringLiteral("candidateLabel")))
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
    }
}
