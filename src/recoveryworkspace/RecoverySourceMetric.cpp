/*
 * Stacks a small caption over an emphasised value, both fixed at construction; there is no setter,
 * so a changed fact needs a new widget, which is how the source card updates its facts.
 */
#include "recoveryworkspace/RecoverySourceMetric.h"

#include "core/SystemColors.h"
#include "shell/ShellStyle.h"

#include <QLabel>
#include <QVBoxLayout>

namespace sorvane {

RecoverySourceMetric::RecoverySourceMetric(const QString& label, const QString& value, QWidget* parent)
    : QWidget(parent), m_label(shell::plainLabel(label, this)), m_value(shell::plainLabel(value, this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    m_label->setFont(shell::textFont(shell::TextStyle::caption2));
    shell::setLabelColor(m_label, SystemColors::secondary().resolved(palette()));
    m_value->setFont(shell::textFont(shell::TextStyle::subheadline, QFont::DemiBold));
    column->addWidget(m_label);
    column->addWidget(m_value);
}

// Both getters read the labels back, which hold the sole copy of the strings.
QString RecoverySourceMetric::label() const { return m_label->text(); }
QString RecoverySourceMetric::value() const { return m_value->text(); }

} // namespace sorvane
