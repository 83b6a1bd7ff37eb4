#include "recoveryworkspace/RecoveryCandidateList.h"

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
    setFixedHeight(std::min(maximumHeight, std::max(1, rows) * m_rowHeight + 2));
}

void RecoveryCandidateList::mouseReleaseEvent(QMouseEvent* event)
{
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid())
        emit rowClicked(index.row());
}

} // namespace sorvane
