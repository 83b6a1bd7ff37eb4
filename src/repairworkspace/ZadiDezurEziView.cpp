/*
 * Lays out the file repair screen and keeps its header in step with the model. The constructor
 * creates the queue and workspace panels once, while the header is deleted and rebuilt as the
 * state changes. Four model signals lead to rebuildHeader, which packs what the header depends on
 * into one string and compares it with the string of the last build. Depending on the difference
 * it does nothing, relabels the batch button or replaces the header, and it then refreshes the
 * panels whose share of the state changed. refreshColors empties the stored string so that the
 * next comparison cannot match.
 */
#include "repairworkspace/ZadiDezurEziView.h"

#include "core/AppLanguage.h"
#include "core/AppTheme.h"
#include "model/AppModel.h"
#include "repairworkspace/RepairQueuePanel.h"
#include "repairworkspace/RepairViewParts.h"
#include "repairworkspace/RepairWorkspacePanel.h"
#include "shell/SideBySideLayout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace sorvane {

namespace {
// The narrowest the selected file's column is shown beside the queue.
constexpr int detailWidth = 440;
} // namespace

ZadiDezurEziView::ZadiDezurEziView(AppModel& model, QWidget* parent) : ThemedWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("fileRepairScreen"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(28, 28, 28, 28);
    page->setSpacing(16);
    m_headerRow = new QHBoxLayout;
    m_headerRow->setContentsMargins(0, 0, 0, 0);
    page->addLayout(m_headerRow);

    // The queue beside the selected file's column, or above it on a narrow window.
    auto* columns = new shell::SideBySideLayout(detailWidth, nullptr, shell::SideBySideLayout::Height::fill);
    columns->setSpacing(18);
    m_queue = new RepairQueuePanel(m_model, this);
    columns->addColumn(m_queue, 330);
    m_workspace = new RepairWorkspacePanel(m_model, this);
    columns->addColumn(m_workspace);
    // The stretch of 1 gives the columns all the height that the header row leaves over.
    page->addLayout(columns, 1);

    // The header and the drop card follow the busy flags, the ready count and the language.
    for (auto change : {&AppModel::repairJobsChanged, &AppModel::isDiagnosingRepairChanged,
                        &AppModel::repairInProgressChanged, &AppModel::languageChanged})
        connect(&m_model, change, this, &ZadiDezurEziView::rebuildHeader);
    // Must come last: the first run adds to m_headerRow and, with m_headerState still empty, calls
    // refresh on both m_queue and m_workspace.
    rebuildHeader();
}

