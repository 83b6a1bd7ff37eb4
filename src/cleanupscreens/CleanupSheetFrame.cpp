#include "cleanupscreens/CleanupSheetFrame.h"

#include "core/DezazerUredode.h"
#include "model/AppModel.h"

#include "shell/ModelRefresh.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>

namespace sorvane {

CleanupSheetFrame::CleanupSheetFrame(AppModel* model, QWidget* parent) : QDialog(parent), m_model(model)
{
    setFixedSize(790, 610);
    setWindowModality(Qt::WindowModal);
    shell::refreshOnModelChanges(m_refreshTimer, *model, this, [this] { refresh(); });
}

bool CleanupSheetFrame::runInProgress() const { return m_confirmed || (m_model && m_model->cleanupInProgress()); }

void CleanupSheetFrame::cancel()
{
    if (!runInProgress())
        done(QDialog::Rejected);
}

void CleanupSheetFrame::reject()
{
    if (!runInProgress())
        QDialog::reject();
}

void CleanupSheetFrame::closeEvent(QCloseEvent* event)
{
    if (runInProgress()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void CleanupSheetFrame::keyPressEvent(QKeyEvent* event)
{
    // Moving items to the Trash takes a click; Return presses no button here.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CleanupSheetFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), DezazerUredode::canvas().resolved(palette()));
}

void CleanupSheetFrame::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        m_refreshTimer.start();
}

} // namespace sorvane
