#include "shell/DetailRouter.h"

#include "shell/PageLists.h"
#include "shell/ShellStyle.h"
#include "shell/WorkFocus.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace sorvane {

namespace {

// Holds the screen in the scroll area: as tall as the view while the screen's
// least height fits in it (a list takes what is left and keeps the action bar
// below it in view), taller, scrolling, only where it does not. The scroll
// area alone would size a screen with wrapping texts at its preferred height.
class ScreenHolder : public QWidget {
public:
    ScreenHolder()
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    int heightForWidth(int width) const override { return layout()->totalMinimumHeightForWidth(width); }
};

} // namespace

DetailRouter::DetailRouter(ScreenFactory factory, QWidget* parent) : QWidget(parent), m_factory(std::move(factory))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("screenScroll"));
    m_scroll->setWidgetResizable(true);
    // The screens draw their own page; the scroll area adds nothing to it.
    shell::makeTransparent(m_scroll);
    shell::scrollListsWithPage(m_scroll);
    layout->addWidget(m_scroll);
    // Every screen's work (scans, checks, repairs) keeps the focus in the screen.
    new shell::WorkFocus(this);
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
    // At once: the old screen's state must not outlive the switch.
    delete m_scroll->takeWidget();
    m_screen = m_factory ? m_factory(m_item) : nullptr;
    if (m_screen) {
        auto* holder = new ScreenHolder;
        holder->layout()->addWidget(m_screen);
        m_scroll->setWidget(holder);
        holder->setAutoFillBackground(false);
        m_screen->show();
    }
}

} // namespace sorvane
