/*
 * A dialog where the user settles which items of one application go to the Trash and then starts
 * the run through AppModel. Two pieces of state drive it: m_selectedIDs holds the checked ids and
 * m_verdicts the cached policy answers; figures() combines them into the counts that decide the
 * notes, the options and whether confirming is blocked. User input changes the state and calls
 * refresh(), which brings the widgets in line with it. While a checked item may need administrator
 * approval, a timer re-reads whether the application runs. confirm() fixes the selection, and the
 * sheet closes when the run returns.
 */
#include "uninstall/CleanupPlanSheet.h"

#include "core/I18n.h"
#include "core/AppLanguage.h"
#include "core/ByteCountFormatter.h"
#include "core/ByteTotals.h"
#include "core/DezazerUredode.h"
#include "core/SystemColors.h"
#include "model/AppModel.h"
#include "removal/ProcessController.h"
#include "removal/SafetyPolicy.h"
#include "shell/WorkFocus.h"
#include "shell/SheetFit.h"
#include "shell/ActivitySpinner.h"
#include "shell/ModelRefresh.h"
#include "shell/RemovalAppIcon.h"
#include "shell/ShellStyle.h"
#include "shell/SymbolImage.h"
#include "uninstall/RemovalReviewRow.h"
#include "uninstall/ReviewCandidateList.h"
#include "uninstall/UninstallImpactPreview.h"
#include "uninstall/UninstallStyle.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace sorvane {

using namespace uninstall;
using K = CleanupCandidate::Kind;
using L = CleanupCandidate::SafetyLevel;
using shell::TextStyle;
using shell::textFont;

namespace {
constexpr int pollIntervalMs = 1500;
}

// Asks the policy directly for each candidate that passes the earlier filters. The constructor
// uses the other overload with its cached verdicts, so the policy is not read twice on opening.
QSet<QString> CleanupPlanSheet::preselection(const AppInfo& app)
{
    return preselection(app, [&app](const CleanupCandidate& c) { return SafetyPolicy::canMoveCandidateToTrash(c, app); });
}

// A candidate is preselected only if it is marked as a default, is rated safe or likely, and is
// allowed. The permission test comes last because it may be the costly one.
QSet<QString> CleanupPlanSheet::preselection(const AppInfo& app, const std::function<bool(const CleanupCandidate&)>& allowed)
{
    QList<CleanupCandidate> kept;
    for (const CleanupCandidate& candidate : app.cleanupCandidates) {
        if (!candidate.defaultSelected)
            continue;
        if (candidate.safetyLevel != L::safe && candidate.safetyLevel != L::likely)
            continue;
        if (allowed(candidate))
            kept.append(candidate);
    }
    // Example: a bundle and a link that both need approval count as 2, so the link is dropped and
    // the bundle stays checked. Links that need no approval stay too. Other kinds are never
    // dropped here; if two of them still need approval, confirmationBlocked holds the button back
    // until the user unchecks one.
    const auto needsAdmin = [](const CleanupCandidate& c) { return SafetyPolicy::mayRequestAdminForRemoval(c); };
    // One run asks for at most one approval: with two or more such items the
    // application links wait for a second run.
    if (std::count_if(kept.begin(), kept.end(), needsAdmin) >= 2)
        kept.removeIf([&](const CleanupCandidate& c) { return c.kind == K::appLink && needsAdmin(c); });
    QSet<QString> ids;
    for (const CleanupCandidate& candidate : kept)
        ids.insert(candidate.id);
    return ids;
}

