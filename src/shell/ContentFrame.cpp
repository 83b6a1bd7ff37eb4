#include "shell/ContentFrame.h"

#include "shell/SidebarRow.h"
#include "shell/SidebarView.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace sorvane {

ContentFrame::ContentFrame(const QString& language, DetailRouter::ScreenFactory screens, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_sidebar = new SidebarView(language, this);
    fitSidebarWidth();
    auto* detail = new QWidget(this);
    auto* column = new QVBoxLayout(detail);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_toolbar = new ContentToolbar({std::nullopt, language}, detail);
    m_router = new DetailRouter(std::move(screens), detail);
    column->addWidget(m_toolbar);
    column->addWidget(m_router, 1);
    row->addWidget(m_sidebar);
    row->addWidget(detail, 1);
    connect(m_sidebar, &SidebarView::itemChosen, this, &ContentFrame::itemChosen);
    connect(m_sidebar, &SidebarView::productHeaderClicked, this, &ContentFrame::productHeaderClicked);
}

void ContentFrame::showSelection(std::optional<SidebarItem> item)
{
    m_sidebar->setSelection(item);
    m_router->setSelection(item);
    ContentToolbar::State state = m_toolbar->state();
    state.selection = item;
    m_toolbar->setState(state);
}

void ContentFrame::setLanguage(const QString& language)
{
    m_sidebar->setLanguage(language);
    fitSidebarWidth();
    ContentToolbar::State state = m_toolbar->state();
    state.language = language;
    m_toolbar->setState(state);
}

void ContentFrame::fitSidebarWidth()
{
    // 230 wide, wider (up to 250) when a row's title needs it.
    int widest = 0;
    for (const SidebarRow* row : m_sidebar->rows())
        widest = qMax(widest, row->sizeHint().width());
    m_sidebar->setFixedWidth(qBound(230, widest + 24 + 2, 250));
}

} // namespace sorvane
