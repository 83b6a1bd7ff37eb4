/*
 * Shows one line of status text led by a spinner or a symbol. show stores the state and text, and
 * refreshColors derives the rest from the stored state: which indicator is visible, the decoration
 * name, the text colour and the panel colour. It can therefore run again without a new state, and
 * the constructor runs it on a default one.
 */
#include "recoveryworkspace/RecoveryStatusLine.h"

#include "core/AppTheme.h"
#include "core/SystemColors.h"
#include "recoveryworkspace/RecoveryViews.h"
#include "shell/ActivitySpinner.h"
#include "shell/ShellStyle.h"

#include <QHBoxLayout>
#include <QLabel>

namespace sorvane {

RecoveryStatusLine::RecoveryStatusLine(bool orangePanelOnFailure, QWidget* parent)
    : shell::RoundedPanel(AppTheme::surface(), std::nullopt, 9, parent)
    , m_orangePanel(orangePanelOnFailure)
    , m_spinner(new shell::ActivitySpinner(shell::ActivitySpinner::Size::small, this))
    , m_symbol(new QLabel(this))
    , m_text(shell::plainLabel(QString(), this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 7, 10, 7);
    row->setSpacing(8);
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    row->addWidget(m_symbol, 0, Qt::AlignVCenter);
    m_text->setFont(shell::textFont(shell::TextStyle::caption));
    m_text->setWordWrap(true);
    row->addWidget(m_text, 1);
    refreshColors();
}

QString RecoveryStatusLine::text() const
{
    return m_text->text();
}

// Sets content and leaves the panel's own visibility alone. Its name hides QWidget's show() for
// callers that hold this type. The state must be stored before refreshColors reads it.
void RecoveryStatusLine::show(const RecoveryScanState& state, const QString& text)
{
    m_state = state;
    m_text->setText(text);
    refreshColors();
}

void RecoveryStatusLine::refreshColors()
{
    const bool working = m_state.kind == RecoveryScanState::Case::scanning || m_state.kind == RecoveryScanState::Case::exporting;
    const bool failed = m_state.isFailure();
    // The two indicators share the leading place, so exactly one of them is left unhidden.
    m_spinner->setVisible(working);
    m_symbol->setVisible(!working);
    if (working)
        m_decoration = QStringLiteral("progress");
    else if (failed)
        m_decoration = QStringLiteral("exclamationmark.triangle.fill");
    else
        m_decoration = QStringLiteral("checkmark.circle.fill");
    if (!working)
        RecoveryViews::setSymbol(m_symbol, m_decoration, failed ? SystemColors::orange() : AppTheme::teal(), 14);
    shell::setLabelColor(m_text, (failed ? SystemColors::orange() : SystemColors::secondary()).resolved(palette()));
    // The other branch is needed because the panel is reused: without it the orange of a failure
    // would stay when the next run starts.
    if (failed && m_orangePanel)
        setColors(SystemColors::orange().withOpacity(0.10), std::nullopt);
    else
        setColors(AppTheme::surface(), std::nullopt);
}

} // namespace sorvane
