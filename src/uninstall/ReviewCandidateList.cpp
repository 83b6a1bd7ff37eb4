/*
 * Shows removal candidates in a list that paints all closed rows with one hidden RemovalReviewRow
 * and gives each open row a live widget, held as a persistent editor. The model keeps marks and
 * open states by candidate id. A tick travels from the delegate or the keyboard out through
 * checkRequested, and the mark changes only when setSelectedIDs() is called in answer. Opening and
 * closing is settled inside: the delegate asks, and the view updates the model, opens or closes
 * the editor, lays out at once and scrolls.
 */
#include "uninstall/ReviewCandidateList.h"

#include "core/DezazerUredode.h"
#include "shell/CheckableListAccessible.h"
#include "shell/KeyboardList.h"
#include "shell/PaintOnlyHolder.h"
#include "removalworkspace/ElidedLabel.h"
#include "uninstall/RemovalReviewRow.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QToolButton>

namespace sorvane {

ReviewCandidateModel::ReviewCandidateModel(QObject* parent) : QAbstractListModel(parent) {}

void ReviewCandidateModel::setCandidates(QList<CleanupCandidate> candidates,
                                         std::function<bool(const CleanupCandidate&)> canSelect)
{
    // Everything data() reads, the name parts included, must be in place before endResetModel(),
    // because views ask for rows as soon as it signals.
    beginResetModel();
    m_candidates = std::move(candidates);
    m_canSelect = std::move(canSelect);
    // Open states end with the old list. The selected ids stay and apply to any new candidate with
    // the same id.
    m_expanded.clear();
    QStringList names;
    names.reserve(m_candidates.size());
    for (const CleanupCandidate& candidate : std::as_const(m_candidates))
        names.append(RemovalReviewRow::fileName(candidate));
    // One part per candidate in the same order, since data() looks them up by row.
    m_nameParts = ElidedLabel::tellingParts(names);
    endResetModel();
}

void ReviewCandidateModel::setSelectedIDs(const QSet<QString>& ids)
{
    if (ids == m_selected)
        return;
    // The ids in just one of the two sets: from {a, b} to {b, c} this gives {c, a}, and b is not
    // redrawn.
    const QSet<QString> changed = (ids - m_selected) + (m_selected - ids);
    m_selected = ids;
    // Only the rows whose mark changed are drawn again; their height stays, so
    // the list is not laid out again (a change of data would do that).
    QList<int> rows;
    for (int row = 0; row < m_candidates.size(); ++row) {
        if (changed.contains(m_candidates[row].id))
            rows.append(row);
    }
    emit marksChanged(rows);
}

void ReviewCandidateModel::setLanguage(const QString& language)
{
    if (language == m_language)
        return;
    // The signal names no roles, which the view takes as a change of everything, so it refreshes
    // open rows and lays the list out again.
    m_language = language;
    if (!m_candidates.isEmpty())
        emit dataChanged(index(0), index(int(m_candidates.size()) - 1));
}

void ReviewCandidateModel::setExpanded(int row, bool expanded)
{
    if (row < 0 || row >= m_candidates.size())
        return;
    // Kept by id, so the state belongs to the candidate and not to its row number.
    const QString& id = m_candidates[row].id;
    if (expanded)
        m_expanded.insert(id);
    else
        m_expanded.remove(id);
    emit dataChanged(index(row), index(row), {ExpandedRole});
}

void ReviewCandidateModel::verdictsChanged()
{
    // The answers of m_canSelect are not stored, so views have to be told to ask again. Naming the
    // role makes the view lay out anew.
    if (!m_candidates.isEmpty())
        emit dataChanged(index(0), index(int(m_candidates.size()) - 1), {CanSelectRole});
}

int ReviewCandidateModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: rows have no children, so a valid parent has none to count.
    return parent.isValid() ? 0 : int(m_candidates.size());
}