CleanupPlanSheet::CleanupPlanSheet(AppModel* model, const AppInfo& app, QWidget* parent)
    : QDialog(parent), m_model(model), m_app(app), m_appIsRunning(app.isRunning || app.runningUnknown),
      m_runningUnknown(!app.isRunning && app.runningUnknown)
{
    // Must come before the preselection and the list are built: both ask allowed(), which answers
    // false for an id that has no verdict yet.
    refreshVerdicts();
    m_selectedIDs = preselection(app, [this](const CleanupCandidate& c) { return allowed(c); });
    setObjectName(QStringLiteral("CleanupPlanSheet"));
    shell::fitSheet(this, QSize(820, 700));
    // Its work (a removal) keeps the focus in the sheet.
    new shell::WorkFocus(this);
    setWindowTitle(pair(QStringLiteral("Review removal"), QStringLiteral("审查移除")));
    m_pollTimer.setInterval(pollIntervalMs);
    connect(&m_pollTimer, &QTimer::timeout, this, &CleanupPlanSheet::pollOnce);
    shell::refreshOnModelChanges(m_refreshTimer, *model, this, [this] { refresh(); });
    // The verdicts are read again against the copy of the application taken at opening. A checked
    // item that has become locked keeps its id in m_selectedIDs, but figures() no longer counts it
    // as selected.
    connect(model, &AppModel::appsChanged, this, [this] {
        refreshVerdicts();
        m_list->viewport()->update();
    });

    auto* column = new QVBoxLayout(shell::makeSheetBody(this));
    column->setContentsMargins(24, 24, 24, 0);
    column->setSpacing(0);

    // Header.
    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    header->setContentsMargins(0, 0, 0, 14);
    header->addWidget(new RemovalAppIcon(m_app, 44));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(5);
    m_title = textLabel(QString(), shell::systemFont(23, QFont::DemiBold));
    m_name = textLabel(QString(), textFont(TextStyle::subheadline));
    m_name->setObjectName(QStringLiteral("planAppName"));
    titles->addWidget(m_title);
    titles->addWidget(m_name);
    header->addLayout(titles);
    header->addStretch(1);
    column->addLayout(header);

    // The holder stays for the life of the sheet, while refresh() empties and refills its layout.
    // noteTexts() finds the labels through this parent.
    auto* notesHolder = new QWidget;
    m_notes = new QVBoxLayout(notesHolder);
    m_notes->setContentsMargins(0, 0, 0, 12);
    m_notes->setSpacing(6);
    column->addWidget(notesHolder);

    auto* previewHolder = new QWidget;
    m_previewHolder = new QVBoxLayout(previewHolder);
    m_previewHolder->setContentsMargins(0, 0, 0, 12);
    column->addWidget(previewHolder);

    // The candidate list: every candidate, checked or not, locked or not.
    auto* listCard = new Card(Card::Look {DezazerUredode::surface(), DezazerUredode::line(), 12, 0.7});
    auto* listLayout = new QVBoxLayout(listCard);
    listLayout->setContentsMargins(1, 1, 1, 1);
    m_list = new ReviewCandidateListView;
    // The list is given the cached verdicts, not the policy, so judging a row costs a hash lookup
    // instead of file-system reads.
    m_list->candidateModel()->setCandidates(m_app.cleanupCandidates, [this](const CleanupCandidate& c) { return allowed(c); });
    // The list only asks for a change. setChecked updates m_selectedIDs, and refresh() hands the
    // new set back to the list.
    connect(m_list, &ReviewCandidateListView::checkRequested, this, &CleanupPlanSheet::setChecked);
    listLayout->addWidget(m_list);
    column->addWidget(listCard, 1);

    // Summary line.
    auto* summary = new QHBoxLayout;
    summary->setContentsMargins(0, 10, 0, 0);
    m_reminder = textLabel(QString(), textFont(TextStyle::caption));
    summary->addWidget(m_reminder);
    summary->addStretch(1);
    m_lockBox = new QWidget;
    auto* lockLayout = new QHBoxLayout(m_lockBox);
    lockLayout->setContentsMargins(0, 0, 0, 0);
    lockLayout->setSpacing(4);
    lockLayout->addWidget(symbolLabel(QStringLiteral("lock"), 11, shell::secondaryTextColor(this)));
    m_lockText = textLabel(QString(), textFont(TextStyle::caption));
    m_lockText->setObjectName(QStringLiteral("lockedItems"));
    lockLayout->addWidget(m_lockText);
    summary->addWidget(m_lockBox);
    column->addLayout(summary);

    // Advanced options, or a 12-point gap in their place.
    m_advanced = new QWidget;
    m_advanced->setObjectName(QStringLiteral("advancedOptions"));
    auto* advancedLayout = new QVBoxLayout(m_advanced);
    advancedLayout->setContentsMargins(0, 12, 0, 12);
    advancedLayout->setSpacing(0);
    m_advancedToggle = new QToolButton;
    m_advancedToggle->setObjectName(QStringLiteral("advancedToggle"));
    m_advancedToggle->setAutoRaise(true);
    m_advancedToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_advancedToggle->setFont(textFont(TextStyle::callout));
    m_advancedToggle->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
    connect(m_advancedToggle, &QToolButton::clicked, this, [this] { setShowAdvanced(!m_showAdvanced); });
    advancedLayout->addWidget(m_advancedToggle, 0, Qt::AlignLeft);
    m_forceQuit = new QCheckBox;
    m_forceQuit->setObjectName(QStringLiteral("allowForceQuit"));
    m_forceQuit->setFont(textFont(TextStyle::caption));
    // Emitted for the user's clicks only; refresh() blocks the signal while it writes the stored
    // value into the box.
    connect(m_forceQuit, &QCheckBox::toggled, this, &CleanupPlanSheet::setAllowForceQuit);
    // This holder must remain the checkbox's direct parent: refresh() folds the section by hiding
    // parentWidget(), which removes the 8-point top margin along with the box.
    auto* forceHolder = new QWidget;
    auto* forceLayout = new QVBoxLayout(forceHolder);
    forceLayout->setContentsMargins(0, 8, 0, 0);
    forceLayout->addWidget(m_forceQuit);
    forceHolder->setObjectName(QStringLiteral("advancedContent"));
    advancedLayout->addWidget(forceHolder);
    column->addWidget(m_advanced);
    // Shown exactly when the options are hidden, so the space above the footer does not collapse.
    m_advancedGap = new QWidget;
    m_advancedGap->setFixedHeight(12);
    column->addWidget(m_advancedGap);

    // Footer: below the body, in view however far the body scrolls.
    auto* bottom = new QVBoxLayout(shell::makeSheetFooter(this));
    bottom->setContentsMargins(24, 0, 24, 16);
    bottom->setSpacing(0);
    auto* divider = new Divider;
    bottom->addWidget(divider);

    auto* footer = new QHBoxLayout;
    footer->setSpacing(16);
    footer->setContentsMargins(0, 14, 0, 0);
    auto* totals = new QVBoxLayout;
    totals->setSpacing(5);
    m_total = textLabel(QString(), textFont(TextStyle::subheadline, QFont::DemiBold));
    m_total->setObjectName(QStringLiteral("selectionTotal"));
    m_trashNote = textLabel(QString(), textFont(TextStyle::caption));
    totals->addWidget(m_total);
    totals->addWidget(m_trashNote);
    footer->addLayout(totals);
    footer->addStretch(1);
    m_cancel = new QPushButton;
    m_cancel->setObjectName(QStringLiteral("cancel"));
    // Push buttons in a dialog are auto-default unless told otherwise, and Return would then press
    // the focused one.
    m_cancel->setAutoDefault(false);
    m_cancel->setMinimumHeight(30);
    connect(m_cancel, &QPushButton::clicked, this, &CleanupPlanSheet::cancel);
    footer->addWidget(m_cancel);
    m_confirm = new QPushButton;
    m_confirm->setObjectName(QStringLiteral("confirm"));
    // Return never presses the destructive button.
    m_confirm->setAutoDefault(false);
    m_confirm->setDefault(false);
    m_confirm->setMinimumHeight(30);
    // Spinner and title are child widgets laid over a button whose own text stays empty. That is
    // why refresh() has to set the accessible name, the label colour and the minimum width by
    // hand.
    auto* confirmLayout = new QHBoxLayout(m_confirm);
    confirmLayout->setContentsMargins(14, 0, 14, 0);
    confirmLayout->setSpacing(6);
    m_confirmSpinner = new shell::ActivitySpinner(shell::ActivitySpinner::Size::small);
    m_confirmLabel = textLabel(QString(), textFont(TextStyle::body, QFont::DemiBold));
    confirmLayout->addWidget(m_confirmSpinner);
    confirmLayout->addWidget(m_confirmLabel);
    // Without this the two children would take the mouse events, and a click on the title would
    // not reach the button.
    m_confirmSpinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_confirmLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_confirm, &QPushButton::clicked, this, &CleanupPlanSheet::confirm);
    footer->addWidget(m_confirm);
    bottom->addLayout(footer);

    m_status = textLabel(QString(), textFont(TextStyle::caption));
    m_status->setObjectName(QStringLiteral("statusLine"));
    m_status->setContentsMargins(0, 6, 0, 0);
    bottom->addWidget(m_status);

    // Has to be last: it writes to every label, button and layout created above.
    refresh();
}

