/*
 * Builds the card that scans a drive for deleted files, lists the candidates and starts their
 * recovery. Buttons only call AppModel; its change signals then bring the results back, and the
 * card rewrites its texts, visibility and enabled states from the model. A changed candidate list
 * runs through refreshRows, showRows and refresh, in that order, because each step reads what the
 * one before has set. Changes of state, status or report need refresh alone. The card itself keeps
 * just the filter, the row model and two caches derived from the candidates.
 */
#include "recoveryworkspace/RecoveryDeepScanCard.h"

#include "core/AppTheme.h"
#include "core/SystemColors.h"
#include "model/AppModel.h"
#include "recovery/RecoveryTexts.h"
#include "recoveryworkspace/RecoveryCandidateList.h"
#include "recoveryworkspace/RecoveryEmptyState.h"
#include "recoveryworkspace/RecoveryStatusLine.h"
#include "recoveryworkspace/RecoveryViews.h"
#include "shell/ShellStyle.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace sorvane {

using Candidate = FATDeletedRecoveryEngine::Candidate;

namespace {
bool isReady(const Candidate& candidate)
{
    // Both facts are required. A candidate that meets only one is still listed under All, but is
    // neither counted nor shown as ready.
    return candidate.isContiguousAndFree && candidate.contentIsValidated;
}

// One half of the segmented filter control.
QPushButton* segment(QWidget* parent)
{
    // Created without text, since refresh writes the title with its count. The button group in the
    // constructor makes the two segments exclusive.
    auto* button = new QPushButton(parent);
    button->setCheckable(true);
    button->setFont(shell::textFont(shell::TextStyle::caption, QFont::DemiBold));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}
} // namespace