QVariant ReviewCandidateModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_candidates.size())
        return {};
    const CleanupCandidate& candidate = m_candidates[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return candidate.path;
    case SelectedRole: return m_selected.contains(candidate.id);
    // Without a function to ask, every candidate counts as locked.
    case CanSelectRole: return m_canSelect ? m_canSelect(candidate) : false;
    case ExpandedRole: return m_expanded.contains(candidate.id);
    // The pair travels as a QPoint, the form setFileNameKept() takes.
    case NamePartRole: return QPoint(m_nameParts[index.row()].first, m_nameParts[index.row()].second);
    default: return {};
    }
}

// ---- Delegate ----

ReviewRowDelegate::ReviewRowDelegate(QListView* view) : QStyledItemDelegate(view), m_view(view)
{
    // One row, never shown, that draws every closed row in turn; held apart
    // so that a reader meets neither it nor its changes from row to row.
    m_holder = shell::makePaintOnlyHolder();
    m_renderer = new RemovalReviewRow(CleanupCandidate {}, false, false, QString(), {}, m_holder);
    m_renderer->setAttribute(Qt::WA_NoSystemBackground);
}

// The renderer is a child of the holder and goes with it.
ReviewRowDelegate::~ReviewRowDelegate() { delete m_holder; }

void ReviewRowDelegate::forgetHeights()
{
    m_heights.clear();
    // No real width equals -1, since sizeHint() uses at least 200, so the next call starts the
    // cache afresh.
    m_heightWidth = -1;
}

RemovalReviewRow* ReviewRowDelegate::configuredRenderer(const QModelIndex& index, int width) const
{
    // The cast is unchecked: the view must be given a ReviewCandidateModel directly, without a
    // proxy model between them.
    auto* model = static_cast<const ReviewCandidateModel*>(index.model());
    const CleanupCandidate& candidate = model->candidates()[index.row()];
    // All callers share the one renderer, so the result holds only until the next call. Use it
    // before asking for another row.
    m_renderer->setPalette(m_view->palette());
    m_renderer->setValues(candidate, index.data(ReviewCandidateModel::SelectedRole).toBool(),
                          index.data(ReviewCandidateModel::CanSelectRole).toBool(), model->language());
    m_renderer->setExpanded(index.data(ReviewCandidateModel::ExpandedRole).toBool());
    m_renderer->setFileNameKept(index.data(ReviewCandidateModel::NamePartRole).toPoint());
    // The height is asked for after all values are set, because the wrapped texts decide it.
    m_renderer->resize(width, m_renderer->layout()->totalHeightForWidth(width));
    // A hidden widget is not laid out by itself. Without this, painting and childAt() would work
    // with the children's places from an earlier row.
    m_renderer->layout()->activate();
    return m_renderer;
}

void ReviewRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (index.data(ReviewCandidateModel::ExpandedRole).toBool())
        return; // the open row's own widget draws it
    RemovalReviewRow* row = configuredRenderer(index, option.rect.width());
    // Drawn off screen first: rendering a widget straight into the painter of
    // another widget's paint event leaves nothing behind.
    const qreal ratio = m_view->devicePixelRatioF();
    // The pixmap is sized in device pixels: a row of 600 by 80 at ratio 2 needs 1200 by 160, and
    // the ratio set next makes it draw at 600 by 80 again.
    QPixmap image(row->size() * ratio);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    // The flags leave out the window background, so the transparent fill shows the list behind the
    // row.
    row->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    painter->drawPixmap(option.rect.topLeft(), image);
    // Drawn after the image, so the row does not cover the focus frame.
    shell::paintKeyboardFocus(painter, option, option.rect.adjusted(2, 1, -2, -1), 6);
}

