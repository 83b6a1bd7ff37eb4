/*
 * Sets a small spinner beside a wrapping caption, over a rounded card that the widget paints
 * itself. The label is the only store of the status text, so text() and setText() go straight to
 * it. The label keeps the colour it was last given by refreshColors(), while the card's colours
 * are resolved from the palette at each paint.
 */
#include "shell/ProgressStatusRow.h"

#include "shell/ActivitySpinner.h"
#include "shell/ShellStyle.h"
#include "core/AppTheme.h"
#include "core/DezazerUredode.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace sorvane {

ProgressStatusRow::ProgressStatusRow(const QString& text, QWidget* parent) : ThemedWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);
    m_spinner = new shell::ActivitySpinner(shell::ActivitySpinner::Size::small, this);
    m_text = shell::plainLabel(text, this);
    m_text->setFont(shell::textFont(shell::TextStyle::caption));
    m_text->setWordWrap(true);
    m_text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    row->addWidget(m_text, 1, Qt::AlignVCenter);
    // Vertical Minimum makes the size hint the least height, so a layout does not squeeze the card
    // below it.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    // Must follow the creation of m_text, which it colours.
    refreshColors();
}

QString ProgressStatusRow::text() const
{
    return m_text->text();
}

void ProgressStatusRow::setText(const QString& text)
{
    m_text->setText(text);
}

void ProgressStatusRow::refreshColors()
{
    shell::setLabelColor(m_text, shell::secondaryTextColor(this));
}

void ProgressStatusRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    shell::paintCard(painter, rect(), 10, AppTheme::chip().withOpacity(0.65).resolved(palette()), AppTheme::border().resolved(palette()));
}

} // namespace sorvane