QString CleanupPlanSheet::pair(const QString& english, const QString& chinese) const
{
    // English is also the answer once the model is gone, because chinese() is then false.
    return this->chinese() ? chinese : english;
}

bool CleanupPlanSheet::chinese() const { return m_model && isSimplifiedChinese(m_model->language()); }

void CleanupPlanSheet::refreshVerdicts()
{
    // Emptied first, so that the table holds answers from this reading only.
    m_verdicts.clear();
    for (const CleanupCandidate& candidate : m_app.cleanupCandidates)
        m_verdicts.insert(candidate.id, SafetyPolicy::canMoveCandidateToTrash(candidate, m_app));
}

// A candidate without a verdict counts as locked, so a missing entry can never let an item into
// the selection.
bool CleanupPlanSheet::allowed(const CleanupCandidate& candidate) const { return m_verdicts.value(candidate.id, false); }

// One pass over the candidates in plan order. With a locked file, a checked bundle that may need
// approval and an unchecked cache, the result is lockedCount 1, one selected item, includesBundle
// true and adminCount 1; the cache adds to nothing.
CleanupPlanSheet::Figures CleanupPlanSheet::figures() const
{
    Figures f;
    for (const CleanupCandidate& candidate : m_app.cleanupCandidates) {
        // The lock is tested before the check mark, so a locked item never reaches the total, the
        // counts or the run, even if its id is still in m_selectedIDs.
        if (!allowed(candidate)) {
            ++f.lockedCount;
            continue;
        }
        if (!m_selectedIDs.contains(candidate.id))
            continue;
        f.selected.append(candidate);
        f.selectedBytes = ByteTotals::add(f.selectedBytes, candidate.sizeBytes);
        f.includesBundle = f.includesBundle || candidate.kind == K::appBundle;
        f.adminCount += SafetyPolicy::mayRequestAdminForRemoval(candidate) ? 1 : 0;
        f.startupCount += candidate.kind == K::launchAgent ? 1 : 0;
    }
    return f;
}

