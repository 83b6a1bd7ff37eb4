/*
 * Shows a centred symbol, title and explanation where a list would have nothing to display. The
 * symbol's name and colour are kept so that it can be drawn again when colours are refreshed.
 */
#include "recoveryworkspace/RecoveryEmptyState.h"

#include "core/AppTheme.h"
#include "core/SystemColors.h"
#include "recoveryworkspace/RecoveryViews.h"
#include "shell/ShellStyle.h"

#include <QLabel>
#include <QVBoxLayout>

namespace sorvane {

RecoveryEmptyState::RecoveryEmptyState(QWidget* parent)
    : shell::RoundedPanel(AppTheme::surface(), std::nullopt, 12, parent)
    , m_symbol(new QLabel(this))
    , m_title(shell::plainLabel(QString(), this))
    , m_subtitle(shell::plainLabel(QString(), this))
{
    setMinimumHeight(250);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(10);
    // Equal stretches here and at the end keep the content vertically centred when the panel is
    // taller than its minimum.
    column->addStretch(1);
    column->addWidget(m_symbol, 0, Qt::AlignHCenter);
    m_title->setFont(shell::textFont(shell::TextStyle::body, QFont::DemiBold));
    m_title->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_title);
    m_subtitle->setFont(shell::textFont(shell::TextStyle::caption));
    m_subtitle->setAlignment(Qt::AlignHCenter);
    m_subtitle->setWordWrap(true);
    column->addWidget(m_subtitle);
    column->addStretch(1);
}

QString RecoveryEmptyState::title() const { return m_title->text(); }
QString RecoveryEmptyState::subtitle() const { return m_subtitle->text(); }

void RecoveryEmptyState::show(const QString& symbol, const AdaptiveColor& symbolColor, const QString& title,
                              const QString& subtitle)
{
    // Stored before refreshColors, which draws the symbol from these fields. This method only sets
    // content; callers switch visibility with setVisible.
    m_symbolName = symbol;
    m_symbolColor = symbolColor;
    m_title->setText(title);
    m_subtitle->setText(subtitle);
    refreshColors();
}

void RecoveryEmptyState::refreshColors()
{
    // Until the first show call there is no symbol to draw, but the labels still get their
    // colours.
    if (!m_symbolName.isEmpty())
        RecoveryViews::setSymbol(m_symbol, m_symbolName, m_symbolColor, 40);
    shell::setLabelColor(m_subtitle, SystemColors::secondary().resolved(palette()));
    shell::setLabelColor(m_title, shell::primaryTextColor(this));
}

} // namespace sorvane
