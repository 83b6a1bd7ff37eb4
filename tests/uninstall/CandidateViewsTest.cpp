// The review row, the impact preview and the unplaced candidate panels.
#include "UninstallFixtures.h"

#include "shell/BreakdownPill.h"
#include "uninstall/AppBreakdownView.h"
#include "uninstall/CleanupCandidateRow.h"
#include "uninstall/CleanupPermissionToggle.h"
#include "uninstall/DirectUninstallPanel.h"
#include "uninstall/EvidenceInspector.h"
#include "uninstall/RemovalReviewRow.h"
#include "uninstall/SafetyBadge.h"
#include "uninstall/UninstallImpactPreview.h"
#include "core/DezazerUredode.h"
#include "shell/ShellStyle.h"
#include "support/ShownText.h"
#include "support/TextContrast.h"
#include "support/ThemeSwitch.h"

#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace sorvane;
using namespace sorvane::test;

namespace {

using K = CleanupCandidate::Kind;
using L = CleanupCandidate::SafetyLevel;
// The views take the language by its display name, the same spelling that the model's setLanguage
// is given.
const QString english = QStringLiteral("English");
const QString chinese = QStringLiteral("简体中文");

// Builds a candidate of 1234 bytes. The default path lies in a user's Library; cases about
// location pass their own, because some of the texts depend on where the item lies as well as on
// its kind and level.
CleanupCandidate item(K kind, L level, const QString& path = QStringLiteral("/Users/me/Library/Caches/x"),
                      const QString& note = {})
{
    CleanupCandidate candidate = planItem(kind, path, 1234, level);
    candidate.note = note;
    return candidate;
}

// The texts come from static functions, so no row is built. Whether the item can be selected is
// passed in by the caller rather than worked out from the level: a safe item can still be locked.
TEST(RemovalReviewRowTexts, ImpactLineKindAndStatusFollowSelectabilityAndLevel)
{
    struct Case {
        CleanupCandidate candidate;
        bool canSelect;
        QString impact, kind, status, why;
    };
    const QString cacheImpact = QStringLiteral("Usually recreated. The next launch may be slower or may download content again.");
    const QString systemLevel = QStringLiteral(
        "This is a system-level item. Sorvane shows it without stopping or removing it; it may remain after the app is removed.");
    // For selectable items the level adds a sentence to that of the kind, so a likely cache reads
    // as the safe one plus "Likely related to this app", and the reason is the recorded evidence.
    // For locked items the reason repeats the impact line. That line is the system-level one for a
    // path under /Library, but also for launch agents and privileged helpers whose path lies in a
    // user's Library, so the kind can decide it alone. The cache under /home gets the general
    // wording instead.
    const Case cases[] = {
        {item(K::cache, L::safe), true, cacheImpact, QStringLiteral("Caches"), {}, QStringLiteral("fixture evidence")},
        {item(K::cache, L::likely), true, cacheImpact + QStringLiteral(" Likely related to this app. Review before removing."),
         QStringLiteral("Caches"), {}, QStringLiteral("fixture evidence")},
        {item(K::preferences, L::review), true,
         QStringLiteral("May reset this app's settings or sign-in state. Contains this app's personal settings. Kept unless you explicitly select it."),
         QStringLiteral("Prefs"), QStringLiteral("Review needed"), QStringLiteral("fixture evidence")},
        {item(K::logs, L::review), true,
         QStringLiteral("Removes diagnostic logs and usually does not affect normal use. Association is unconfirmed and may include personal data. Unchecked by default."),
         QStringLiteral("Logs"), QStringLiteral("Review needed"), QStringLiteral("fixture evidence")},
        {item(K::launchAgent, L::safe, QStringLiteral("/Users/me/Library/LaunchAgents/a.plist")), false, systemLevel,
         QStringLiteral("System startup item"), QStringLiteral("protected"), systemLevel},
        {item(K::cache, L::safe, QStringLiteral("/Library/Caches/x")), false, systemLevel, QStringLiteral("Caches"),
         QStringLiteral("protected"), systemLevel},
        {item(K::cache, L::safe, QStringLiteral("/home/me/Library/Caches/x")), false,
         QStringLiteral("Protected or unsupported location. Kept in place."), QStringLiteral("Caches"),
         QStringLiteral("protected"), QStringLiteral("Protected or unsupported location. Kept in place.")},
        {item(K::privilegedHelper, L::protected_), false, systemLevel, title(K::privilegedHelper, english),
         QStringLiteral("protected"), systemLevel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.candidate.path.toStdString() + " " + rawValue(c.candidate.kind).toStdString());
        EXPECT_EQ(RemovalReviewRow::impactLine(c.candidate, c.canSelect, english), c.impact);
        EXPECT_EQ(RemovalReviewRow::kindText(c.candidate, c.canSelect, english), c.kind);
        EXPECT_EQ(RemovalReviewRow::statusText(c.candidate, c.canSelect, english), c.status);
        EXPECT_EQ(RemovalReviewRow::whyText(c.candidate, c.canSelect, english), c.why);
    }
    EXPECT_EQ(RemovalReviewRow::kindText(item(K::launchAgent, L::safe), false, chinese), QStringLiteral("系统启动项"));
    EXPECT_EQ(RemovalReviewRow::statusText(item(K::cache, L::safe), false, chinese), QStringLiteral("受保护"));
    // A language other than the two above: the line comes out in English.
    EXPECT_EQ(RemovalReviewRow::impactLine(item(K::installer, L::safe), true, QStringLiteral("Español")),
              QStringLiteral("Removes only the downloaded installer; the installed app is not affected."));
}

// The row does not own its checked state. A click is passed to the owner's callback and the box
// stays as it was until the owner hands the new state back through setValues.
TEST(RemovalReviewRowWidget, CheckboxReportsToTheOwnerAndNotesShowOnlyWhenSelectable)
{
    struct Case {
        QString note;
        bool canSelect;
        QStringList titles;
    };
    const QStringList withNotes {QStringLiteral("Path"), QStringLiteral("Why this belongs to the app"), QStringLiteral("Notes")};
    const QStringList withoutNotes {QStringLiteral("Path"), QStringLiteral("Why this belongs to the app")};
    // Only a truly empty note drops the Notes title; a single blank still counts as a note. A
    // locked item leaves the title out even when it has one.
    const Case cases[] = {{QStringLiteral("keep"), true, withNotes},
                          {QStringLiteral(" "), true, withNotes},
                          {QString(), true, withoutNotes},
                          {QStringLiteral("keep"), false, withoutNotes}};
    for (const Case& c : cases) {
        QList<bool> calls;
        // The path holds tags and an entity on purpose: a label or tool tip that took them as rich
        // text would show a bold word and a bare ampersand instead of the real file name.
        RemovalReviewRow row(item(K::cache, L::safe, QStringLiteral("/Users/me/Library/Caches/<b>bold&amp;"), c.note), false,
                             c.canSelect, english, [&](bool on) { calls.append(on); });
        row.show();
        row.checkbox()->click();
        // The locked row must not call back. QAbstractButton::click does nothing on a disabled
        // button, so an unusable box leaves the list empty.
        EXPECT_EQ(calls, c.canSelect ? QList<bool> {true} : QList<bool> {});
        // A checkbox flips itself when clicked, so the row has to put it back.
        EXPECT_FALSE(row.checkbox()->isChecked()) << "the owner has not redrawn the row";
        EXPECT_EQ(row.fileName(), QStringLiteral("<b>bold&amp;")) << "names are shown as they are";
        EXPECT_EQ(toolTipAsShown(row.checkbox()->toolTip()), row.candidate().path) << "tool tips too";
        EXPECT_TRUE(row.detailTitles().isEmpty());
        // The details open for the locked case as well; only the checkbox depends on canSelect.
        row.disclosure()->click();
        EXPECT_TRUE(row.isExpanded());
        EXPECT_EQ(row.detailTitles(), c.titles);
        // Plays the owner's part, passing true as the checked state. Being expanded is the row's
        // own state and must survive the new values.
        row.setValues(row.candidate(), true, c.canSelect, english);
        EXPECT_TRUE(row.isExpanded()) << "checking does not close the details";
        EXPECT_TRUE(row.checkbox()->isChecked());
    }
}

// Gives the preview tests a suite name of their own on top of the shared uninstall environment.
class ImpactPreviewTest : public UninstallTest {};

TEST_F(ImpactPreviewTest, TilesSumUpTheChosenItems)
{
    // The agent's file is really written into the test's home folder; the paths of the other
    // candidates are not created here.
    const QString agent = env().writeFile(env().home() + QStringLiteral("/Library/LaunchAgents/a.plist"), "x");
    AppInfo app = record(QStringLiteral("Quill"));
    const CleanupCandidate bundle = planItem(K::appBundle, QStringLiteral("/Applications/Quill.app"), 3000);
    const CleanupCandidate link = planItem(K::appLink, QStringLiteral("/Applications/Quill link.app"), 0);
    const CleanupCandidate launch = planItem(K::launchAgent, agent, 0);
    app.cleanupCandidates = {bundle, link, launch, planItem(K::cache, QStringLiteral("/missing/one")),
                             planItem(K::cache, QStringLiteral("/missing/two"))};
    struct Case {
        QList<CleanupCandidate> chosen;
        bool running;
        QString language;
        QStringList values;
        QString firstSymbol;
    };
    // The values run: main app, number of chosen items, startup items among them, size, locked
    // items. Quitting is announced only if the app runs and its bundle is chosen; the link alone
    // leaves the dash, and a bundle that is not running reads "1 App". Bundle and agent together
    // give 2 items, 1 startup item and 3000 + 0 bytes, shown as 3 KB. The locked number is 4
    // throughout, as it is counted over the app's candidates and not over the chosen ones.
    const Case cases[] = {
        {{}, true, english, {"—", "0", "0", "0 B", "4"}, "app"},
        {{bundle, launch}, true, english, {"Will request quit", "2", "1", "3 KB", "4"}, "xmark.circle"},
        {{bundle}, false, english, {"1 App", "1", "0", "3 KB", "4"}, "app"},
        {{link}, true, english, {"—", "1", "0", "0 B", "4"}, "app"},
        {{bundle}, true, chinese, {"将请求退出", "1", "0", "3 KB", "4"}, "xmark.circle"},
        {{bundle}, false, chinese, {"1 App", "1", "0", "3 KB", "4"}, "app"},
    };
    for (const Case& c : cases) {
        UninstallImpactPreview preview(app, c.chosen, c.running, c.language);
        const auto tiles = preview.tiles();
        // Stops the test before first() is used on a list that might be empty.
        ASSERT_EQ(tiles.size(), 5);
        QStringList values;
        for (auto* tile : tiles)
            values.append(tile->value());
        EXPECT_EQ(values, c.values);
        EXPECT_EQ(tiles.first()->systemImage(), c.firstSymbol);
        EXPECT_FALSE(preview.showsAdministratorNote()) << "nothing here lies in a folder that needs approval";
    }
    // One locked candidate asks for the singular sentence; the app with four, below, asks for the
    // plural.
    UninstallImpactPreview one(record(QStringLiteral("A"), 0, {planItem(K::cache, QStringLiteral("/missing"))}), {}, false, english);
    EXPECT_EQ(one.lockedSentence(), QStringLiteral("1 system background item will not be stopped or removed and may keep running."));
    UninstallImpactPreview two(app, {}, false, english);
    EXPECT_EQ(two.lockedSentence(), QStringLiteral("4 system background items will not be stopped or removed and may keep running."));
    UninstallImpactPreview zh(app, {}, false, chinese);
    EXPECT_EQ(zh.lockedSentence(), QStringLiteral("4 个系统后台项不会停止或移除，卸载后仍可能运行。"));
    EXPECT_EQ(zh.tiles().first()->label(), QStringLiteral("Quill 主应用"));
}

// The preview as the review sheet shows it: on the sheet's canvas.
class ReviewSheetPage : public QWidget {
public:
    // The colour is resolved from the palette at each paint, so the page takes on the theme in
    // force. The measured pixels then include the canvas wherever the preview's fill lets it
    // through.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), DezazerUredode::canvas().resolved(palette())); }
};

// The "Moving to Trash does not immediately free disk space" note and the
// tiles' captions, in the secondary colour on the preview's fill, read at 4.5:1.
TEST_F(ImpactPreviewTest, SecondaryTextReadsOnThePreviewsFill)
{
    AppInfo app = record(QStringLiteral("Quill"));
    const CleanupCandidate bundle = planItem(K::appBundle, QStringLiteral("/Applications/Quill.app"), 3000);
    app.cleanupCandidates = {bundle};
    for (const Theme theme : {Theme::light, Theme::dark, Theme::platformDark}) {
        SCOPED_TRACE(int(theme));
        // Set before the page is built and declared ahead of it, so the theme holds while the
        // widgets are created, drawn and destroyed.
        ThemeSwitch desktop(theme);
        ReviewSheetPage page;
        auto* column = new QVBoxLayout(&page);
        auto* preview = new UninstallImpactPreview(app, {bundle}, false, english);
        column->addWidget(preview);
        page.resize(760, 220);
        page.show();
        QCoreApplication::processEvents();
        const QImage image = page.grab().toImage();
        // Asked of the preview itself under the current theme. The loop picks labels by comparing
        // their text colour with this one, so a label drawn in another colour is passed over
        // rather than failed.
        const QColor secondary = shell::secondaryTextColor(preview);
        int measured = 0;
        bool noteMeasured = false;
        for (QLabel* label : preview->findChildren<QLabel*>()) {
            if (label->text().isEmpty() || label->palette().color(QPalette::WindowText) != secondary)
                continue;
            ++measured;
            noteMeasured = noteMeasured || label->objectName() == QStringLiteral("trashNote");
            // The image covers the whole page, so the label's own coordinates have to be mapped to
            // the page before its pixels can be found.
            const QRect area(label->mapTo(&page, QPoint(0, 0)), label->size());
            // Letters cover less of a label than the space around them, so the most frequent
            // colour is the background. The strongest contrast is then taken, because the smoothed
            // edges of the letters are paler than their core.
            const QColor background = commonestColour(image, area);
            EXPECT_GE(strongestContrast(image, area, background), 4.5)
                << label->text().toStdString() << " on " << background.name().toStdString();
        }
        EXPECT_TRUE(noteMeasured);
        // Five tile captions and the note make six. Together with the check on the note, this
        // keeps the test from passing when the loop has matched no label.
        EXPECT_GE(measured, 6);
    }
}

// After the candidate come the checked state, whether it is selected by default, and whether it
// can be selected. The three rows below vary these so that each effect can be told apart.
TEST(CandidatePanels, CandidateRowLockedPresentationComesFromCanSelectAlone)
{
    QList<bool> calls;
    CleanupCandidate safe = item(K::cache, L::safe, QStringLiteral("/x"), QString());
    // The candidate's own level is safe, yet the badge reads protected and both lines give the
    // policy. The toggle keeps showing the checked state it was given; it merely cannot be
    // changed.
    CleanupCandidateRow locked(safe, true, false, false, english, [&](bool on) { calls.append(on); });
    EXPECT_EQ(locked.badge()->level(), L::protected_);
    EXPECT_EQ(locked.firstLine(), QStringLiteral("Blocked by Sorvane safety policy"));
    EXPECT_EQ(locked.secondLine(), QStringLiteral("Locked · Protected location or unsupported item"));
    EXPECT_TRUE(locked.toggle()->isChecked());
    EXPECT_FALSE(locked.toggle()->isEnabled());
    EXPECT_DOUBLE_EQ(locked.rowOpacity(), 0.55);

    CleanupCandidateRow free(safe, false, true, true, english, [&](bool on) { calls.append(on); });
    EXPECT_EQ(free.badge()->level(), L::safe);
    EXPECT_EQ(free.firstLine(), QStringLiteral("fixture evidence"));
    // The row is unchecked at this point: the wording follows the default and not the current
    // state. The note is empty, so nothing comes after the separator.
    EXPECT_EQ(free.secondLine(), QStringLiteral("Selected by default · "));
    free.toggle()->click();
    EXPECT_EQ(calls, QList<bool> {true});
    EXPECT_FALSE(free.toggle()->isChecked()) << "the owner did not update";

    // Not selected by default but selectable, so the badge shows the candidate's own level and not
    // the locked one.
    CleanupCandidateRow zh(item(K::cache, L::review), false, false, true, chinese, {});
    EXPECT_EQ(zh.secondLine(), QStringLiteral("未选择 · "));
    EXPECT_EQ(zh.badge()->text(), QStringLiteral("需要确认"));

    // A count of zero is still written out in front of the level's title.
    SafetySummaryChip chip(L::likely, 0, english);
    EXPECT_EQ(chip.text(), QStringLiteral("0 ") + title(L::likely, english));
    EXPECT_EQ(chip.systemImage(), QStringLiteral("checkmark.circle.fill"));

    CleanupPermissionToggle toggle(QStringLiteral("Title"), QString(400, QLatin1Char('w')), false);
    // Asks for a height of 10 with a text of 400 letters. The result is 64 in spite of both, so
    // neither the request nor the long text sets the height.
    toggle.resize(300, 10);
    toggle.show();
    EXPECT_EQ(toggle.height(), 64);
    QList<bool> switched;
    QObject::connect(&toggle, &CleanupPermissionToggle::isOnChanged, [&](bool on) { switched.append(on); });
    toggle.toggle()->click();
    EXPECT_EQ(switched, QList<bool> {true});
}

TEST(CandidatePanels, DirectUninstallPanelShowsTheApplicationAndDisablesItsActions)
{
    AppInfo app = record(QStringLiteral("Quill"), 1000);
    app.installerBytes = 500;
    app.relatedBytes = 250;
    app.diskSizeComplete = false;
    QList<QString> calls;
    DirectUninstallPanel panel(app, false, 0, english, [&](AppInfo a) { calls.append(QStringLiteral("uninstall ") + a.name); },
                               [&](AppInfo a) { calls.append(QStringLiteral("details ") + a.name); });
    // 1000 + 500 + 250 = 1750 bytes, shown as 2 KB. Without the installer it would be 1250, which
    // is nearer to 1 KB, so the installer's share shows in the result. The incomplete disk size
    // adds no mark to the text.
    EXPECT_EQ(panel.removableBytesText(), QStringLiteral("2 KB")) << "no lower-bound prefix; installers included";
    EXPECT_EQ(panel.primaryTitle(), QStringLiteral("Review and uninstall Quill"));
    EXPECT_EQ(panel.safetyLines().last(), QStringLiteral("0 suggested for removal"));
    // The recorded order shows that the two buttons are not crossed: analysing leads to the
    // details callback, reviewing to the uninstall one.
    panel.analyzeButton()->click();
    panel.reviewButton()->click();
    EXPECT_EQ(calls, (QList<QString> {QStringLiteral("details Quill"), QStringLiteral("uninstall Quill")}));

    app.isProtected = true;
    // A protected app disables both buttons while the count of suggested items is still shown. The
    // callbacks are left empty, as no button is clicked here.
    DirectUninstallPanel locked(app, false, 3, chinese, {}, {});
    EXPECT_FALSE(locked.analyzeButton()->isEnabled());
    EXPECT_FALSE(locked.reviewButton()->isEnabled());
    EXPECT_EQ(locked.safetyLines().last(), QStringLiteral("建议移除 3 项"));
    DirectUninstallPanel working(record(QStringLiteral("W")), true, 1, english, {}, {});
    EXPECT_FALSE(working.reviewButton()->isEnabled());

    // Without an app the panel builds no buttons, so analyzeButton gives null and a caller has to
    // check for it.
    DirectUninstallPanel empty(std::nullopt, false, 0, english, {}, {});
    EXPECT_EQ(empty.analyzeButton(), nullptr);
    EXPECT_EQ(empty.removableBytesText(), QStringLiteral("-"));
    EXPECT_TRUE(empty.safetyLines().isEmpty());
}

TEST(CandidatePanels, BreakdownShowsWhatTheWidthAllows)
{
    struct Case {
        qreal width;
        int count;
    };
    // The number of pills grows with the width but stays between limits: even a width of 0 gives
    // 3, and 900 gives no more than the 6 of 700.
    for (const Case& c : {Case {200, 3}, Case {450, 4}, Case {700, 6}, Case {900, 6}, Case {0, 3}})
        EXPECT_EQ(AppBreakdownView::visibleCount(c.width), c.count) << c.width;
    AppInfo bare = record(QStringLiteral("Bare"), 10);
    bare.cacheBytes = 0;
    // Sizes of zero or below get no pill, so a negative value is treated like a missing one and
    // three entries remain.
    bare.logBytes = -5;
    EXPECT_EQ(AppBreakdownView::items(bare).size(), 3);
    AppInfo full = bare;
    full.relatedBytes = full.cacheBytes = full.supportBytes = full.preferenceBytes = 2000;
    // The two assignments give seven sizes a positive value, each adding a pill to the three that
    // are there anyway, hence ten.
    full.savedStateBytes = full.logBytes = full.installerBytes = 3000;
    EXPECT_EQ(AppBreakdownView::items(full).size(), 10);
    AppBreakdownView strip(full);
    // Ten entries exist, but at a width of 450 the strip builds only four, in line with
    // visibleCount, and starts from the front of the list.
    strip.resize(450, 54);
    strip.show();
    EXPECT_EQ(strip.findChildren<BreakdownPill*>().size(), 4);
    EXPECT_EQ(strip.findChildren<BreakdownPill*>().first()->label(), QStringLiteral("Usage"));
}

// After the candidate come whether it can be selected and whether it is selected. In the rows, 3
// is the status, 4 the evidence and 5 the reason.
TEST(CandidatePanels, EvidenceInspectorExplainsLockedItems)
{
    AppInfo app = record(QStringLiteral("Quill"));
    const CleanupCandidate safe = item(K::cache, L::safe, QStringLiteral("/Library/LaunchAgents/x.plist"), QStringLiteral("own note"));
    // Marked as selected but not selectable: being locked wins in the status row, and the evidence
    // gives way to the policy text.
    EvidenceInspector locked(app, safe, false, true, english);
    const auto rows = locked.rows();
    // Must stop the test here, as rows 3 to 5 are read by index straight after.
    ASSERT_EQ(rows.size(), 7);
    EXPECT_EQ(rows[3].value, QStringLiteral("Locked"));
    EXPECT_EQ(rows[4].value, QStringLiteral("Blocked by Sorvane safety policy"));
    EXPECT_EQ(rows[5].value, QStringLiteral("System-level startup items need a privileged helper before Sorvane can manage them safely."));
    EXPECT_NE(locked.findChild<SafetyBadge*>(), nullptr);
    EXPECT_EQ(locked.findChild<SafetyBadge*>()->level(), L::protected_);

    struct Case {
        QString path;
        bool protectedApp;
        QString reason;
    };
    // The system folders count only at the start of a path, so LaunchAgents below a home folder
    // falls through to the candidate's own note. A protected app outranks the location: the same
    // /System path gives two different reasons.
    const Case cases[] = {
        {QStringLiteral("/System/Library/x"), false, QStringLiteral("System files are never selected for removal.")},
        {QStringLiteral("/Library/LaunchDaemons/x.plist"), false,
         QStringLiteral("System-level startup items need a privileged helper before Sorvane can manage them safely.")},
        {QStringLiteral("/home/me/Library/LaunchAgents/x.plist"), false, QStringLiteral("own note")},
        {QStringLiteral("/System/Library/x"), true, QStringLiteral("The selected app is protected by the system or by Sorvane policy.")},
    };
    for (const Case& c : cases) {
        AppInfo owner = app;
        owner.isProtected = c.protectedApp;
        EvidenceInspector inspector(owner, item(K::cache, L::safe, c.path, QStringLiteral("own note")), false, false, chinese);
        EXPECT_EQ(inspector.rows()[5].value, c.reason) << c.path.toStdString();
        EXPECT_EQ(inspector.rows()[3].value, QStringLiteral("已锁定"));
    }

    // The same candidate as at the top, now selectable: its evidence and note return although the
    // path is still in a system folder, so the location reason belongs to locked items.
    EvidenceInspector chosen(app, safe, true, false, english);
    EXPECT_EQ(chosen.rows()[3].value, QStringLiteral("Not selected"));
    EXPECT_EQ(chosen.rows()[4].value, QStringLiteral("fixture evidence"));
    EXPECT_EQ(chosen.rows()[5].value, QStringLiteral("own note"));
    // With no candidate there are no rows and no badge, even though both flags are set.
    EvidenceInspector nothing(app, std::nullopt, true, true, english);
    EXPECT_TRUE(nothing.rows().isEmpty());
    EXPECT_EQ(nothing.findChild<SafetyBadge*>(), nullptr);
}

} // namespace
