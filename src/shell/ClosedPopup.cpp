#include "shell/ClosedPopup.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QItemSelectionModel>
#include <QWidget>

namespace sorvane::shell {

namespace {

class PopupCloseWatch : public QObject {
public:
    PopupCloseWatch(QAbstractItemView* view, QObject* parent) : QObject(parent), m_view(view) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // After the box has taken the row chosen: it reads it once the popup is hidden.
        if (event->type() == QEvent::Hide)
            QMetaObject::invokeMethod(
                this,
                [this, popup = static_cast<QWidget*>(watched)] {
                    if (!popup->isVisible() && m_view->selectionModel())
                        m_view->selectionModel()->clearCurrentIndex();
                },
                Qt::QueuedConnection);
        return false;
    }

private:
    QAbstractItemView* m_view;
};

} // namespace

void releaseClosedPopupRow(QComboBox* box)
{
    QAbstractItemView* view = box->view();
    // The popup's frame, which the box makes with its view.
    QWidget* popup = view->window();
    popup->installEventFilter(new PopupCloseWatch(view, popup));
}

} // namespace sorvane::shell
