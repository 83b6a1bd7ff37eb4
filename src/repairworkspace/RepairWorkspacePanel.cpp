/*
 * Shows the selected repair job as a scrolling column of cards and keeps it in step with the app
 * model. Model signals reach scheduleRefresh, which gathers them into one queued refresh; refresh
 * compares a signature of the drawn state and, if it differs, builds a whole new page and swaps it
 * in. The cards are snapshots that read the job once when built, so a change shows by replacing
 * them. Button clicks go back to the model, whose signals then start the next round. State that
 * must outlive a page, such as the open cards and the scroll position, is carried over by the
 * panel.
 */
#include "repairworkspace/RepairWorkspacePanel.h"

#include "core/AppLanguage.h"
#include "core/AppTheme.h"
#include "core/SystemColors.h"
#include "model/AppModel.h"
#include "repair/FileRepairKind.h"
#include "repair/RepairCopy.h"
#include "repair/RepairExportKind.h"
#include "repair/RepairTaskPhase.h"
#include "repairworkspace/RepairDetailPanels.h"
#include "shell/EmptyStateCard.h"
#include "shell/ProgressStatusRow.h"
#include "shell/ScanPlaceholderList.h"

#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace sorvane {

namespace {
QFont styleFont(shell::TextStyle style, QFont::Weight weight = QFont::Normal)
{
    return shell::textFont(style, weight);
}
} // namespace

// The cases are tried in order and the first match wins: a failed export hides an outcome, and an
// outcome hides what the diagnosis allows. The orange triangle set at the start stays for the two
// cases that don't replace it, a failed export and a diagnosis without repair. A job without a
// diagnostic falls through to the last case too.
QWidget* makeRepairReadinessBadge(const FileRepairJob& job, const QString& language, QWidget* parent)
{
    // The badge follows the job: what the diagnosis allows until an export ends,
    // then what that export did.
    QString symbol = QStringLiteral("exclamationmark.triangle.fill");
    QString text;
    AdaptiveColor color = SystemColors::orange();
    // A failed export leaves its error on the job; a diagnosis that allows no
    // repair leaves the same phase without one.
    const bool exportFailed = job.phase == RepairTaskPhase::failed && job.errorMessage.has_value();
    if (exportFailed) {
        text = pickText(language, QStringLiteral("Export failed"), QStringLiteral("导出失败"));
    } else if (job.outcome) {
        symbol = QStringLiteral("checkmark.circle.fill");
        color = AppTheme::teal();
        text = job.outcome->exportKind == RepairExportKind::extractedContents
                   ? pickText(language, QStringLiteral("Contents extracted"), QStringLiteral("已提取内容"))
                   : pickText(language, QStringLiteral("Copy exported"), QStringLiteral("已导出副本"));
    } else if (job.diagnostic && job.diagnostic->canAttemptRepair) {
        symbol = QStringLiteral("checkmark.circle.fill");
        color = AppTheme::teal();
        text = pickText(language, QStringLiteral("Export available"), QStringLiteral("可导出副本"));
    } else {
        text = pickText(language, QStringLiteral("Diagnosis only"), QStringLiteral("仅诊断"));
    }
    auto* pill = new RepairViewParts::Pill(symbol, text, color, styleFont(shell::TextStyle::caption2, QFont::DemiBold), 8, 5,
                                           parent);
    pill->setObjectName(QStringLiteral("readinessBadge"));
    return pill;
}

// A passed read check outranks the phase, so such a job reads "Readable" whatever phase it is in.
QString RepairSummaryCard::statusWord(const FileRepairJob& job, const QString& language)
{
    if (job.diagnostic && job.diagnostic->archiveReadCheckPassed())
        return pickText(language, QStringLiteral("Readable"), QStringLiteral("读取正常"));
    return title(job.phase, language);
}