QSize ReviewRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    // The floor of 200 keeps texts from being measured at next to no width while the view is still
    // tiny.
    const int width = std::max(200, m_view->viewport()->width());
    // Cached heights hold for one width only.
    if (width != m_heightWidth) {
        m_heights.clear();
        m_heightWidth = width;
    }
    auto* model = static_cast<const ReviewCandidateModel*>(index.model());
    const CleanupCandidate& candidate = model->candidates()[index.row()];
    const bool canSelect = index.data(ReviewCandidateModel::CanSelectRole).toBool();
    if (index.data(ReviewCandidateModel::ExpandedRole).toBool()) {
        // An open row is as tall as its own widget needs: its wrapped texts
        // size themselves at the width they are given, not at the renderer's.
        if (QWidget* open = m_view->indexWidget(index); open && open->layout())
            return {width, open->layout()->totalHeightForWidth(width)};
        return {width, configuredRenderer(index, width)->height()};
    }
    // A closed row is as tall as its impact line wraps beside the size column,
    // so rows with the same texts share one measurement.
    const QString& language = model->language();
    // The key has to hold every text that can alter the height. The size is part of it because a
    // wider size column leaves the impact line less room. The file name is not, as it is cut and
    // not wrapped. A new language makes new keys, so it needs no clearing.
    const QString key = RemovalReviewRow::impactLine(candidate, canSelect, language) + QLatin1Char('|')
                        + RemovalReviewRow::kindText(candidate, canSelect, language) + QLatin1Char('|')
                        + RemovalReviewRow::statusText(candidate, canSelect, language) + QLatin1Char('|')
                        + candidate.sizeText();
    auto found = m_heights.constFind(key);
    if (found != m_heights.constEnd())
        return {width, *found};
    const int height = configuredRenderer(index, width)->height();
    m_heights.insert(key, height);
    return {width, height};
}

QWidget* ReviewRowDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    auto* model = static_cast<const ReviewCandidateModel*>(index.model());
    // A copy, so nothing here depends on the model's list staying as it is. The callback carries
    // the id for the same reason.
    const CleanupCandidate candidate = model->candidates()[index.row()];
    auto* self = const_cast<ReviewRowDelegate*>(this);
    const QString id = candidate.id;
    auto* row = new RemovalReviewRow(candidate, index.data(ReviewCandidateModel::SelectedRole).toBool(),
                                     index.data(ReviewCandidateModel::CanSelectRole).toBool(), model->language(),
                                     [self, id](bool checked) { emit self->checkRequested(id, checked); }, parent);
    // Opened before the signal is connected, so this first change does not come back as a request.
    row->setExpanded(true);
    row->setFileNameKept(index.data(ReviewCandidateModel::NamePartRole).toPoint());
    row->setAutoFillBackground(true);
    const int rowNumber = index.row();
    // Only closing is passed on, since the widget exists just while its row is open.
    connect(row, &RemovalReviewRow::expandedChanged, self, [self, rowNumber](bool expanded) {
        if (!expanded)
            emit self->expandRequested(rowNumber, false);
    });
    return row;
}

void ReviewRowDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* row = static_cast<RemovalReviewRow*>(editor);
    auto* model = static_cast<const ReviewCandidateModel*>(index.model());
    // Leaves the open state and the callback alone: the widget keeps serving the candidate it was
    // made for.
    row->setValues(model->candidates()[index.row()], index.data(ReviewCandidateModel::SelectedRole).toBool(),
                   index.data(ReviewCandidateModel::CanSelectRole).toBool(), model->language());
    row->setFileNameKept(index.data(ReviewCandidateModel::NamePartRole).toPoint());
}

void ReviewRowDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // The widget covers the whole row, because paint() draws nothing there.
    editor->setGeometry(option.rect);
}

bool ReviewRowDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                    const QModelIndex& index)
{
    // The press goes on to the view, so the release counts as a click on the row.
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    // The renderer may still hold another row, so it is set to this one before its children are
    // searched for the one under the pointer.
    RemovalReviewRow* row = configuredRenderer(index, option.rect.width());
    const QPoint local = mouse->position().toPoint() - option.rect.topLeft();
    QWidget* hit = row->childAt(local);
    // A click on a locked checkbox is taken but asks for nothing. Otherwise the request is for the
    // opposite of the current mark.
    if (hit == row->checkbox()) {
        if (row->canSelect())
            emit checkRequested(row->candidate().id, !row->isSelected());
        return true;
    }
    if (hit == row->disclosure()) {
        // Always a request to open: an open row is covered by its own widget, whose arrow closes
        // it.
        emit expandRequested(index.row(), true);
        return true;
    }
    return true;
}