void ZadiDezurEziView::rebuildHeader()
{
    const int ready = m_model.readyRepairJobCount();
    // The fields are language, ready count, diagnosing flag, in-progress flag and window colour,
    // for example "<language>|3|0|1|#ffffff". The code below reads them back by position, so a new
    // field belongs at the end or the indexes must move with it.
    const QString state = QStringList {m_model.language(), QString::number(ready),
                                       QString::number(m_model.isDiagnosingRepair()),
                                       QString::number(m_model.repairInProgress()), palette().color(QPalette::Window).name()}
                              .join(QLatin1Char('|'));
    // A signal that leaves all five fields as they were ends here, which keeps the existing
    // buttons alive.
    if (state == m_headerState)
        return;
    auto field = [](const QString& from, int index) { return from.section(QLatin1Char('|'), index, index); };
    // An empty stored string yields empty fields, and a colour name is not empty, so the first
    // build and a build after refreshColors both count as a changed look.
    const bool languageOrLookChanged = field(m_headerState, 0) != field(state, 0) || field(m_headerState, 4) != field(state, 4);
    // The drop card shows the language and the busy flags, not the ready count.
    const bool dropCardChanged = languageOrLookChanged || field(m_headerState, 2) != field(state, 2)
        || field(m_headerState, 3) != field(state, 3);
    // A new ready count alone only relabels the batch button, or leaves it absent.
    const int previousReady = m_headerState.isEmpty() ? -1 : field(m_headerState, 1).toInt();
    // Going from 2 to 5 ready jobs leaves both comparisons true, so only the label changes. From 0
    // to 1 both are false and there is no button to relabel. From 1 to 2 they differ, and the
    // header is rebuilt to gain the button.
    if (!dropCardChanged && previousReady >= 0 && (previousReady >= 2) == (ready >= 2)) {
        m_headerState = state;
        if (m_exportAll)
            m_exportAll->setText(QStringLiteral("Export All Ready (%1)").arg(ready));
        return;
    }
    // Stored before the panels are refreshed, so a nested call with the same state stops at the
    // comparison above.
    m_headerState = state;
    const QString language = m_model.language();
    // The buttons are children of the old header and go with it, so m_addFiles and m_exportAll
    // must both be set again below. On the first run the pointer is null and the delete does
    // nothing.
    delete m_header;
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(6);
    titles->addWidget(RepairViewParts::text(pickText(language, QStringLiteral("File Repair"), QStringLiteral("文件修复")),
                                            shell::systemFont(30, QFont::DemiBold), shell::primaryTextColor(this), header));
    QLabel* line = RepairViewParts::text(
        pickText(language, QStringLiteral("Diagnose files locally. Keep originals untouched."), QStringLiteral("本机诊断文件，保留原件。")),
        shell::textFont(shell::TextStyle::body), shell::secondaryTextColor(this), header, true);
    line->setMaximumWidth(860);
    titles->addWidget(line);
    QLabel* note = RepairViewParts::text(
        pickText(language, QStringLiteral("Full recovery is not guaranteed. Partial results are clearly labeled."),
                 QStringLiteral("不保证完整修复；只能读取部分内容时，会明确标注。")),
        shell::textFont(shell::TextStyle::caption), shell::secondaryTextColor(this), header, true);
    note->setMaximumWidth(860);
    titles->addWidget(note);
    row->addLayout(titles, 1);
    row->addStretch(0);

    // Both flags are part of the state string, so a change in either one rebuilds the header and
    // sets the buttons' enabled state afresh.
    const bool busy = m_model.isDiagnosingRepair() || m_model.repairInProgress();
    m_addFiles = RepairViewParts::prominentButton(QStringLiteral("plus"),
                                                  pickText(language, QStringLiteral("Add Files"), QStringLiteral("添加文件")),
                                                  header);
    m_addFiles->setObjectName(QStringLiteral("addFilesButton"));
    m_addFiles->setEnabled(!busy);
    connect(m_addFiles, &QPushButton::clicked, this, [this] { m_model.chooseRepairFile(); });
    row->addWidget(m_addFiles, 0, Qt::AlignTop);
    // The former button was deleted with its header. Null is what exportAllButton() returns and
    // what the relabelling branch tests for while fewer than two jobs are ready.
    m_exportAll = nullptr;
    if (ready >= 2) {
        m_exportAll = RepairViewParts::borderedButton(QStringLiteral("square.and.arrow.down.on.square"),
                                                      QStringLiteral("Export All Ready (%1)").arg(ready), header);
        m_exportAll->setObjectName(QStringLiteral("exportAllButton"));
        m_exportAll->setFont(shell::textFont(shell::TextStyle::body, QFont::DemiBold));
        m_exportAll->setMinimumHeight(34);
        m_exportAll->setEnabled(!busy);
        QPointer<AppModel> guard(&m_model);
        // The batch runs on from the event loop; the click returns at once.
        connect(m_exportAll, &QPushButton::clicked, this, [guard] {
            // A rebuild deletes this button, so the queued call keeps the model's work out of the
            // button's own clicked signal. The guard is tested again on delivery because the model
            // may be gone by then.
            QMetaObject::invokeMethod(guard, [guard] { if (guard) guard->exportAllRepairableCopies(); }, Qt::QueuedConnection);
        });
        row->addWidget(m_exportAll, 0, Qt::AlignTop);
    }
    m_header = header;
    m_headerRow->addWidget(header);
    // A changed ready count alone reaches this point with both flags false and leaves the panels
    // as they are. A busy flag refreshes only the queue; a new language or look refreshes both.
    if (dropCardChanged)
        m_queue->refresh();
    if (languageOrLookChanged)
        m_workspace->refresh(true);
}

void ZadiDezurEziView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), AppTheme::background().resolved(palette()));
}

void ZadiDezurEziView::refreshColors()
{
    // Labels take their colours when they are made: an appearance change remakes them.
    m_headerState.clear();
    rebuildHeader();
}

} // namespace sorvane
