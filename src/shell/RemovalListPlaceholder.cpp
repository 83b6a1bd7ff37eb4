/*
 * Builds the whole skeleton once, in the constructor: a caption, then rowCount identical rows of
 * one square and two bars. After that only the caption's colour is set again, by refreshColors();
 * the caption's text lives in its label, from which title() reads it back.
 */
#include "shell/RemovalListPlaceholder.h"

#include "shell/ShellStyle.h"
#include "shell/SkeletonShape.h"
#include "core/AppTheme.h"
#include "core/DezazerUredode.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace sorvane {

namespace {
// Returns the colour unresolved, so each shape receives the adaptive colour and not the value for
// one appearance.
AdaptiveColor skeletonFill()
{
    return DezazerUredode::line().withOpacity(0.55);
}
} // namespace

RemovalListPlaceholder::RemovalListPlaceholder(const QString& title, QWidget* parent) : ThemedWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    m_title = shell::plainLabel(title, this);
    m_title->setFont(shell::textFont(shell::TextStyle::caption));
    column->addWidget(m_title);
    for (int i = 0; i < rowCount; ++i) {
        auto* row = new QWidget(this);
        row->setAccessibleName(QString());
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(12);
        rowLayout->addWidget(new shell::SkeletonShape({36, 36}, 8, skeletonFill(), row), 0, Qt::AlignVCenter);
        // Made without a parent; addLayout() below hands it to the row's layout, while the bars
        // themselves are children of the row.
        auto* bars = new QVBoxLayout;
        bars->setSpacing(8);
        bars->addWidget(new shell::SkeletonShape({130, 10}, 3, skeletonFill(), row));
        bars->addWidget(new shell::SkeletonShape({80, 8}, 3, skeletonFill(), row));
        rowLayout->addLayout(bars);
        // Takes the spare width, so the bars stay beside the square.
        rowLayout->addStretch(1);
        column->addWidget(row);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    // Comes after m_title is made, because it colours that label.
    refreshColors();
}

QString RemovalListPlaceholder::title() const
{
    return m_title->text();
}

void RemovalListPlaceholder::refreshColors()
{
    shell::setLabelColor(m_title, DezazerUredode::muted().resolved(palette()));
}

} // namespace sorvane
