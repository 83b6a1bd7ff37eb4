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
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(18);
    const QString name = title(item, language);
    column->addWidget(new WorkspaceHeading(name, QString(), this));
    column->addWidget(new EmptyStateCard(symbol(item), name,
                                         pickText(language, QStringLiteral("This screen is not part of this build yet."),
                                                  QStringLiteral("此版本尚未包含这个页面。")),
                                         this));
    column->addStretch(1);
}

void PlaceholderScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), AppTheme::background().resolved(palette()));
}

} // namespace sorvane
