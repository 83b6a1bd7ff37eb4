/*
 * Shows three wrapping texts in a column and lets them be replaced without building new widgets.
 */
#include "home/MetricCard.h"

#include "shell/ShellStyle.h"
#include "uninstall/UninstallStyle.h"

#include <QLabel>
#include <QVBoxLayout>

namespace sorvane {

using shell::TextStyle;
using shell::textFont;

MetricCard::MetricCard(const QString& title, const QString& value, const QString& note, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("MetricCard"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    // Both colours are worked out once, here, and setTexts leaves them as they are.
    const QColor secondary = shell::secondaryTextColor(this);
    // No line limit: a long name wraps.
    m_title = uninstall::wrappingLabel(title, textFont(TextStyle::caption));
    uninstall::setColor(m_title, secondary);
    column->addWidget(m_title);
    m_value = uninstall::wrappingLabel(value, shell::systemFont(25, QFont::DemiBold));
    uninstall::setColor(m_value, shell::primaryTextColor(this));
    column->addWidget(m_value);
    m_note = uninstall::wrappingLabel(note, textFont(TextStyle::caption));
    uninstall::setColor(m_note, secondary);
    column->addWidget(m_note);
    // Takes up spare height, so the texts stay at the top when the card is given more than it
    // needs.
    column->addStretch(1);
}

void MetricCard::setTexts(const QString& title, const QString& value, const QString& note, const QString& language)
{
    m_title->setText(title);
    m_value->setText(value);
    // Repeated on every update, since both the value and the language may have changed.
    shell::nameEmptyCell(m_value, language);
    m_note->setText(note);
}

// The getters read the labels themselves, so there is no second copy to keep in step.
QString MetricCard::title() const { return m_title->text(); }
QString MetricCard::value() const { return m_value->text(); }
QString MetricCard::note() const { return m_note->text(); }

} // namespace sorvane