QList<CleanupCandidate> CleanupPlanSheet::selectedCandidates() const { return figures().selected; }

qint64 CleanupPlanSheet::selectedBytes() const { return figures().selectedBytes; }

bool CleanupPlanSheet::selectedIncludesAppBundle() const { return figures().includesBundle; }

int CleanupPlanSheet::adminSelectionCount() const { return figures().adminCount; }

bool CleanupPlanSheet::selectedNeedsAdminAuthorization() const { return adminSelectionCount() > 0; }

bool CleanupPlanSheet::mustQuitManually() const { return mustQuitManually(figures()); }

// Applies only when all three hold: an item may need approval, the bundle itself is checked, and
// the application runs. An unknown running state counts as running here, since m_appIsRunning is
// true for it as well.
bool CleanupPlanSheet::mustQuitManually(const Figures& f) const
{
    return f.adminCount > 0 && f.includesBundle && m_appIsRunning;
}

QString CleanupPlanSheet::confirmationTitle() const { return confirmationTitle(figures()); }

QString CleanupPlanSheet::confirmationTitle(const Figures& f) const
{
    // An approval run gets a title without a number. Otherwise the count is shown: three checked
    // items give "Move 3 selected to Trash".
    if (f.adminCount > 0)
        return pair(QStringLiteral("Continue Removal…"), QStringLiteral("继续移除…"));
    const QString n = QString::number(f.selected.size());
    return pair(QStringLiteral("Move ") + n + QStringLiteral(" selected to Trash"),
                QStringLiteral("移除已选 ") + n + QStringLiteral(" 项"));
}

