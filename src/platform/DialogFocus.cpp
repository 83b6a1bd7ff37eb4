#include "platform/DialogFocus.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QWidget>

namespace sorvane::platform::DialogFocus {

int exec(QDialog& dialog)
{
    const QPointer<QWidget> window = QApplication::activeWindow();
    const QPointer<QWidget> control = QApplication::focusWidget();
    const int result = dialog.exec();
    dialog.hide();
    while (QWidget* popup = QApplication::activePopupWidget())
        if (!popup->close())
            break;
    if (!window || !window->isVisible() || window == &dialog)
        return result;
    window->activateWindow();
    // The dialog was answered here a moment ago, so the desktop's focus came
    // back to this window: where the application missed the hand-over, it
    // takes the window as active itself.
    if (!QApplication::activeWindow() || QApplication::activeWindow() == &dialog)
        QApplication::setActiveWindow(window);
    if (control && control->isEnabled() && control->isVisible() && control->window() == window)
        control->setFocus(Qt::ActiveWindowFocusReason);
    return result;
}

} // namespace sorvane::platform::DialogFocus
