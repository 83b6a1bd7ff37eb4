#include "shell/DetailRouter.h"

#include <QVBoxLayout>

namespace sorvane {

DetailRouter::DetailRouter(ScreenFactory factory, QWidget* parent) : QWidget(parent), m_factory(std::move(factory))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void DetailRouter::setSelection(std::optional<SidebarItem> item)
{
    const SidebarItem wanted = effectiveItem(item);
    if (m_screen && wanted == m_item)
        return;
    m_item = wanted;
    rebuild();
}

void DetailRouter::rebuild()
{
    if (m_screen) {
        layout()->removeWidget(m_screen);
        // At once: the old screen's state must not outlive the switch.
        delete m_screen;
    }
    m_screen = m_factory ? m_factory(m_item) : nullptr;
    if (m_screen) {
        m_screen->setParent(this);
        layout()->addWidget(m_screen);
        m_screen->show();
    }
}

} // namespace sorvane