int CleanupPlanSheet::startupCount() const { return figures().startupCount; }

int CleanupPlanSheet::lockedCount() const { return figures().lockedCount; }

// m_confirmed covers this sheet's own run from the click until its continuation; the model's flag
// also covers a run that was started elsewhere.
bool CleanupPlanSheet::runInProgress() const { return m_confirmed || (m_model && m_model->cleanupInProgress()); }

bool CleanupPlanSheet::confirmationBlocked() const { return confirmationBlocked(figures()); }

// Any one of four reasons is enough: nothing checked, a run under way, an application the user
// must quit first, or two or more items that may need approval. confirm() applies the same test as
// the button, so the two cannot disagree on the rules.
bool CleanupPlanSheet::confirmationBlocked(const Figures& f) const
{
    return f.selected.isEmpty() || runInProgress() || mustQuitManually(f) || f.adminCount >= 2;
}

bool CleanupPlanSheet::isPolling() const { return m_pollTimer.isActive(); }

// ---- Actions ----

void CleanupPlanSheet::setChecked(const QString& candidateID, bool checked)
{
    // The run works on its own copy of the selection, so a change now would only make the sheet
    // show something other than what is being moved.
    if (runInProgress())
        return;
    if (checked)
        m_selectedIDs.insert(candidateID);
    else
        m_selectedIDs.remove(candidateID);
    refresh();
}

void CleanupPlanSheet::setAllowForceQuit(bool allow)
{
    // An unchanged value returns early and costs no redraw.
    if (m_allowForceQuit == allow)
        return;
    m_allowForceQuit = allow;
    refresh();
}

void CleanupPlanSheet::setShowAdvanced(bool show)
{
    m_showAdvanced = show;
    refresh();
}

void CleanupPlanSheet::confirm()
{
    // What goes to the run is fixed now, on fresh verdicts; later changes of the
    // sheet do not reach it.
    refreshVerdicts();
    // Taken after the verdicts were renewed, so an item that has been locked since the last redraw
    // drops out before the copy is made.
    const Figures f = figures();
    const QList<CleanupCandidate> chosen = f.selected;
    // Tested again although the button is disabled when blocked: its state dates from the last
    // redraw, the verdicts from just now.
    if (chosen.isEmpty() || !m_model || confirmationBlocked(f))
        return;
    const bool needsAdmin = f.adminCount > 0;
    // The stored option may outlive the situation it was ticked for. If the user allows force quit
    // and then checks an item that needs approval, m_allowForceQuit stays true but false is passed
    // on.
    const bool forceQuit = m_allowForceQuit && f.includesBundle && m_appIsRunning && !needsAdmin;
    // A second confirmation is refused while this run executes.
    m_confirmed = true;
    // Locks the list, the options and both buttons and shows the spinner before the run is
    // started.
    refresh();
    // The continuation is tied to the model, not to the sheet, so it can arrive after the sheet
    // was destroyed. The guarded pointer is then null.
    QPointer<CleanupPlanSheet> self(this);
    QPointer<AppModel> model(m_model);
    m_model->moveCleanupCandidatesToTrash(m_app, chosen, forceQuit, needsAdmin).then(model.data(), [self] {
        // The sheet closes when the run returns, whatever its outcome; a sheet
        // already gone is left alone.
        if (!self)
            return;
        self->m_confirmed = false;
        // Calls done() directly, because cancel() and reject() return early while the model still
        // reports a run.
        self->done(QDialog::Accepted);
    });
}