// ---- View ----

ReviewCandidateListView::ReviewCandidateListView(QWidget* parent) : QListView(parent)
{
    setObjectName(QStringLiteral("reviewCandidateList"));
    m_model = new ReviewCandidateModel(this);
    m_delegate = new ReviewRowDelegate(this);
    setModel(m_model);
    setItemDelegate(m_delegate);
    setSelectionMode(QAbstractItemView::NoSelection);
    // Editors open only through openPersistentEditor(), so no click or key starts one by accident.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows depend on the width only: resizeEvent lays them out again when it changes.
    setResizeMode(QListView::Fixed);
    // Heights of rows far below are worked out a batch at a time, so a long
    // plan opens at once.
    setLayoutMode(QListView::Batched);
    // A list of 200 rows is laid out as 64, 64, 64 and 8.
    setBatchSize(64);
    setSpacing(0);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    connect(m_delegate, &ReviewRowDelegate::checkRequested, this, &ReviewCandidateListView::checkRequested);
    // Space or Return ticks the keyboard's row as a click on its box would;
    // assistive technology's toggle does the same.
    const auto toggle = [this](int row) {
        // A locked row ignores the key, just as its checkbox ignores a click.
        const QModelIndex index = m_model->index(row);
        if (index.data(ReviewCandidateModel::CanSelectRole).toBool())
            emit checkRequested(m_model->candidates()[row].id, !index.data(ReviewCandidateModel::SelectedRole).toBool());
    };
    shell::followKeyboard(this, {{}, {}, toggle});
    shell::exposeCheckableRows(
        this, {[this](int row) { return std::optional(m_model->index(row).data(ReviewCandidateModel::SelectedRole).toBool()); },
               [this](int row) { return m_model->index(row).data(ReviewCandidateModel::CanSelectRole).toBool(); }, toggle});
    connect(m_delegate, &ReviewRowDelegate::expandRequested, this, [this](int row, bool expanded) {
        const QModelIndex index = m_model->index(row);
        // The model comes first, because sizeHint() and paint() read the open state from it.
        m_model->setExpanded(row, expanded);
        if (expanded) {
            openPersistentEditor(index);
            // The filter lets eventFilter() see when the open widget's layout changes.
            if (QWidget* open = indexWidget(index))
                open->installEventFilter(this);
        } else {
            closePersistentEditor(index);
        }
        m_revealRow = expanded ? row : -1;
        // The layout is run now and not on the next event turn, because revealOpenedRow() needs
        // the row's new place.
        scheduleDelayedItemsLayout();
        executeDelayedItemsLayout();
        revealOpenedRow();
    });
    connect(m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                // Open rows take the new values too.
                for (int row = from.row(); row <= to.row(); ++row) {
                    // A closed row needs nothing here, as the renderer reads the model each time
                    // it paints.
                    const QModelIndex index = m_model->index(row);
                    if (isPersistentEditorOpen(index))
                        m_delegate->setEditorData(indexWidget(index), index);
                }
                // A row that became locked says why, which may take another line.
                if (roles.isEmpty() || roles.contains(ReviewCandidateModel::CanSelectRole))
                    scheduleDelayedItemsLayout();
            });
    // A new list may bring quite different texts, so the old measurements are dropped with it.
    connect(m_model, &QAbstractItemModel::modelReset, m_delegate, &ReviewRowDelegate::forgetHeights);
    connect(m_model, &ReviewCandidateModel::marksChanged, this, [this](const QList<int>& rows) {
        for (int row : rows) {
            const QModelIndex index = m_model->index(row);
            // Three things follow a changed mark: an open widget takes the new value, the row's
            // area is repainted, and assistive technology is told.
            if (isPersistentEditorOpen(index))
                m_delegate->setEditorData(indexWidget(index), index);
            viewport()->update(visualRect(index));
            shell::announceCheckChanged(this, row);
        }
    });
}

