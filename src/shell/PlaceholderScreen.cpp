/*
 * Builds a page with a heading and a card, both named after the sidebar item, and paints the
 * background behind them. The constructor sets up only the empty outer layout; setLanguage() fills
 * it and can be called again, because it replaces the whole content widget instead of editing its
 * texts.
 */
#include "shell/PlaceholderScreen.h"

#include "core/AppLanguage.h"
#include "core/AppTheme.h"
#include "shell/EmptyStateCard.h"
#include "shell/WorkspaceHeading.h"

#include <QPainter>
#include <QVBoxLayout>

namespace sorvane {

PlaceholderScreen::PlaceholderScreen(SidebarItem item, const QString& language, QWidget* parent)
    : QWidget(parent), m_item(item)
{
    setObjectName(QStringLiteral("placeholder-") + rawValue(item));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The outer layout must exist by now, since setLanguage() adds the content through layout().
    setLanguage(language);
}

void PlaceholderScreen::setLanguage(const QString& language)
{
    // Null on the first call, where delete does nothing; later it removes the old content from the
    // outer layout as well.
    delete m_content;
    m_content = new QWidget(this);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(18);
    const QString name = title(m_item, language);
    column->addWidget(new WorkspaceHeading(name, QString(), m_content));
    column->addWidget(new EmptyStateCard(symbol(m_item), name,
                                         pickText(language, QStringLiteral("This screen is not part of this build yet."),
                                                  QStringLiteral("此版本尚未包含这个页面。")),
                                         m_content));
    column->addStretch(1);
    layout()->addWidget(m_content);
    // A child created under an already visible parent starts hidden, which is the case on a later
    // language change.
    m_content->show();
}

void PlaceholderScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), AppTheme::background().resolved(palette()));
}

} // namespace sorvane