// Members are initialised in the order the header declares them, and several take an earlier one
// as parent. m_permissionRow, m_controls and m_listPanel must therefore stay declared before the
// widgets placed in them.
RecoveryDeepScanCard::RecoveryDeepScanCard(AppModel& model, QWidget* parent)
    : shell::RoundedPanel(SystemColors::orange().withOpacity(0.055), SystemColors::orange().withOpacity(0.25), 14, parent)
    , m_model(model)
    , m_rows([](const Candidate& c) { return c.id; }, [](const Candidate& c) { return c.name; }, {})
    , m_symbol(new QLabel(this))
    , m_subtitle(RecoveryViews::captionLabel(
          QStringLiteral("Use this after a file was deleted from a FAT32 or exFAT USB drive or SD card. It can recover only entries whose space has not been overwritten."), this))
    , m_cancel(RecoveryViews::borderedButton(QStringLiteral("Cancel"), {}, this))
    , m_scan(RecoveryViews::prominentButton(QStringLiteral("magnifyingglass"), QString(), this))
    , m_status(new RecoveryStatusLine(true, this))
    , m_permissionRow(new QWidget(this))
    , m_permissionText(RecoveryViews::captionLabel(
          QStringLiteral("Deleted-file recovery needs permission to read the drive's raw directory records. Sorvane never writes to the source."),
          m_permissionRow))
    , m_permission(RecoveryViews::borderedButton(QString(), {}, m_permissionRow))
    , m_summary(RecoveryViews::captionLabel(QString(), this))
    , m_controls(new QWidget(this))
    , m_allFilter(segment(m_controls))
    , m_readyFilter(segment(m_controls))
    , m_selectReady(RecoveryViews::borderedButton(QStringLiteral("Select ready"), {}, m_controls))
    , m_recover(RecoveryViews::prominentButton(QStringLiteral("square.and.arrow.down"), QString(), m_controls))
    , m_empty(new RecoveryEmptyState(this))
    , m_listPanel(new shell::RoundedPanel(AppTheme::surface(), AppTheme::border(), 10, this))
    , m_list(new RecoveryCandidateList(DeletedRecoveryCandidateRow::height, m_listPanel))
{
    setMinimumHeight(460);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    QHBoxLayout* header = RecoveryViews::laneHeader(this, m_symbol, QStringLiteral("Recover deleted files"), m_subtitle);
    header->addWidget(m_cancel, 0, Qt::AlignTop);
    header->addWidget(m_scan, 0, Qt::AlignTop);
    column->addLayout(header);

    column->addWidget(m_status);
    auto* permission = new QHBoxLayout(m_permissionRow);
    permission->setContentsMargins(0, 0, 0, 0);
    permission->addWidget(m_permissionText, 1);
    permission->addWidget(m_permission, 0, Qt::AlignVCenter);
    column->addWidget(m_permissionRow);

    column->addWidget(m_summary);
    auto* controls = new QHBoxLayout(m_controls);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(0);
    auto* group = new QButtonGroup(m_controls);
    // Checking one segment unchecks the other, which is why setFilter only ever checks a button.
    group->setExclusive(true);
    group->addButton(m_allFilter);
    group->addButton(m_readyFilter);
    // Matches m_filter's initial value. setChecked doesn't emit clicked, so it never leads to
    // setFilter.
    m_allFilter->setChecked(true);
    auto* segments = new QWidget(m_controls);
    segments->setMaximumWidth(290);
    auto* segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    segmentRow->addWidget(m_allFilter);
    segmentRow->addWidget(m_readyFilter);
    controls->addWidget(segments);
    controls->addStretch(1);
    controls->addWidget(m_selectReady);
    controls->addSpacing(8);
    controls->addWidget(m_recover);
    column->addWidget(m_controls);

    column->addWidget(m_empty);
    QLabel* confidence = RecoveryViews::columnHeader(QStringLiteral("Confidence"), m_listPanel);
    // The header cells use the same width constants as the delegate's paint method; changing a
    // width in only one place would put headings and values out of line.
    confidence->setFixedWidth(RecoveryRowLayout::confidenceColumn);
    QLabel* size = RecoveryViews::columnHeader(QStringLiteral("Size"), m_listPanel);
    size->setFixedWidth(RecoveryRowLayout::deletedSizeColumn);
    size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_list->setModel(&m_rows);
    // The delegate reads m_rows directly by row number, so it must be given the same object the
    // list has as its model.
    m_list->setItemDelegate(new DeletedRecoveryCandidateRow(m_rows, m_list));
    // The check boxes are only painted, not real widgets, so the list asks this callback which
    // rows are ticked.
    m_list->exposeCheckedRows([this](int row) { return m_rows.isSelected(row); });
    RecoveryViews::layOutListPanel(
        m_listPanel, {RecoveryViews::columnHeader(QStringLiteral("Deleted entry"), m_listPanel), confidence, size}, m_list);
    column->addWidget(m_listPanel);
    column->addStretch(1);

    // The return value is dropped on purpose: progress and outcome reach the card through the
    // model signals connected below.
    connect(m_scan, &QPushButton::clicked, this, [this] { static_cast<void>(m_model.scanDeletedFiles()); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_model.cancelDeletedRecoveryScan(); });
    // The model decides which candidates to tick; the card's own ready rows are not passed along.
    connect(m_selectReady, &QPushButton::clicked, this, [this] { m_model.selectAllDeletedRecoveryCandidates(); });
    connect(m_recover, &QPushButton::clicked, this,
            [this] { static_cast<void>(m_model.exportSelectedDeletedRecoveryCandidates()); });
    connect(m_permission, &QPushButton::clicked, this, [this] {
        // The remedy is read at the click, not when the button was labelled. Any remedy but
        // helperApproval leads to the disk access page; with none, refresh hides the whole row.
        if (m_model.deletedRecoveryRemedy() == AppModel::RecoveryRemedy::helperApproval)
            m_model.openRecoveryHelperSettings();
        else
            m_model.openFullDiskAccessSettings();
    });
    connect(m_allFilter, &QPushButton::clicked, this, [this] { setFilter(DeletedRecoveryFilter::all); });
    connect(m_readyFilter, &QPushButton::clicked, this, [this] { setFilter(DeletedRecoveryFilter::recoverable); });
    connect(m_list, &RecoveryCandidateList::rowClicked, this, [this](int row) {
        // The row is a position in the filtered list, so the candidate is looked up in m_rows and
        // not in the model's full list. The tick itself changes only when the model reports its
        // new selection.
        if (row < m_rows.rowCount())
            m_model.toggleDeletedRecoveryCandidate(m_rows.candidate(row));
    });
    connect(&m_model, &AppModel::deletedRecoveryCandidatesChanged, this, &RecoveryDeepScanCard::refreshRows);
    // Ticking leaves the candidates as they are, so the rows and caches are kept and only the
    // selection and the dependent texts are renewed.
    connect(&m_model, &AppModel::selectedDeletedRecoveryCandidateIDsChanged, this, [this] {
        m_rows.setSelection(m_model.selectedDeletedRecoveryCandidateIDs());
        refresh();
    });
    // The loop needs one common pointer type, so a signal added here must have the same signature
    // as the others.
    for (auto change : {&AppModel::deletedRecoveryScanStateChanged, &AppModel::deletedRecoveryStatusTextChanged,
                        &AppModel::deletedRecoveryReportChanged})
        connect(&m_model, change, this, &RecoveryDeepScanCard::refresh);
    // Fills the card from whatever the model already holds, as no signal will announce results
    // that came before the card.
    refreshRows();
    // Called here because a virtual call from the base class constructor could not reach this
    // override.
    refreshColors();
}

QPushButton* RecoveryDeepScanCard::filterButton(DeletedRecoveryFilter filter) const
{
    return filter == DeletedRecoveryFilter::all ? m_allFilter : m_readyFilter;
}

