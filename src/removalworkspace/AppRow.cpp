/*
 * Builds a one-line summary of an application from labels and an optional icon, then fills it in
 * two passes: refreshTexts for wording and refreshColors for colours. The constructor creates the
 * labels first and calls both passes last, because they use the label pointers unchecked. Later
 * language changes of the model run only the text pass; the figure and the installer count stay as
 * they were built.
 */
#include "removalworkspace/AppRow.h"

#include "core/AppTheme.h"
#include "model/AppModel.h"
#include "removalworkspace/LocalizedAppStatus.h"
#include "shell/RemovalAppIcon.h"
#include "shell/ShellStyle.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace sorvane {

namespace {
constexpr qreal kProtectedOpacity = 0.58;
} // namespace

AppRow::AppRow(AppModel& model, const AppInfo& app, const QString& metric, QWidget* parent)
    : ThemedWidget(parent), m_model(&model), m_app(app), m_metric(metric)
{
    setObjectName(QStringLiteral("AppRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(10);
    // Without a usable image no icon widget is made, so the texts start at the left edge and
    // showsIcon() is false.
    if (app.icon && !app.icon->isNull()) {
        m_icon = new RemovalAppIcon(app, 24, this);
        row->addWidget(m_icon);
    }
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_name = shell::plainLabel(QString(), this);
    m_name->setObjectName(QStringLiteral("appRowName"));
    m_name->setFont(shell::textFont(shell::TextStyle::subheadline, QFont::Medium));
    texts->addWidget(m_name);
    m_status = shell::plainLabel(QString(), this);
    m_status->setObjectName(QStringLiteral("appRowStatus"));
    m_status->setFont(shell::textFont(shell::TextStyle::caption));
    texts->addWidget(m_status);
    row->addLayout(texts);
    row->addStretch(1);
    m_metricLabel = shell::plainLabel(metric, this);
    m_metricLabel->setObjectName(QStringLiteral("appRowMetric"));
    m_metricLabel->setFont(shell::textFont(shell::TextStyle::subheadline));
    row->addWidget(m_metricLabel);
    if (app.installerCount > 0) {
        // The same word for one installer and for several.
        m_installers = shell::plainLabel(QString::number(app.installerCount) + QStringLiteral(" installer"), this);
        m_installers->setObjectName(QStringLiteral("appRowInstallers"));
        m_installers->setFont(shell::textFont(shell::TextStyle::caption));
        row->addWidget(m_installers);
    }
    // The effect sits on the row, so its child labels and icon fade with it. The widget owns the
    // effect, and rowOpacity reads the value back from there.
    if (app.isProtected) {
        auto* dim = new QGraphicsOpacityEffect(this);
        dim->setOpacity(kProtectedOpacity);
        setGraphicsEffect(dim);
    }
    connect(&model, &AppModel::languageChanged, this, &AppRow::refreshTexts);
    refreshTexts();
    // A virtual call in a constructor reaches this class's own version, which is what is wanted
    // here.
    refreshColors();
}

QString AppRow::nameText() const { return m_name->text(); }
QString AppRow::statusText() const { return m_status->text(); }
QString AppRow::installerText() const { return m_installers ? m_installers->text() : QString(); }

qreal AppRow::rowOpacity() const
{
    const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

// m_model is a QPointer and turns null once the model is destroyed; the texts are then looked up
// with an empty language.
void AppRow::refreshTexts()
{
    const QString language = m_model ? m_model->language() : QString();
    m_name->setText(m_app.displayName(language));
    m_status->setText(localizedAppStatus(m_app, language));
    shell::nameEmptyCell(m_metricLabel, language);
}

// The figure of a protected application takes the secondary colour on top of the dimming.
// m_installers is tested because that label exists only for a count above 0.
void AppRow::refreshColors()
{
    shell::setLabelColor(m_name, shell::primaryTextColor(this));
    shell::setLabelColor(m_status, shell::secondaryTextColor(this));
    shell::setLabelColor(m_metricLabel,
                         m_app.isProtected ? shell::secondaryTextColor(this) : shell::primaryTextColor(this));
    if (m_installers)
        shell::setLabelColor(m_installers, AppTheme::teal().resolved(palette()));
}

} // namespace sorvane
