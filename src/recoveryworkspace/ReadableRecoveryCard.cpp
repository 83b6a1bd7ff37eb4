/*
 * Presents the readable-file lane as a view of the model: the buttons and row clicks call the
 * model, and its change signals bring the result back. refreshRows takes over a new candidate list
 * and refreshSelection only the ticks; both end in refresh, which sets visibility, texts and
 * whether export is enabled. The text methods compute from the model on each call and store
 * nothing. m_candidateIDs mirrors the listed candidates, so that the selection can be counted
 * against what the list holds.
 */
#include "recoveryworkspace/ReadableRecoveryCard.h"

#include "core/AppLanguage.h"
#include "core/AppTheme.h"
#include "core/SystemColors.h"
#include "model/AppModel.h"
#include "recoveryworkspace/RecoveryCandidateList.h"
#include "recoveryworkspace/RecoveryEmptyState.h"
#include "recoveryworkspace/RecoveryStatusLine.h"
#include "recoveryworkspace/RecoveryViews.h"
#include "shell/ActivitySpinner.h"
#include "shell/ShellStyle.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace sorvane {

// Members are initialised in the order the class declares them, so m_listPanel already exists when
// m_list takes it as its parent. Moving those declarations would break this.
ReadableRecoveryCard::ReadableRecoveryCard(AppModel& model, ExternalRecoveryVolume volume, QWidget* parent)
    : shell::RoundedPanel(AppTheme::surface(), AppTheme::border(), 14, parent)
    , m_model(model)
    , m_volume(std::move(volume))
    , m_rows([](const RecoveryCandidate& c) { return c.id(); }, [](const RecoveryCandidate& c) { return c.name(); },
             &RecoveryCandidateRow::tooltip)
    , m_symbol(new QLabel(this))
    , m_subtitle(RecoveryViews::captionLabel(
          QStringLiteral("Use this when files are still visible on the drive. Sorvane copies them to another location before the drive gets worse."), this))
    , m_spinner(new shell::ActivitySpinner(shell::ActivitySpinner::Size::small, this))
    , m_cancel(RecoveryViews::borderedButton(QStringLiteral("Cancel"), {}, this))
    , m_scan(RecoveryViews::prominentButton(QStringLiteral("magnifyingglass"), QString(), this))
    , m_status(new RecoveryStatusLine(false, this))
    , m_listSubtitle(RecoveryViews::captionLabel(QString(), this))
    , m_selectAll(RecoveryViews::borderedButton(QStringLiteral("Select All"), {}, this))
    , m_export(RecoveryViews::prominentButton(QStringLiteral("square.and.arrow.down"), QString(), this))
    , m_empty(new RecoveryEmptyState(this))
    , m_listPanel(new shell::RoundedPanel(AppTheme::surface(), AppTheme::border(), 10, this))
    , m_list(new RecoveryCandidateList(RecoveryCandidateRow::height, m_listPanel))
{
    setMinimumHeight(460);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    QHBoxLayout* header = RecoveryViews::laneHeader(this, m_symbol, QStringLiteral("Copy readable files"), m_subtitle);
    header->addWidget(m_spinner, 0, Qt::AlignTop);
    header->addWidget(m_cancel, 0, Qt::AlignTop);
    header->addWidget(m_scan, 0, Qt::AlignTop);
    column->addLayout(header);
    column->addWidget(m_status);

    auto* listHeading = new QHBoxLayout;
    auto* headingTexts = new QVBoxLayout;
    headingTexts->setSpacing(2);
    QLabel* heading = shell::plainLabel(QStringLiteral("Files ready to copy"), this);
    heading->setFont(shell::textFont(shell::TextStyle::body, QFont::DemiBold));
    headingTexts->addWidget(heading);
    headingTexts->addWidget(m_listSubtitle);
    listHeading->addLayout(headingTexts, 1);
    listHeading->addWidget(m_selectAll, 0, Qt::AlignVCenter);
    listHeading->addWidget(m_export, 0, Qt::AlignVCenter);
    column->addLayout(listHeading);

    column->addWidget(m_empty);
    QLabel* size = RecoveryViews::columnHeader(QStringLiteral("Size"), m_listPanel);
    size->setFixedWidth(RecoveryRowLayout::readableSizeColumn);
    size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_list->setModel(&m_rows);
    m_list->setItemDelegate(new RecoveryCandidateRow(m_rows, m_list));
    // The model has to be set first, because exposing the rows connects to the dataChanged signal
    // of whatever model the list has at that moment.
    m_list->exposeCheckedRows([this](int row) { return m_rows.isSelected(row); });
    RecoveryViews::layOutListPanel(m_listPanel, {RecoveryViews::columnHeader(QStringLiteral("File"), m_listPanel), size}, m_list);
    column->addWidget(m_listPanel);
    column->addStretch(1);

    connect(m_scan, &QPushButton::clicked, this, [this] { static_cast<void>(m_model.scanSelectedRecoveryVolume()); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_model.cancelRecoveryScan(); });
    connect(m_selectAll, &QPushButton::clicked, this, [this] { m_model.selectAllRecoveryCandidates(); });
    connect(m_export, &QPushButton::clicked, this, [this] { static_cast<void>(m_model.exportSelectedRecoveryCandidates()); });
    connect(m_list, &RecoveryCandidateList::rowClicked, this, [this](int row) {
        // The row number comes from the view, and candidate() indexes the list directly, so a row
        // past the end is ignored here. The click changes nothing in the card itself; the new tick
        // arrives through the model's selection signal.
        if (row < m_rows.rowCount())
            m_model.toggleRecoveryCandidate(m_rows.candidate(row));
    });
    connect(&m_model, &AppModel::recoveryCandidatesChanged, this, &ReadableRecoveryCard::refreshRows);
    connect(&m_model, &AppModel::selectedRecoveryCandidateIDsChanged, this, &ReadableRecoveryCard::refreshSelection);
    // The deleted-file candidates belong to the other lane, but emptySubtitle counts them, so a
    // change there has to refresh this card as well.
    for (auto change : {&AppModel::recoveryScanStateChanged, &AppModel::recoveryStatusTextChanged,
                        &AppModel::recoveryReportChanged, &AppModel::deletedRecoveryCandidatesChanged})
        connect(&m_model, change, this, &ReadableRecoveryCard::refresh);
    // Ends in refresh, so this one call fills the list, the selection, the texts and the button
    // states.
    refreshRows();
    // Called explicitly because a base-class constructor cannot reach this override.
    refreshColors();
}

