/*
 * Shows a fixed two-line notice beside a symbol on a teal-tinted panel. The constructor lays out
 * empty labels, then fills them through two separate paths: applyLanguage sets the wording and
 * runs again when the model reports a new language, while refreshColors redraws the symbol and
 * dims the body text. The model is held by reference and not owned.
 */
#include "recoveryworkspace/RecoverySafetyBanner.h"

#include "core/AppTheme.h"
#include "core/SystemColors.h"
#include "model/AppModel.h"
#include "recoveryworkspace/RecoveryViews.h"
#include "shell/ShellStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace sorvane {

RecoverySafetyBanner::RecoverySafetyBanner(AppModel& model, QWidget* parent)
    : shell::RoundedPanel(AppTheme::teal().withOpacity(0.08), AppTheme::teal().withOpacity(0.22), 12, parent)
    , m_model(model)
    , m_symbol(new QLabel(this))
    , m_title(shell::plainLabel(QString(), this))
    , m_body(shell::plainLabel(QString(), this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    row->addWidget(m_symbol, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    m_title->setFont(shell::textFont(shell::TextStyle::body, QFont::DemiBold));
    m_body->setFont(shell::textFont(shell::TextStyle::caption));
    m_body->setWordWrap(true);
    texts->addWidget(m_title);
    texts->addWidget(m_body);
    row->addLayout(texts, 1);
    connect(&m_model, &AppModel::languageChanged, this, &RecoverySafetyBanner::applyLanguage);
    // The labels start empty and no signal has arrived yet, so the first fill is made by hand. The
    // base constructor could not have reached this class's refreshColors, since a virtual call
    // during construction stops at the class being built.
    applyLanguage();
    refreshColors();
}

QString RecoverySafetyBanner::title() const { return m_title->text(); }
QString RecoverySafetyBanner::body() const { return m_body->text(); }

void RecoverySafetyBanner::applyLanguage()
{
    const QString language = m_model.language();
    m_title->setText(RecoveryViews::pick(language, QStringLiteral("Read-only by default"), QStringLiteral("默认只读")));
    m_body->setText(RecoveryViews::pick(
        language,
        QStringLiteral("This first scan indexes readable files without writing to the source. Exports always go to a different location."),
        QStringLiteral("首次扫描查找来源中仍可读取的文件，不写入来源；导出必须选择其他位置。")));
}

void RecoverySafetyBanner::refreshColors()
{
    // The pixmap has its colour baked in, so it must be drawn again whenever the palette changes.
    RecoveryViews::setSymbol(m_symbol, QStringLiteral("lock.shield"), AppTheme::teal(), 26);
    shell::setLabelColor(m_body, SystemColors::secondary().resolved(palette()));
}

} // namespace sorvane
