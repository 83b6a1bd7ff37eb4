/*
 * Lays out a given list of applications once, in the constructor, and offers no way to change it
 * afterwards, so new figures need a new panel.
 */
#include "home/LeaderPanel.h"

#include "core/AppTheme.h"
#include "removalworkspace/AppRow.h"
#include "shell/ShellStyle.h"

#include <QLabel>
#include <QVBoxLayout>

namespace sorvane {

LeaderPanel::LeaderPanel(AppModel& model, const QString& title, const QList<AppInfo>& apps, Metric metric,
                         QWidget* parent)
    : Card(Look {AppTheme::surface(), AppTheme::hairline(), 12, 1}, parent), m_title(title)
{
    setObjectName(QStringLiteral("LeaderPanel"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    QLabel* heading = uninstall::textLabel(title, shell::textFont(shell::TextStyle::headline));
    uninstall::setColor(heading, shell::primaryTextColor(this));
    column->addWidget(heading);
    auto* rows = new QVBoxLayout;
    rows->setSpacing(0);
    // An empty list skips the loop, so constLast() is not reached without an element. Five
    // applications with distinct ids give five rows and four dividers.
    for (const AppInfo& app : apps) {
        // The member pointer is called here, so the row receives finished text.
        auto* row = new AppRow(model, app, (app.*metric)(), this);
        rows->addWidget(row);
        m_rows << row;
        // Compared by identity, as the list is keyed by it.
        if (app.id != apps.constLast().id) {
            rows->addWidget(new uninstall::Divider(this));
            ++m_dividers;
        }
    }
    column->addLayout(rows);
    column->addStretch(1);
}

} // namespace sorvane