// Exporting counts as busy as well as scanning, so the spinner and Cancel also stand in for the
// scan button during an export.
bool ReadableRecoveryCard::isBusy() const
{
    const auto kind = m_model.recoveryScanState().kind;
    return kind == RecoveryScanState::Case::scanning || kind == RecoveryScanState::Case::exporting;
}

QString ReadableRecoveryCard::scanTitle() const
{
    return m_model.recoveryReport() ? QStringLiteral("Scan again") : QStringLiteral("Scan readable files");
}

// Counts only selected IDs that are in the current list: with a, b and c selected and b, c and d
// listed, the result is 2. The export title and the export button's enabled state both depend on
// it.
qsizetype ReadableRecoveryCard::selectedCount() const
{
    qsizetype count = 0;
    for (const QString& id : m_model.selectedRecoveryCandidateIDs())
        count += m_candidateIDs.contains(id) ? 1 : 0;
    return count;
}

QString ReadableRecoveryCard::exportTitle() const
{
    return QStringLiteral("Export Selected (") + RecoveryViews::localized(selectedCount()) + QStringLiteral(")");
}

// Gives nothing until a report exists; refresh then shows a fixed sentence in its place.
std::optional<QString> ReadableRecoveryCard::reportSummary() const
{
    const std::optional<RecoveryScanReport>& report = m_model.recoveryReport();
    if (!report)
        return std::nullopt;
    return RecoveryViews::localized(report->candidatesFound) + QStringLiteral(" found · ") +
           RecoveryViews::localized(report->filesVisited) + QStringLiteral(" items checked · ") + report->durationText();
}

QString ReadableRecoveryCard::emptyTitle() const
{
    // The scanning state is tested before the report, so a repeated scan shows as running even if
    // a report is present. emptySubtitle keeps the same order, which keeps title and subtitle in
    // step.
    if (m_model.recoveryScanState().kind == RecoveryScanState::Case::scanning)
        return QStringLiteral("Scanning locally");
    if (!m_model.recoveryReport())
        return QStringLiteral("No readable-file scan yet");
    return QStringLiteral("No visible files to copy");
}

