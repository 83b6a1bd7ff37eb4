/*
 * Turns a left click, Return or Space, and the assistive toggle into the same rowClicked signal.
 * The list changes no tick itself; the receiver does, and the model's dataChanged then announces
 * it.
 */
#include "recoveryworkspace/RecoveryCandidateList.h"

#include "shell/CheckableListAccessible.h"
#include "shell/KeyboardList.h"

#include <QMouseEvent>

namespace sorvane {

RecoveryCandidateList::RecoveryCandidateList(int rowHeight, QWidget* parent) : QListView(parent), m_rowHeight(rowHeight)
{
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    // A click toggles a row; so do Return and Space on the keyboard's row.
    shell::followKeyboard(this, {{}, {}, [this](int row) { emit rowClicked(row); }});
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setCursor(Qt::PointingHandCursor);
}

void RecoveryCandidateList::fitHeight()
{
    const int rows = model() ? model()->rowCount() : 0;
    // An empty or missing model still gets one row's height. With 40-pixel rows, 3 rows give 122,
    // while 10 would give 402 and are held at 330, where the list scrolls.
    setFixedHeight(std::min(maximumHeight, std::max(1, rows) * m_rowHeight + 2));
}

void RecoveryCandidateList::exposeCheckedRows(std::function<bool(int row)> isChecked)
{
    shell::exposeCheckableRows(this, {[isChecked = std::move(isChecked)](int row) { return std::optional(isChecked(row)); },
                                      {}, [this](int row) { emit rowClicked(row); }});
    // Binds to the model set at this moment; one set later would not be followed.
    connect(model(), &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex& to) {
        for (int row = from.row(); row <= to.row(); ++row)
            shell::announceCheckChanged(this, row);
    });
}

void RecoveryCandidateList::mouseReleaseEvent(QMouseEvent* event)
{
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    // A release below the last row gives an invalid index and reports nothing.
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid())
        emit rowClicked(index.row());
}

} // namespace sorvane