// Builds the card from top to bottom and returns early where the job has no more to show. Without
// a diagnostic there is only the title block, and without an outcome there are no output buttons.
// The button getters return null for what wasn't built, so callers must check them. Nothing here
// listens to the model for changes.
RepairSummaryCard::RepairSummaryCard(AppModel& model, const FileRepairJob& job, QWidget* parent) : Card(parent)
{
    setObjectName(QStringLiteral("repairSummaryCard"));
    const QString language = model.language();
    const QColor phaseTint = tint(job.phase).resolved(palette());
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(18, 18, 18, 18);
    stack->setSpacing(16);

    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    // A job without a diagnostic has no file kind to pick a symbol from, so it gets a general one.
    top->addWidget(RepairViewParts::symbol(job.diagnostic ? systemImage(job.diagnostic->kind) : QStringLiteral("cross.case"),
                                           30, phaseTint, 46, this),
                   0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(5);
    QLabel* name = RepairViewParts::text(job.title(), shell::systemFont(24, QFont::DemiBold), shell::primaryTextColor(this),
                                         this, true);
    name->setObjectName(QStringLiteral("jobTitle"));
    // A long file name wraps onto as many lines as it needs: a box capped at two
    // lines would cut the lines of a third through.
    titles->addWidget(name);
    // After an export, what it did; before, what the diagnosis recommends.
    const QString summaryText = job.outcome ? RepairCopy::text(job.outcome->message, language)
                                : job.diagnostic ? job.diagnostic->summary(language)
                                                 : job.sourceURL;
    QLabel* summary = RepairViewParts::text(summaryText,
                                            styleFont(shell::TextStyle::body), shell::secondaryTextColor(this), this, true, true);
    summary->setObjectName(QStringLiteral("jobSummary"));
    titles->addWidget(summary);
    top->addLayout(titles, 1);
    auto* status = new QVBoxLayout;
    status->setSpacing(6);
    QFont sizeFont = styleFont(shell::TextStyle::subheadline);
    status->addWidget(RepairViewParts::text(job.diagnostic ? job.diagnostic->sizeText() : QString(), sizeFont,
                                            shell::secondaryTextColor(this), this),
                      0, Qt::AlignRight);
    QLabel* word = RepairViewParts::text(statusWord(job, language), styleFont(shell::TextStyle::caption, QFont::DemiBold),
                                         phaseTint, this);
    word->setObjectName(QStringLiteral("statusWord"));
    status->addWidget(word, 0, Qt::AlignRight);
    // Takes up the spare height beside a wrapped title or summary, so that size and status word
    // stay at the top.
    status->addStretch(1);
    top->addLayout(status);
    stack->addLayout(top);

    if (!job.diagnostic)
        return;
    const FileRepairDiagnostic& diagnostic = *job.diagnostic;
    auto* readiness = new QHBoxLayout;
    readiness->setSpacing(8);
    readiness->addWidget(makeRepairReadinessBadge(job, language, this));
    // Once an export has ended, well or badly, the badge speaks of that export, and the rescue
    // offer would no longer fit beside it. The second half is the same test as exportFailed in
    // makeRepairReadinessBadge; keep the two alike.
    const bool offersRescue = !job.outcome && !(job.phase == RepairTaskPhase::failed && job.errorMessage);
    if (offersRescue && diagnostic.canExtractReadableContent && !diagnostic.canAttemptRepair) {
        auto* rescue = new RepairViewParts::Pill(
            QStringLiteral("tray.and.arrow.down.fill"),
            pickText(language, QStringLiteral("Readable-content rescue available"), QStringLiteral("可尝试提取可读内容")),
            SystemColors::orange(), styleFont(shell::TextStyle::caption2, QFont::DemiBold), 8, 5, this);
        rescue->setObjectName(QStringLiteral("rescuePill"));
        readiness->addWidget(rescue);
    }
    readiness->addStretch(1);
    stack->addLayout(readiness);

    // A running repair and a running diagnosis both disable the main button, but only the repair
    // brings the spinner and the Cancel button. During a diagnosis the button is therefore grey
    // with its words still on it. Both flags belong to the model, not to this job.
    const bool busy = model.repairInProgress();
    const bool enabled = !(model.repairInProgress() || model.isDiagnosingRepair());
    auto* actions = new QHBoxLayout;
    actions->setSpacing(10);
    // The click handlers hold the model through a QPointer, which turns null when the model is
    // destroyed, so each tests it before the call.
    QPointer<AppModel> guard(&model);
    // At most one of the two main buttons exists. A repairable file gets the export button even if
    // its contents could be extracted as well, which is the same preference the rescue pill
    // follows.
    if (diagnostic.canAttemptRepair) {
        m_export = RepairViewParts::prominentButton(
            QStringLiteral("square.and.arrow.down"),
            pickText(language, QStringLiteral("Export Verified Copy"), QStringLiteral("导出验证副本")), this);
        m_export->setObjectName(QStringLiteral("exportButton"));
        if (busy)
            RepairViewParts::showSpinner(m_export);
        m_export->setEnabled(enabled);
        // The operation runs on from the event loop; the click returns at once.
        connect(m_export, &QPushButton::clicked, this, [guard] {
            QMetaObject::invokeMethod(guard, [guard] { if (guard) guard->exportRepairCopy(); }, Qt::QueuedConnection);
        });
        actions->addWidget(m_export);
    } else if (diagnostic.canExtractReadableContent) {
        m_extract = RepairViewParts::prominentButton(
            QStringLiteral("tray.and.arrow.down"),
            pickText(language, QStringLiteral("Extract Readable Contents"), QStringLiteral("提取可读内容")), this);
        m_extract->setObjectName(QStringLiteral("extractButton"));
        if (busy)
            RepairViewParts::showSpinner(m_extract);
        m_extract->setEnabled(enabled);
        // Queued for the same reason as the export click: the handler returns before the
        // extraction begins.
        connect(m_extract, &QPushButton::clicked, this, [guard] {
            QMetaObject::invokeMethod(guard, [guard] { if (guard) guard->extractReadableRepairContents(); },
                                      Qt::QueuedConnection);
        });
        actions->addWidget(m_extract);
    }
    // Cancel exists only while a repair runs. It calls the model directly, and the rebuild that
    // may delete this button is queued by scheduleRefresh.
    if (busy) {
        m_cancel = new QPushButton(model.t(QStringLiteral("cancel")), this);
        m_cancel->setObjectName(QStringLiteral("cancelButton"));
        m_cancel->setMinimumHeight(34);
        connect(m_cancel, &QPushButton::clicked, this, [guard] { if (guard) guard->cancelRepair(); });
        actions->addWidget(m_cancel);
    }
    actions->addStretch(1);
    stack->addLayout(actions);

    if (!job.outcome)
        return;
    auto* divider = new RepairViewParts::Card(this, 0);
    divider->setColors(AppTheme::border(), 1, std::nullopt);
    divider->setFixedHeight(1);
    stack->addWidget(divider);
    // The handlers below capture this copy by value. The job is a reference to a local of the
    // caller, RepairWorkspacePanel::refresh, and is gone by the time anyone clicks.
    const QString output = job.outcome->outputURL;
    auto* outputs = new QHBoxLayout;
    outputs->setSpacing(10);
    // Only the English label tells extracted contents from a copy; the Chinese one reads the same
    // for both.
    const bool extracted = job.outcome->exportKind == RepairExportKind::extractedContents;
    m_open = RepairViewParts::borderedButton(
        QStringLiteral("arrow.up.forward.app"),
        pickText(language, extracted ? QStringLiteral("Open Recovered Contents") : QStringLiteral("Open Verified Copy"),
                 QStringLiteral("打开导出内容")),
        this);
    m_open->setObjectName(QStringLiteral("openButton"));
    connect(m_open, &QPushButton::clicked, this, [guard, output] { if (guard) guard->openRepairOutput(output); });
    m_reveal = RepairViewParts::borderedButton(QStringLiteral("folder"),
                                               pickText(language, QStringLiteral("Show in File Manager"), QStringLiteral("在文件管理器中显示")),
                                               this);
    m_reveal->setObjectName(QStringLiteral("revealButton"));
    connect(m_reveal, &QPushButton::clicked, this, [guard, output] { if (guard) guard->revealRepairOutput(output); });
    outputs->addWidget(m_open);
    outputs->addWidget(m_reveal);
    outputs->addStretch(1);
    QLabel* fileName = RepairViewParts::text(QFileInfo(output).fileName(), styleFont(shell::TextStyle::caption),
                                             shell::secondaryTextColor(this), this);
    fileName->setObjectName(QStringLiteral("outputName"));
    outputs->addWidget(fileName);
    stack->addLayout(outputs);
}

// The page is resized to the viewport's width and the horizontal bar stays off, so content has to
// wrap to fit, not scroll sideways.
RepairWorkspacePanel::RepairWorkspacePanel(AppModel& model, QWidget* parent) : QScrollArea(parent), m_model(model)
{
    setObjectName(QStringLiteral("repairWorkspacePanel"));
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A braced list in a loop needs elements of one type, so these signals must share one
    // signature; a signal with other parameters needs a connect of its own.
    for (auto change : {&AppModel::repairJobsChanged, &AppModel::selectedRepairJobIDChanged, &AppModel::languageChanged,
                        &AppModel::repairInProgressChanged, &AppModel::isDiagnosingRepairChanged,
                        &AppModel::repairHistoryChanged, &AppModel::repairStatusTextChanged})
        connect(&m_model, change, this, &RepairWorkspacePanel::scheduleRefresh);
    // Builds the first page at once. No refresh is pending yet, so the getters' flush wouldn't
    // build it.
    refresh(true);
}

// Takes the frame off the width, asks the page for its height and adds the frame back: with a
// frame width of 1, a width of 400 asks the page about 398 and adds 2 to the answer. The page's
// minimum height is the lower bound. This measures the page now placed and doesn't flush a pending
// refresh.
int RepairWorkspacePanel::heightForWidth(int width) const
{
    const int frame = 2 * frameWidth();
    const QWidget* page = widget();
    if (!page)
        return frame;
    const int inner = width - frame;
    const int height = page->hasHeightForWidth() ? page->heightForWidth(inner) : page->sizeHint().height();
    return std::max(height, page->minimumSizeHint().height()) + frame;
}

// The flag lets only the first change of a burst post a call. If a getter flushes before that call
// arrives, the flag is already clear and the call does nothing. Queuing also means that a model
// change caused by a click doesn't delete the clicked button inside its own signal. Since the
// panel is the call's context object, Qt drops the call if the panel is destroyed first.
void RepairWorkspacePanel::scheduleRefresh()
{
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QMetaObject::invokeMethod(this, [this] { flush(); }, Qt::QueuedConnection);
}

// Joins the drawn state into one string that refresh compares with the last one. A card that
// starts to show something new needs it added here, or a change in that alone won't rebuild the
// page. Of the model's status text only its presence counts, since refresh can put new words into
// the existing row.
QString RepairWorkspacePanel::signature() const
{
    // What the column draws; the job's progress is not among it.
    const std::optional<FileRepairJob> job = m_model.selectedRepairJob();
    QStringList parts {m_model.language(), QString::number(m_model.repairInProgress()),
                       QString::number(m_model.isDiagnosingRepair()), QString::number(m_model.repairStatusText().has_value())};
    // With no job selected these parts are missing, so selecting or clearing a job changes the
    // signature. A missing diagnostic or outcome adds an empty part, which differs from the filled
    // one that comes later.
    if (job) {
        parts << job->id.toString() << rawValue(job->phase) << job->statusText
              << (job->diagnostic ? job->diagnostic->sourceURL + QString::number(job->diagnostic->findings.size()) : QString())
              << (job->outcome ? job->outcome->outputURL + rawValue(job->outcome->state) : QString());
    }
    // The shown records' outputs are checked again on every change, as the rows would be.
    for (const RepairHistoryRecord& record : m_model.repairHistory().mid(0, RepairHistoryPanel::shownRecords))
        parts << record.id.toString() + QString::number(record.outputExists());
    return parts.join(QLatin1Char('\n'));
}

void RepairWorkspacePanel::refresh(bool force)
{
    // Cleared before any work, so a change that arrives during the rebuild can schedule another
    // refresh.
    m_refreshPending = false;
    const QString now = signature();
    // Only the words of the status line can differ here. If the status text had appeared or gone,
    // its flag in the signature would have changed and led to a rebuild. The row is null when no
    // job is selected.
    if (!force && now == m_signature) {
        if (m_statusRow && m_model.repairStatusText())
            m_statusRow->setText(*m_model.repairStatusText());
        return;
    }
    m_signature = now;
    // Read before the pointers are reset below; they tell whether each collapsible card was on the
    // page being replaced.
    const bool hadFindings = m_findings;
    const bool hadHistory = m_history;
    // Taken from the old page before it is swapped out, and put back at the end.
    const int scrolled = verticalScrollBar() ? verticalScrollBar()->value() : 0;

    auto* page = new QWidget;
    auto* stack = new QVBoxLayout(page);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(16);
    const QString language = m_model.language();
    const std::optional<FileRepairJob> job = m_model.selectedRepairJob();
    // The old page lives on until setWidget, so these pointers wouldn't clear by themselves yet.
    // Each branch below sets only what it places, and the getters return null for the rest.
    m_summary = nullptr;
    m_statusRow = nullptr;
    m_findings = nullptr;
    m_history = nullptr;
    m_empty = nullptr;
    // The test is for a selected job, not for an empty queue. Without one the column leaves out
    // the history and the status line too.
    if (!job) {
        m_empty = new EmptyStateCard(
            QStringLiteral("cross.case.fill"), pickText(language, QStringLiteral("Drop files to start"), QStringLiteral("添加文件开始诊断")),
            pickText(language,
                     QStringLiteral("ZIP, PDF, Office, video, image, and audio run locally. Sorvane exports only content it can verify."),
                     QStringLiteral("在本机处理压缩包、PDF、Office、视频、图片与音频。仅导出经过验证的内容。")),
            page);
        stack->addWidget(m_empty);
    } else {
        m_summary = new RepairSummaryCard(m_model, *job, page);
        stack->addWidget(m_summary);
        if (m_model.repairStatusText()) {
            m_statusRow = new ProgressStatusRow(*m_model.repairStatusText(), page);
            stack->addWidget(m_statusRow);
        }
        stack->addWidget(new RepairPreviewPanel(*job, language, page));
        if (job->diagnostic) {
            // A card placed anew starts collapsed.
            if (!hadFindings)
                m_findingsExpanded = false;
            // The new card starts in the remembered state and reports each toggle back. Going
            // straight from one diagnosed job to another therefore keeps the card open, while a
            // page without findings in between closes it.
            m_findings = new RepairFindingsPanel(m_model, *job->diagnostic, job->outcome, m_findingsExpanded, page);
            connect(m_findings, &RepairFindingsPanel::expandedChanged, this, [this](bool open) { m_findingsExpanded = open; });
            // The placeholder stands in only while the diagnosis runs; a job in another phase
            // without a diagnostic gets nothing in this place.
            stack->addWidget(m_findings);
        } else if (job->phase == RepairTaskPhase::diagnosing) {
            auto* placeholder = new ScanPlaceholderList(job->statusText, language, page);
            placeholder->setMinimumHeight(360);
            stack->addWidget(placeholder);
        }
        // The history comes from the model, not from the job, and follows the same open and closed
        // rule as the findings.
        if (!m_model.repairHistory().isEmpty()) {
            if (!hadHistory)
                m_historyExpanded = false;
            m_history = new RepairHistoryPanel(m_model, m_historyExpanded, page);
            connect(m_history, &RepairHistoryPanel::expandedChanged, this, [this](bool open) { m_historyExpanded = open; });
            stack->addWidget(m_history);
        }
    }
    // The page fills the viewport even when its cards are short; the stretch takes the spare
    // height and keeps them at the top.
    stack->addStretch(1);
    setWidget(page);   // deletes the previous page
    // Must follow setWidget, which turns on the page's autoFillBackground.
    shell::makeTransparent(this);
    m_page = page;
    // setValue limits the value to the bar's range, so an old position beyond it ends at the
    // maximum.
    if (verticalScrollBar())
        verticalScrollBar()->setValue(scrolled);
}

} // namespace sorvane