QString ReadableRecoveryCard::emptySubtitle() const
{
    if (m_model.recoveryScanState().kind == RecoveryScanState::Case::scanning)
        return QStringLiteral("Sorvane is indexing only readable files and does not modify the source.");
    const std::optional<RecoveryScanReport>& report = m_model.recoveryReport();
    if (!report)
        return QStringLiteral("Scan this drive to copy files that are still visible. Deleted-file recovery is a separate scan below.");
    // A deleted file counts as ready only with both flags set. Of three candidates, one with both
    // flags, one with only the first and one with neither, ready ends at 1.
    qsizetype ready = 0;
    for (const auto& candidate : m_model.deletedRecoveryCandidates())
        ready += candidate.isContiguousAndFree && candidate.contentIsValidated ? 1 : 0;
    // With nothing ready in the other lane the text says how many items were checked; otherwise it
    // points the user to the deleted files that can be recovered.
    if (ready == 0)
        return countedText(report->filesVisited, QStringLiteral("The scan completed after checking %n item."),
                           QStringLiteral("The scan completed after checking %n items."))
               + QStringLiteral(" This mounted-file scan does not inspect deleted disk blocks.");
    return QStringLiteral("No current files are visible on this drive. ")
           + countedText(ready, QStringLiteral("%n deleted file is ready to recover on the right."),
                         QStringLiteral("%n deleted files are ready to recover on the right."));
}

void ReadableRecoveryCard::refreshRows()
{
    // The ID set is rebuilt before refresh runs, because the export title and button count the
    // selection against it. Left stale, it would count files no longer listed and miss new ones.
    m_candidateIDs.clear();
    for (const RecoveryCandidate& candidate : m_model.recoveryCandidates())
        m_candidateIDs.insert(candidate.id());
    m_rows.setCandidates(m_model.recoveryCandidates());
    m_rows.setSelection(m_model.selectedRecoveryCandidateIDs());
    // The height depends on the number of rows alone, so it is fitted here and not when just the
    // ticks change.
    m_list->fitHeight();
    refresh();
}

void ReadableRecoveryCard::refreshSelection()
{
    // Replacing the selection makes the row model report all its rows as changed, which redraws
    // the ticks without resetting the list.
    m_rows.setSelection(m_model.selectedRecoveryCandidateIDs());
    refresh();
}

void ReadableRecoveryCard::refresh()
{
    const bool busy = isBusy();
    m_spinner->setVisible(busy);
    m_cancel->setVisible(busy);
    // Scan and Cancel take turns in the header: exactly one of them is set visible at a time.
    m_scan->setVisible(!busy);
    m_scan->setText(scanTitle());

    const std::optional<QString>& status = m_model.recoveryStatusText();
    m_status->setVisible(status.has_value());
    // The optional is read only when it holds a text; without one the line is hidden and keeps its
    // earlier content.
    if (status)
        m_status->show(m_model.recoveryScanState(), *status);

    m_listSubtitle->setText(reportSummary().value_or(QStringLiteral("This scan does not search for deleted files.")));
    // This one flag drives both sides, so the list panel with its buttons and the empty state are
    // never set visible together.
    const bool hasCandidates = !m_model.recoveryCandidates().isEmpty();
    m_selectAll->setVisible(hasCandidates);
    m_export->setVisible(hasCandidates);
    m_export->setText(exportTitle());
    // Needs at least one ticked file in the list and no export under way. A running scan does not
    // block it: two ticked files leave the button enabled while scanning and disabled while
    // exporting.
    m_export->setEnabled(selectedCount() > 0 &&
                         m_model.recoveryScanState().kind != RecoveryScanState::Case::exporting);

    m_empty->setVisible(!hasCandidates);
    m_listPanel->setVisible(hasCandidates);
    // The empty texts are worked out only when they will be seen, which spares the walk over the
    // deleted candidates while files are listed.
    if (!hasCandidates) {
        const bool scanning = m_model.recoveryScanState().kind == RecoveryScanState::Case::scanning;
        m_empty->show(scanning ? QStringLiteral("magnifyingglass") : QStringLiteral("tray"), SystemColors::secondary(),
                      emptyTitle(), emptySubtitle());
    }
}

// The label colours are resolved against the palette of the moment, so this has to run again after
// a palette change.
void ReadableRecoveryCard::refreshColors()
{
    RecoveryViews::setSymbol(m_symbol, QStringLiteral("doc.on.doc"), AppTheme::blue(), 22);
    shell::setLabelColor(m_subtitle, SystemColors::secondary().resolved(palette()));
    shell::setLabelColor(m_listSubtitle, SystemColors::secondary().resolved(palette()));
}

} // namespace sorvane
