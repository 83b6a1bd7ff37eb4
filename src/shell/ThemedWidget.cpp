#include "shell/ThemedWidget.h"

#include <QEvent>

namespace sorvane::shell {

void ThemedWidget::changeEvent(QEvent* event)
{
    // Setting a child's palette inside refreshColors() must not recurse.
    if (!m_refreshing && (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)) {
        m_refreshing = true;
        refreshColors();
        update();
        m_refreshing = false;
    }
    QWidget::changeEvent(event);
}

} // namespace sorvane::shell
