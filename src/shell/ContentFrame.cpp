#include "shell/ContentFrame.h"

#include "shell/SidebarView.h"

#include <QHBoxLayout>

namespace sorvane {

ContentFrame::ContentFrame(const QString& language, DetailRouter::ScreenFactory screens, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_sidebar = new SidebarView(language, this);
    m_sidebar->setFixedWidth(230);
    m_router = new DetailRouter(std::move(screens), this);
    row->addWidget(m_sidebar);
    row->addWidget(m_router, 1);
    connect(m_sidebar, &SidebarView::itemChosen, this, &ContentFrame::itemChosen);
    connect(m_sidebar, &SidebarView::productHeaderClicked, this, &ContentFrame::productHeaderClicked);
}

void ContentFrame::showSelection(std::optional<SidebarItem> item)
{
    m_sidebar->setSelection(item);
    m_router->setSelection(item);
}

void ContentFrame::setLanguage(const QString& language)
{
    m_sidebar->setLanguage(language);
    m_router->rebuild();
}

} // namespace sorvane