void RecoveryDeepScanCard::setFilter(DeletedRecoveryFilter filter)
{
    m_filter = filter;
    // Changes nothing after a click, but keeps the segments right when setFilter is called from
    // code.
    filterButton(filter)->setChecked(true);
    showRows();
}

QList<Candidate> RecoveryDeepScanCard::recoverableCandidates() const
{
    // Tests the model's current list instead of reading m_readyRows, so the result doesn't depend
    // on refreshRows having run.
    QList<Candidate> ready;
    for (const Candidate& candidate : m_model.deletedRecoveryCandidates()) {
        if (isReady(candidate))
            ready << candidate;
    }
    return ready;
}

QList<Candidate> RecoveryDeepScanCard::displayedCandidates() const
{
    return m_filter == DeletedRecoveryFilter::recoverable ? recoverableCandidates() : m_model.deletedRecoveryCandidates();
}

QString RecoveryDeepScanCard::scanTitle() const
{
    return m_model.deletedRecoveryCandidates().isEmpty() ? QStringLiteral("Scan Deleted Files") : QStringLiteral("Scan Again");
}

qsizetype RecoveryDeepScanCard::selectedCount() const
{
    // Identifiers left in the selection without a listed candidate are not counted. A selection of
    // a, b and c against listed a, c and d gives 2. The filter plays no part, so ticked candidates
    // it hides still count.
    qsizetype count = 0;
    for (const QString& id : m_model.selectedDeletedRecoveryCandidateIDs())
        count += m_candidateIDs.contains(id) ? 1 : 0;
    return count;
}

QString RecoveryDeepScanCard::recoverTitle() const
{
    return QStringLiteral("Recover (") + RecoveryViews::localized(selectedCount()) + QStringLiteral(")");
}

QString RecoveryDeepScanCard::filterTitle(DeletedRecoveryFilter filter) const
{
    // Both counts cover the full list whichever filter is active: 12 candidates with 5 ready give
    // "All (12)" and "Ready to recover (5)". The second relies on refreshRows having filled
    // m_readyRows.
    if (filter == DeletedRecoveryFilter::all)
        return QStringLiteral("All (") + RecoveryViews::localized(m_model.deletedRecoveryCandidates().size()) + QStringLiteral(")");
    return QStringLiteral("Ready to recover (") + RecoveryViews::localized(m_readyRows.size()) + QStringLiteral(")");
}

std::optional<QString> RecoveryDeepScanCard::reportSummary() const
{
    const auto& report = m_model.deletedRecoveryReport();
    // No report means no summary, and refresh then hides both the summary line and the controls.
    if (!report)
        return std::nullopt;
    QString summary = RecoveryViews::localized(report->candidatesFound) + QStringLiteral(" candidates · ") +
                      RecoveryViews::localized(report->directoriesChecked) + QStringLiteral(" directories checked · ") +
                      report->durationText();
    if (report->reachedDirectoryReadLimit())
        summary += QStringLiteral(" · ") + m_model.t(QStringLiteral("deletedScanReadLimit"))
                                               .arg(RecoveryTexts::foldersNotFullyRead(report->directoriesLeftUnread, m_model.language()));
    return summary;
}

QString RecoveryDeepScanCard::emptyTitle() const
{
    // Scanning is tested first, so a report still held from an earlier scan can't label a running
    // one as finished.
    if (m_model.deletedRecoveryScanState().kind == RecoveryScanState::Case::scanning)
        return QStringLiteral("Checking deleted entries");
    if (!m_model.deletedRecoveryReport())
        return QStringLiteral("No deleted-file scan yet");
    return QStringLiteral("No recoverable deleted files found");
}

QString RecoveryDeepScanCard::emptySubtitle() const
{
    // Tests in the same order as emptyTitle, since the two texts are shown together and must
    // describe the same situation.
    if (m_model.deletedRecoveryScanState().kind == RecoveryScanState::Case::scanning)
        return QStringLiteral("Sorvane is reading the directory records only and never writes to the source.");
    const auto& report = m_model.deletedRecoveryReport();
    if (!report)
        return QStringLiteral("Scan for deleted directory entries on the selected FAT32 or exFAT drive.");
    // Folders left unread, not overwritten data, are then why nothing is listed.
    if (report->reachedDirectoryReadLimit())
        return RecoveryTexts::stoppedAtReadLimit(report->directoriesLeftUnread, m_model.language());
    return QStringLiteral("The scan checked ") + QString::number(report->directoriesChecked) +
           QStringLiteral(" directories. Deleted entries may already have been overwritten or removed by the file system.");
}

