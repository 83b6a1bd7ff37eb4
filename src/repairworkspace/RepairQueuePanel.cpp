/*
 * Builds the queue column and turns mouse and keyboard input into calls on the AppModel. The
 * constructor sets up the parts that live as long as the panel, the list with its model and
 * delegate, and leaves the language-dependent parts to refresh(), which can run again at any time.
 * Both AppModel signals lead to syncQueue(), which brings the list model up to date first, then
 * the count chip, then the choice between empty card and list. A click takes the other direction:
 * eventFilter() passes it to clickRow(), which asks the AppModel to remove or select a job and
 * changes no widget itself.
 */
#include "repairworkspace/RepairQueuePanel.h"

#include "core/AppLanguage.h"
#include "core/AppTheme.h"
#include "model/AppModel.h"
#include "repairworkspace/FileDropCard.h"
#include "repairworkspace/RepairQueueRow.h"
#include "repairworkspace/RepairViewParts.h"
#include "shell/KeyboardList.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QVBoxLayout>

namespace sorvane {

namespace {
constexpr int maximumListHeight = 520;
} // namespace

RepairQueuePanel::RepairQueuePanel(AppModel& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(14);

    m_listModel = new RepairQueueListModel(m_model, this);
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("repairQueueList"));
    m_list->setModel(m_listModel);
    m_list->setItemDelegate(new RepairQueueRowDelegate(m_model, m_list));
    // Holds only because the delegate's size hint gives the same height for every row; a row of
    // varying height would be misplaced.
    m_list->setUniformItemSizes(true);
    // The view keeps no selection of its own. The highlight is painted from SelectedRole, so the
    // AppModel's selected job is the single source.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_list->viewport()->installEventFilter(this);
    // The list takes what height the screen has left, up to its rows, and
    // scrolls the rest; the stretch below keeps a short list at the top.
    m_list->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_column->addWidget(m_list, 1);
    m_column->addStretch(0);
    // The first callback finds the row of the selected job, or -1 when no queued job has that ID;
    // the second selects the job of the row reached. Row numbers agree on both sides because the
    // list model copies the jobs in queue order.
    shell::followKeyboard(m_list, {[this] {
                                       const QList<FileRepairJob>& jobs = m_model.repairJobs();
                                       for (int row = 0; row < jobs.size(); ++row) {
                                           if (jobs[row].id == m_model.selectedRepairJobID())
                                               return row;
                                       }
                                       return -1;
                                   },
                                   [this](int row) { m_model.selectRepairJob(m_listModel->job(row)); }, {}});

    connect(&m_model, &AppModel::repairJobsChanged, this, &RepairQueuePanel::syncQueue);
    // A new selection also needs a sync, since the list model holds its own copy of the selected
    // ID.
    connect(&m_model, &AppModel::selectedRepairJobIDChanged, this, &RepairQueuePanel::syncQueue);
    // Must come after the list and its model exist, because refresh() ends in syncQueue(), which
    // uses both.
    refresh();
}

QString RepairQueuePanel::countText() const
{
    return m_count ? m_count->text() : QString();
}

void RepairQueuePanel::refresh()
{
    const QString language = m_model.language();
    // On the first call both pointers are null and the deletes do nothing. Later, deleting the
    // widgets also takes them out of the column, so positions 0 and 1 are free again for their
    // successors.
    delete m_dropCard;
    delete m_heading;
    m_dropCard = new FileDropCard(m_model, this);
    m_column->insertWidget(0, m_dropCard);

    auto* heading = new QWidget(this);
    auto* row = new QHBoxLayout(heading);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(RepairViewParts::text(pickText(language, QStringLiteral("Repair Queue"), QStringLiteral("修复队列")),
                                         shell::textFont(shell::TextStyle::headline), shell::primaryTextColor(this),
                                         heading));
    row->addStretch(1);
    // The chip is a child of the heading, so the old one went with the old heading. m_count is a
    // plain pointer and has to be set again before syncQueue() reads it.
    m_count = RepairViewParts::Pill::chip(QString::number(m_model.repairJobs().size()), heading);
    row->addWidget(m_count);
    m_heading = heading;
    m_column->insertWidget(1, heading);

    // Dropping the card makes syncQueue() build it anew in the current language if the queue is
    // empty.
    delete m_empty;
    m_empty = nullptr;
    syncQueue();
}