RemovalReviewRow* ReviewCandidateListView::openRow(int row) const
{
    // Null for a closed row, which has no widget.
    return qobject_cast<RemovalReviewRow*>(indexWidget(m_model->index(row)));
}

bool ReviewCandidateListView::eventFilter(QObject* watched, QEvent* event)
{
    // An open row's texts settle their heights once the row has its width:
    // the list follows, so no gap is left below the row and nothing overlaps.
    if (event->type() == QEvent::LayoutRequest) {
        // The watched widget does not know its row, so the row is found by comparing widgets.
        for (int row = 0; row < m_model->rowCount(); ++row) {
            const QModelIndex index = m_model->index(row);
            if (indexWidget(index) != watched)
                continue;
            const QSize wanted = m_delegate->sizeHint(QStyleOptionViewItem(), index);
            // Equal heights end the matter, so the layout done here does not set off another one
            // without end.
            if (wanted.height() != static_cast<QWidget*>(watched)->height()) {
                scheduleDelayedItemsLayout();
                executeDelayedItemsLayout();
                revealOpenedRow();
            }
            break;
        }
    }
    // The event is only observed and still reaches the open row.
    return QListView::eventFilter(watched, event);
}

void ReviewCandidateListView::revealOpenedRow()
{
    // -1 means that no row was opened last, as after closing one.
    if (m_revealRow < 0 || m_revealRow >= m_model->rowCount())
        return;
    // The whole opened row is brought on view, its top first when it is taller
    // than the view.
    const QRect rect = visualRect(m_model->index(m_revealRow));
    // In a view 400 high, a row from 350 to 549 moves up by min(150, 350) = 150 and ends at 399. A
    // row from 100 to 599 is taller than the view and moves by min(200, 100) = 100, so its top
    // lands at 0.
    const int height = viewport()->height();
    int shift = 0;
    if (rect.bottom() >= height)
        shift = std::min(rect.bottom() + 1 - height, rect.top());
    else if (rect.top() < 0)
        shift = rect.top();
    if (shift != 0)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + shift);
}

void ReviewCandidateListView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    // A change of height alone leaves the wrapping as it was, so the cached heights stay.
    if (event->size().width() != event->oldSize().width()) {
        m_delegate->forgetHeights();
        scheduleDelayedItemsLayout();
    }
}

void ReviewCandidateListView::changeEvent(QEvent* event)
{
    QListView::changeEvent(event);
    // The cache key knows nothing of the font, so heights measured with the old one must be
    // dropped.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        m_delegate->forgetHeights();
}

void ReviewCandidateListView::paintEvent(QPaintEvent* event)
{
    QListView::paintEvent(event);
    // A divider after every row but the last, inset 16 on both sides.
    QPainter painter(viewport());
    painter.setPen(QPen(DezazerUredode::line().resolved(palette()), 1));
    const int rows = m_model->rowCount();
    // Starts at the row under the top edge, to skip those scrolled away. With no row there the
    // index gives -1 and the loop starts at 0.
    const int first = std::max(0, indexAt(QPoint(1, 1)).row());
    for (int row = first; row + 1 < rows; ++row) {
        const QRect rect = visualRect(m_model->index(row));
        // Rows come in order from top to bottom, so the first one below the view ends the loop.
        if (rect.top() > viewport()->height())
            break;
        // For a row from 0 to 599 the line runs from 16 to 583.
        painter.drawLine(rect.left() + 16, rect.bottom(), rect.right() - 16, rect.bottom());
    }
}

QSize ReviewCandidateListView::minimumSizeHint() const
{
    // Asks for the height of three rows, so a tight layout still leaves some of the list in view.
    return {QListView::minimumSizeHint().width(), shell::heightForRows(this, 3)};
}

} // namespace sorvane