void RecoveryDeepScanCard::refreshRows()
{
    const QList<Candidate>& candidates = m_model.deletedRecoveryCandidates();
    // Both caches are rebuilt from scratch with every new list, because old identifiers and
    // positions mean nothing in it.
    m_candidateIDs.clear();
    m_candidateIDs.reserve(candidates.size());
    m_readyRows.clear();
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        m_candidateIDs.insert(candidates[i].id);
        if (isReady(candidates[i]))
            m_readyRows << int(i);
    }
    showRows();
}

void RecoveryDeepScanCard::showRows()
{
    // No value means no filtering, while an empty list of rows means nothing passes the filter.
    // The two must not be merged, or a filter without matches would show everything.
    m_rows.setCandidates(m_model.deletedRecoveryCandidates(),
                         m_filter == DeletedRecoveryFilter::recoverable ? std::optional(m_readyRows) : std::nullopt);
    m_rows.setSelection(m_model.selectedDeletedRecoveryCandidateIDs());
    m_list->fitHeight();
    // Comes last because refresh reads the new row count to choose between the list and the empty
    // state.
    refresh();
}

void RecoveryDeepScanCard::refresh()
{
    const RecoveryScanState& state = m_model.deletedRecoveryScanState();
    const bool scanning = state.kind == RecoveryScanState::Case::scanning;
    // Cancel and Scan take turns in the header, so a second scan can't be started from here while
    // one is running.
    m_cancel->setVisible(scanning);
    m_scan->setVisible(!scanning);
    m_scan->setText(scanTitle());

    const std::optional<QString>& status = m_model.deletedRecoveryStatusText();
    m_status->setVisible(status.has_value());
    if (status)
        m_status->show(state, *status);
    // Only a remedy that can help this failure is offered.
    const AppModel::RecoveryRemedy remedy = m_model.deletedRecoveryRemedy();
    // The row needs a status text, a failed state and a remedy; a failure that no permission would
    // cure shows its status alone.
    const bool permission = status.has_value() && state.isFailure() && remedy != AppModel::RecoveryRemedy::none;
    m_permissionRow->setVisible(permission);
    if (permission)
        // Both open an explanation: nothing on this system grants the access from here.
        m_permission->setText(remedy == AppModel::RecoveryRemedy::helperApproval ? QStringLiteral("How to Approve")
                                                                                : QStringLiteral("About Drive Access"));

    const std::optional<QString> summary = reportSummary();
    m_summary->setVisible(summary.has_value());
    m_summary->setText(summary.value_or(QString()));
    const bool hasCandidates = !m_model.deletedRecoveryCandidates().isEmpty();
    // Independent of the filter, so the segments stay visible when Ready matches nothing and the
    // user can still go back to All.
    m_controls->setVisible(summary.has_value() && hasCandidates);
    m_allFilter->setText(filterTitle(DeletedRecoveryFilter::all));
    m_readyFilter->setText(filterTitle(DeletedRecoveryFilter::recoverable));
    m_selectReady->setEnabled(!m_readyRows.isEmpty());
    // Counted once and used for both the title and the enabled state, so the button can't offer a
    // number that contradicts it.
    const qsizetype selected = selectedCount();
    m_recover->setText(QStringLiteral("Recover (") + RecoveryViews::localized(selected) + QStringLiteral(")"));
    // Disabled during an export as well, so the button can't start a second one on top of it.
    m_recover->setEnabled(selected > 0 && state.kind != RecoveryScanState::Case::exporting);

    // True when candidates exist but the filter hides them all, such as 8 candidates with none
    // ready under the Ready filter.
    const bool filteredOut = hasCandidates && m_rows.rowCount() == 0;
    // This condition and the next are exact opposites, so either the empty state or the list is
    // visible, never both.
    m_empty->setVisible(!hasCandidates || filteredOut);
    m_listPanel->setVisible(hasCandidates && !filteredOut);
    if (!hasCandidates)
        m_empty->show(scanning ? QStringLiteral("magnifyingglass") : QStringLiteral("trash.slash"), SystemColors::orange(),
                      emptyTitle(), emptySubtitle());
    else if (filteredOut)
        m_empty->show(QStringLiteral("checkmark.shield"), AppTheme::teal(), QStringLiteral("No recoverable candidates"),
                      QStringLiteral("Switch to All to review lower-confidence deleted entries."));
}

void RecoveryDeepScanCard::refreshColors()
{
    // Colours are resolved to fixed values for the current palette, so this has to run again
    // whenever the palette changes.
    RecoveryViews::setSymbol(m_symbol, QStringLiteral("externaldrive.badge.magnifyingglass"), SystemColors::orange(), 22);
    shell::setLabelColor(m_subtitle, SystemColors::secondary().resolved(palette()));
    shell::setLabelColor(m_permissionText, SystemColors::secondary().resolved(palette()));
    shell::setLabelColor(m_summary, SystemColors::secondary().resolved(palette()));
}

} // namespace sorvane