void CleanupPlanSheet::cancel()
{
    if (runInProgress())
        return;
    // Ends the dialog with the same result as Escape, but without passing through reject().
    done(QDialog::Rejected);
}

void CleanupPlanSheet::reject()
{
    // Escape and the window's close control cancel, but not while a run executes.
    if (runInProgress())
        return;
    QDialog::reject();
}

void CleanupPlanSheet::closeEvent(QCloseEvent* event)
{
    // An ignored close event leaves the window open.
    if (runInProgress()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void CleanupPlanSheet::keyPressEvent(QKeyEvent* event)
{
    // Return and Enter press nothing here: confirming a removal takes a click.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Accepting the event stops it here; the base class would look for a default button to
        // press, and an unaccepted key would travel on to the parent.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// ---- Running-state poll ----

void CleanupPlanSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // An empty key equals neither true nor false, so the next line takes effect whichever value it
    // passes. The refresh in the constructor ran while the sheet was hidden and started no poll.
    m_pollKey.reset();
    updatePoll(selectedNeedsAdminAuthorization());
}

void CleanupPlanSheet::hideEvent(QHideEvent* event)
{
    // A hidden sheet does not poll. Clearing the key lets the next showEvent start over.
    QDialog::hideEvent(event);
    m_pollTimer.stop();
    m_pollKey.reset();
}

void CleanupPlanSheet::updatePoll(bool key)
{
    // refresh() also runs before the sheet is shown; recording a key then would make the later
    // call look like a repeat.
    if (!isVisible())
        return;
    // Each redraw ends up here, and most keep the same need for approval. Returning keeps the
    // timer's rhythm instead of restarting it and polling at once every time.
    if (m_pollKey == key)
        return;
    // A new key ends the old poll and starts a new one.
    m_pollKey = key;
    m_pollTimer.stop();
    if (!key)
        return;
    m_pollTimer.start();
    // The first reading does not wait for the interval of 1500 ms. The key is already stored, so
    // if this reading causes a refresh, the nested updatePoll call returns at the comparison
    // above.
    pollOnce();
}

void CleanupPlanSheet::pollOnce()
{
    // An unknown state counts as running, and the note says why.
    const ProcessController::RunningState state = ProcessController::runningState(m_app);
    const bool running = state != ProcessController::RunningState::notRunning;
    const bool unknown = state == ProcessController::RunningState::unknown;
    // Redraws only on a change. When the user quits the application, running turns false,
    // mustQuitManually no longer holds, and the refresh can enable the confirm button. Without a
    // poll the last known state stays in force.
    if (running != m_appIsRunning || unknown != m_runningUnknown) {
        m_appIsRunning = running;
        m_runningUnknown = unknown;
        refresh();
    }
}

// ---- Drawing ----

QStringList CleanupPlanSheet::noteTexts() const
{
    QStringList texts;
    // Picks labels by the object name that addNote gives them, so the warning symbols are not read
    // as notes.
    for (QLabel* label : m_notes->parentWidget()->findChildren<QLabel*>(QStringLiteral("note")))
        texts.append(label->text());
    return texts;
}

// isHidden() reports whether the box itself was hidden. isVisible() would also be false while the
// sheet as a whole is not on screen.
QString CleanupPlanSheet::summaryLockText() const { return m_lockBox->isHidden() ? QString() : m_lockText->text(); }

QString CleanupPlanSheet::selectionTotalText() const { return m_total->text(); }

QString CleanupPlanSheet::statusLineText() const { return m_status->isHidden() ? QString() : m_status->text(); }

bool CleanupPlanSheet::showsAdvancedOptions() const { return !m_advanced->isHidden(); }

// Writes the whole state into the widgets and may be called at any time after construction. It
// changes neither the selection nor the verdicts.
void CleanupPlanSheet::refresh()
{
    if (!m_model)
        return;
    const QString language = m_model->language();
    const QColor secondary = shell::secondaryTextColor(this);
    const QColor primary = shell::primaryTextColor(this);
    const QColor orange = SystemColors::orange().resolved(palette());
    // One set of figures serves the entire redraw, so the notes, the totals and the button states
    // describe the same selection.
    const Figures f = figures();

    m_title->setText(pair(QStringLiteral("Review removal"), QStringLiteral("审查移除")));
    setColor(m_title, primary);
    m_name->setText(m_app.displayName(language));
    setColor(m_name, secondary);

    // Notes.
    clearLayout(m_notes);
    // A warning must come with a colour, because the symbol dereferences it. A note without a
    // colour is written in the primary text colour.
    auto addNote = [&](const QString& text, std::optional<QColor> colour, bool warning) {
        auto* line = new QHBoxLayout;
        line->setSpacing(6);
        if (warning)
            line->addWidget(symbolLabel(QStringLiteral("exclamationmark.triangle"), 13, *colour), 0, Qt::AlignTop);
        QLabel* label = wrappingLabel(text, textFont(TextStyle::callout));
        label->setObjectName(QStringLiteral("note"));
        setColor(label, colour.value_or(primary));
        line->addWidget(label, 1);
        m_notes->addLayout(line);
    };
    addNote(pair(QStringLiteral("Only checked items move to Trash. Unchecked items stay."),
                 QStringLiteral("只移动你勾选的项目，未选项目会保留。")),
            std::nullopt, false);
    // The unknown case is tested first: m_appIsRunning is true then too, and the other branch
    // would claim that the application was seen running.
    if (m_runningUnknown && f.includesBundle) {
        addNote(I18n::t(QStringLiteral("reviewRunningUnknown"), language), orange, true);
    } else if (m_appIsRunning && f.includesBundle) {
        // The first text goes with mustQuitManually, which blocks the button until the application
        // has quit. Without approval the run may proceed, so the second text announces a normal
        // quit request.
        addNote(f.adminCount > 0
                    ? pair(QStringLiteral("Save your work and quit the app before authorizing. Sorvane will not close it for you."),
                           QStringLiteral("请先保存工作并手动退出 App，再继续授权。Sorvane 不会替你退出。"))
                    : pair(QStringLiteral("The main app is running. Save your work; Sorvane will request a normal quit before removal."),
                           QStringLiteral("主应用正在运行。请保存工作；移除前会先请求它正常退出。")),
                orange, true);
    }
    // Explains why the button is disabled: confirmationBlocked refuses the same count.
    if (f.adminCount >= 2)
        addNote(pair(QStringLiteral("The app and its link may need separate approvals. Uncheck one and remove them separately."),
                     QStringLiteral("App 和应用链接可能分别需要授权。请先取消勾选其中一个，分两次处理。")),
                orange, false);
    if (f.startupCount > 0) {
        addNote(pickCounted(m_model ? m_model->language() : QString(), f.startupCount,
                            QStringLiteral("%n selected startup item will also be stopped."),
                            QStringLiteral("%n selected startup items will also be stopped."), QStringLiteral("也会停用已选的 %n 个启动项。")),
                std::nullopt, false);
    }

    // Impact preview.
    clearLayout(m_previewHolder);
    m_previewHolder->addWidget(new UninstallImpactPreview(m_app, f.selected, m_appIsRunning, language, [this](const CleanupCandidate& c) { return allowed(c); }));

    // List.
    m_list->candidateModel()->setLanguage(language);
    // The list shows the sheet's set and is corrected here after every change.
    m_list->candidateModel()->setSelectedIDs(m_selectedIDs);
    m_list->setEnabled(!runInProgress());
    m_list->viewport()->update();

    // Summary line.
    m_reminder->setText(pair(QStringLiteral("Review data and backup items carefully."), QStringLiteral("数据和备份类项目请谨慎勾选。")));
    setColor(m_reminder, secondary);
    const int locked = f.lockedCount;
    m_lockBox->setVisible(locked > 0);
    m_lockText->setText(locked > 0 ? pair(QString::number(locked) + QStringLiteral(" protected, kept in place"),
                                          QString::number(locked) + QStringLiteral(" 项受保护，不会移除"))
                                   : QString());
    setColor(m_lockText, secondary);

    // Advanced options.
    const bool offerAdvanced = f.includesBundle && m_appIsRunning && f.adminCount == 0;
    m_advanced->setVisible(offerAdvanced);
    m_advancedGap->setVisible(!offerAdvanced);
    m_advanced->setEnabled(!runInProgress());
    m_advancedToggle->setText(pair(QStringLiteral("Advanced options"), QStringLiteral("高级选项"))
                              + (m_allowForceQuit ? pair(QStringLiteral(" (enabled)"), QStringLiteral("（已启用）")) : QString()));
    m_advancedToggle->setIcon(shell::SymbolImage::icon(m_showAdvanced ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                                                       secondary, 10));
    m_forceQuit->parentWidget()->setVisible(m_showAdvanced);
    m_forceQuit->setText(pair(QStringLiteral("Allow force quit if normal quit fails. Unsaved work may be lost."),
                              QStringLiteral("允许强制退出（仅正常退出失败时，可能丢失未保存内容）")));
    {
        // Showing the stored value is not a choice by the user, so toggled must stay silent.
        const QSignalBlocker blocker(m_forceQuit);
        m_forceQuit->setChecked(m_allowForceQuit);
    }

    // Footer.
    const QString n = QString::number(f.selected.size());
    const QString size = ByteCountFormatter::sorvaneString(f.selectedBytes);
    m_total->setText(pair(n + QStringLiteral(" selected · ") + size, QStringLiteral("已选 ") + n + QStringLiteral(" 项 · ") + size));
    setColor(m_total, primary);
    m_trashNote->setText(pair(QStringLiteral("Restore from Trash before it is emptied."), QStringLiteral("清空回收站前可恢复。")));
    setColor(m_trashNote, secondary);
    m_cancel->setText(m_model->t(QStringLiteral("cancel")));
    m_cancel->setEnabled(!runInProgress());
    // With the model known to exist here, this equals runInProgress().
    const bool moving = m_model->cleanupInProgress() || m_confirmed;
    m_confirmSpinner->setVisible(moving);
    m_confirmLabel->setText(moving ? m_model->t(QStringLiteral("moving")) : confirmationTitle(f));
    // Follows the child label, so it also changes to the moving text during a run.
    m_confirm->setAccessibleName(m_confirmLabel->text());
    m_confirm->setEnabled(!confirmationBlocked(f));
    styleProminentButton(m_confirm);
    // The title is a separate label and does not take on the button's disabled look, hence the
    // colour is chosen after setEnabled.
    setColor(m_confirmLabel, m_confirm->isEnabled() ? DezazerUredode::onButton().resolved(palette()) : secondary);
    // A push button works out its size from its own text and icon, not from a layout placed inside
    // it. The width is taken after the title and the spinner are set, since both change it.
    m_confirm->setMinimumWidth(m_confirm->layout()->sizeHint().width());

    const std::optional<QString> status = m_model->cleanupStatusText();
    m_status->setVisible(status.has_value());
    m_status->setText(status.value_or(QString()));
    setColor(m_status, secondary);

    // Comes after every use of f. It may poll at once, and a changed running state then runs a
    // complete nested refresh, which this outer call must not overwrite with its older figures.
    updatePoll(f.adminCount > 0);
    showNewChildren(this);
    update();
}

void CleanupPlanSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), DezazerUredode::canvas().resolved(palette()));
}

void CleanupPlanSheet::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // Colours and icons are resolved from the palette in refresh(), so a new palette needs another
    // redraw. The timer is the one handed to refreshOnModelChanges.
    if (event->type() == QEvent::PaletteChange)
        m_refreshTimer.start();
}

} // namespace sorvane