void RepairQueuePanel::syncQueue()
{
    m_listModel->sync();
    const qsizetype count = m_model.repairJobs().size();
    // Selection changes and progress updates also end up here, so the chip is swapped only when
    // the number differs.
    if (m_count && m_count->text() != QString::number(count)) {
        // The chip is small: a new one is cheaper to reason about than a resized one.
        auto* chip = RepairViewParts::Pill::chip(QString::number(count), m_count->parentWidget());
        m_count->parentWidget()->layout()->replaceWidget(m_count, chip);
        delete m_count;
        m_count = chip;
    }
    if (count == 0) {
        m_list->hide();
        // The card stays while the queue remains empty; repeated syncs don't rebuild it.
        if (!m_empty) {
            const QString language = m_model.language();
            auto* empty = new RepairViewParts::Card(this);
            empty->setColors(AppTheme::surface(), 1, std::nullopt);
            // The 32 are the two vertical margins of 16, which leaves 160 for the content.
            empty->setMinimumHeight(160 + 32);
            auto* stack = new QVBoxLayout(empty);
            stack->setContentsMargins(16, 16, 16, 16);
            stack->setSpacing(8);
            stack->addStretch(1);
            stack->addWidget(RepairViewParts::symbol(QStringLiteral("tray"), 20, shell::secondaryTextColor(this), 20, empty),
                             0, Qt::AlignLeft);
            stack->addWidget(RepairViewParts::text(pickText(language, QStringLiteral("No files yet"), QStringLiteral("尚未添加文件")),
                                                   shell::textFont(shell::TextStyle::body, QFont::DemiBold),
                                                   shell::primaryTextColor(this), empty));
            stack->addWidget(RepairViewParts::text(pickText(language, QStringLiteral("Drop several files here or use Add Files."),
                                                            QStringLiteral("拖入文件，或点击添加文件。")),
                                                   shell::textFont(shell::TextStyle::caption),
                                                   shell::secondaryTextColor(this), empty, true));
            stack->addStretch(1);
            m_empty = empty;
            // Taking the list's own position puts the card directly above the hidden list and
            // below the heading.
            m_column->insertWidget(m_column->indexOf(m_list), m_empty);
        }
        return;
    }
    delete m_empty;
    m_empty = nullptr;
    // Has to match the delegate's size hint, gap included, or the limits below would cut through a
    // row.
    const int rowHeight = RepairQueueRow::rowHeight + RepairQueueRow::rowGap;
    // Three rows at least: on a short window the page scrolls instead.
    m_list->setMinimumHeight(int(std::min<qsizetype>(count, 3)) * rowHeight);
    // With two jobs the minimum and the maximum are both two rows, so the list can't stretch; a
    // long queue stops at the cap and scrolls inside.
    m_list->setMaximumHeight(std::min(int(count) * rowHeight, maximumListHeight));
    m_list->show();
}

void RepairQueuePanel::clickRow(const QPoint& viewportPoint)
{
    const QModelIndex index = m_list->indexAt(viewportPoint);
    if (!index.isValid())
        return;
    // A copy, because the calls below can trigger a sync that replaces the list this job came
    // from.
    const FileRepairJob job = m_listModel->job(index.row());
    const QRect rect = m_list->visualRect(index);
    // The item's rectangle includes the gap under the row, so it is trimmed to the row height
    // first. That gives the same button rectangle as in the delegate's paint(), and a click in the
    // gap does nothing.
    if (RepairQueueRow::removeButtonRect(QRect(rect.topLeft(), QSize(rect.width(), RepairQueueRow::rowHeight)))
            .contains(viewportPoint))
        m_model.removeRepairJob(job);
    else if (viewportPoint.y() - rect.top() < RepairQueueRow::rowHeight)
        m_model.selectRepairJob(job);
}

bool RepairQueuePanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            clickRow(mouse->position().toPoint());
            // Consuming the release keeps the view from handling the same click too; other buttons
            // and events go on as usual.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace sorvane
