#include "shell/ContentFrame.h"

#include "core/AppLanguage.h"
#include "shell/SidebarRow.h"
#include "shell/SidebarView.h"

#include <QHBoxLayout>
#include <QStyle>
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
    // 230 wide, wider when a row's title in any offered language needs it, so
    // the column keeps one width when the language changes and no title is
    // cut; room is kept for the scroll bar a short window shows beside the
    // rows. The desktop's fonts run wider than the 250 the column was drawn
    // for, so it may grow a little past that rather than cut a title.
    int widest = 0;
    for (const SidebarItem item : SidebarView::rowItems()) {
        for (const AppLanguage language : AppLanguages::supportedCases())
            widest = qMax(widest, SidebarRow::widthFor(title(item, rawValue(language))));
    }
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    m_sidebar->setFixedWidth(qBound(230, widest + 24 + scrollBar + 2, 290));
}

} // namespace sorvane
