/*
 * Builds one row of the startup list and keeps its look current. The constructor makes the fixed
 * widgets, mostly without text, and refresh() then fills in texts, colours and icons, so a
 * language or palette change needs no new row. The fold state lives in m_open: the toggle flips it
 * and calls refresh(), which ends by rebuilding the details. Whether disabling is allowed is
 * worked out from the model's state at each refresh.
 */
#include "startupitems/StartupItemRow.h"

#include "core/AppLanguage.h"
#include "core/DezazerUredode.h"
#include "core/RunningAppMatch.h"
#include "core/SystemColors.h"
#include "model/AppModel.h"
#include "removalworkspace/ElidedLabel.h"
#include "shell/EvidenceLine.h"
#include "shell/ShellStyle.h"
#include "shell/SymbolImage.h"
#include "startupitems/StartupItemSelection.h"
#include "uninstall/UninstallStyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace sorvane {

using namespace uninstall;
using shell::TextStyle;
using shell::textFont;

// The row keeps its own copies of app and agent, so it does not depend on the caller's list. It
// also goes on showing those copies: refresh() reads only the language and the busy state from the
// model, so new scan results need a new row.
StartupItemRow::StartupItemRow(AppModel* model, const AppInfo& app, const LaunchAgentInfo& agent,
                               std::function<void()> onReview, std::function<void()> onDisable, QWidget* parent)
    : QWidget(parent), m_model(model), m_app(app), m_agent(agent)
{
    setObjectName(QStringLiteral("startupItemRow"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 12);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    m_icon = new QLabel;
    m_icon->setFixedWidth(28);
    m_icon->setAlignment(Qt::AlignCenter);
    header->addWidget(m_icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(5);
    m_name = new ElidedLabel(QString(), Qt::ElideMiddle);
    m_name->setObjectName(QStringLiteral("itemName"));
    m_name->setFont(shell::systemFont(14, QFont::Medium));
    // The tooltip carries the raw label, which does not depend on the language and is therefore
    // set once here, unlike the name.
    shell::setPlainToolTip(m_name, agent.label);
    texts->addWidget(m_name);
    m_scope = textLabel(QString(), textFont(TextStyle::caption));
    texts->addWidget(m_scope);
    auto* runtime = new QHBoxLayout;
    runtime->setSpacing(4);
    m_runtimeIcon = new QLabel;
    m_runtime = textLabel(QString(), textFont(TextStyle::caption2));
    runtime->addWidget(m_runtimeIcon);
    runtime->addWidget(m_runtime, 1);
    texts->addLayout(runtime);
    header->addLayout(texts, 1);
    header->addSpacing(8);
    m_review = new QPushButton;
    m_review->setObjectName(QStringLiteral("reviewImpact"));
    m_review->setAutoDefault(false);
    connect(m_review, &QPushButton::clicked, this, [onReview] { onReview(); });
    header->addWidget(m_review);
    // requiresAdmin is read once for the layout: afterwards either m_readOnly and m_readOnlyLock
    // exist, or m_disable does. The others stay null, which is why refresh() tests the pointers
    // before use.
    if (agent.requiresAdmin) {
        // A mark, not a button: a lock before the words.
        m_readOnlyLock = new QLabel;
        m_readOnlyLock->setObjectName(QStringLiteral("readOnlyLock"));
        header->addWidget(m_readOnlyLock);
        header->addSpacing(4);
        m_readOnly = textLabel(QString(), textFont(TextStyle::caption, QFont::Medium));
        m_readOnly->setObjectName(QStringLiteral("readOnly"));
        header->addWidget(m_readOnly);
    } else {
        m_disable = new QPushButton;
        m_disable->setObjectName(QStringLiteral("disable"));
        m_disable->setAutoDefault(false);
        connect(m_disable, &QPushButton::clicked, this, [onDisable] { onDisable(); });
        header->addWidget(m_disable);
    }
    column->addLayout(header);

    auto* detailColumn = new QVBoxLayout;
    // 40 is the icon's fixed width of 28 plus the header spacing of 12, so the details line up
    // with the name. Change these numbers together.
    detailColumn->setContentsMargins(40, 0, 0, 0);
    detailColumn->setSpacing(0);
    m_toggle = new QToolButton;
    m_toggle->setObjectName(QStringLiteral("detailToggle"));
    m_toggle->setAutoRaise(true);
    m_toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toggle->setFont(textFont(TextStyle::caption));
    connect(m_toggle, &QToolButton::clicked, this, [this] {
        // Flipped before refresh(), which picks the chevron, builds the details and sets their
        // visibility from the new value.
        m_open = !m_open;
        refresh();
    });
    detailColumn->addWidget(m_toggle, 0, Qt::AlignLeft);
    m_details = new QWidget;
    auto* detailLayout = new QVBoxLayout(m_details);
    detailLayout->setContentsMargins(0, 8, 0, 0);
    detailLayout->setSpacing(8);
    detailColumn->addWidget(m_details);
    column->addLayout(detailColumn);
    // Comes last because refresh() writes to the widgets made above. With a null model it returns
    // early and the texts stay empty.
    refresh();
}

// Stops at the first test that fails. requiresAdmin is not tested, because the row of such an item
// has no button to enable.
bool StartupItemRow::canDisable(const AppModel& model, const AppInfo& app, const LaunchAgentInfo& agent)
{
    if (app.isProtected)
        return false;
    if (RunningAppMatch::isCurrentApplication(app))
        return false;
    if (model.cleanupInProgress())
        return false;
    // A startup scan is a separate state: StartupItemsView disables the whole list while
    // isScanningStartup() holds.
    if (model.isScanning())
        return false;
    // Without a matching plan item there is nothing to hand to the model for the move to Trash, so
    // the button stays off.
    return StartupItemSelection::definitionCandidate(app, agent).has_value();
}

QString StartupItemRow::launchBehaviorSentence(const LaunchAgentInfo& agent, const QString& language)
{
    // Keep-alive is tested first, so an item with both flags gets only the keep-alive sentence.
    if (agent.keepAlive)
        return pickText(language,
                        QStringLiteral("Has keep-alive rules that may restart it under certain conditions. No unexpected restart has been detected by this check."),
                        QStringLiteral("配置了保持运行规则，可能按条件重新启动。这不代表已检测到异常重启。"));
    if (agent.runAtLoad)
        return pickText(language, QStringLiteral("Starts when the definition is loaded."), QStringLiteral("加载配置时启动。"));
    return pickText(language, QStringLiteral("Starts on demand."), QStringLiteral("按需启动。"));
}

bool StartupItemRow::detailsOpen() const { return m_open; }
QString StartupItemRow::scopeText() const { return m_scope->text(); }
QString StartupItemRow::runtimeText() const { return m_runtime->text(); }

// Reads back what the detail widgets show, not the stored item: first the plain sentences, then
// the evidence lines as "title: value". A folded row has had no such widgets added.
QStringList StartupItemRow::detailTexts() const
{
    QStringList texts;
    for (QLabel* label : m_details->findChildren<QLabel*>(QStringLiteral("detailText")))
        texts << label->text();
    for (EvidenceLine* line : m_details->findChildren<EvidenceLine*>())
        texts << line->title() + QStringLiteral(": ") + line->value();
    return texts;
}

void StartupItemRow::rebuildDetails()
{
    // The cast holds because the constructor gives m_details a QVBoxLayout.
    auto* layout = static_cast<QVBoxLayout*>(m_details->layout());
    clearLayout(layout);
    // The old content is cleared before this test, so folding drops the detail widgets and
    // unfolding makes them anew in the current language and colours.
    if (!m_open || !m_model)
        return;
    const QString language = m_model->language();
    const QColor muted = DezazerUredode::muted().resolved(palette());
    for (const QString& text : {launchBehaviorSentence(m_agent, language), m_agent.localizedReason(language)}) {
        QLabel* label = wrappingLabel(text, textFont(TextStyle::caption));
        // detailTexts() finds the sentences by this name, so the two must stay the same.
        label->setObjectName(QStringLiteral("detailText"));
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        setColor(label, muted);
        layout->addWidget(label);
    }
    layout->addWidget(new EvidenceLine(pickText(language, QStringLiteral("Identifier"), QStringLiteral("内部标识")), m_agent.label));
    layout->addWidget(new EvidenceLine(pickText(language, QStringLiteral("Definition"), QStringLiteral("配置路径")), m_agent.path));
    layout->addWidget(new EvidenceLine(pickText(language, QStringLiteral("Program"), QStringLiteral("运行程序")), m_agent.program));
}

// Can be called repeatedly, since it sets everything again from the stored item. Once the model is
// gone it leaves the last texts in place.
void StartupItemRow::refresh()
{
    if (!m_model)
        return;
    const QString language = m_model->language();
    const QColor muted = DezazerUredode::muted().resolved(palette());
    const QColor orange = SystemColors::orange().resolved(palette());
    const bool running = m_agent.runtimeState == LaunchItemRuntimeState::running;

    m_icon->setPixmap(shell::SymbolImage::pixmap(m_agent.requiresAdmin ? QStringLiteral("lock.shield") : QStringLiteral("bolt.horizontal.circle"),
                                                 20, muted, devicePixelRatioF()));
    m_name->setFullText(m_agent.displayName(language));
    setColor(m_name, shell::primaryTextColor(this));
    m_scope->setText(m_agent.requiresAdmin ? pickText(language, QStringLiteral("System definition · Read only"), QStringLiteral("系统级配置 · 只读"))
                                           : pickText(language, QStringLiteral("Current-user startup definition"), QStringLiteral("当前用户的启动配置")));
    setColor(m_scope, muted);
    // Only the running state gets the filled orange circle. The other states share the hollow
    // muted one, so just the text beside it can tell them apart.
    m_runtimeIcon->setPixmap(shell::SymbolImage::pixmap(running ? QStringLiteral("circle.fill") : QStringLiteral("circle"), 9,
                                                        running ? orange : muted, devicePixelRatioF()));
    m_runtime->setText(m_agent.runtimeText(language));
    setColor(m_runtime, running ? orange : muted);
    m_review->setText(pickText(language, QStringLiteral("Review impact"), QStringLiteral("查看影响")));
    if (m_readOnly) {
        m_readOnly->setText(pickText(language, QStringLiteral("Read only"), QStringLiteral("只读，不会修改")));
        // The accessible name is a full sentence because a screen reader does not convey the lock
        // drawn beside the short text.
        m_readOnly->setAccessibleName(pickText(language, QStringLiteral("System-level item is read only and will not be changed"),
                                               QStringLiteral("系统级项目只读，Sorvane 不会修改")));
        setColor(m_readOnly, shell::secondaryTextColor(this));
        m_readOnlyLock->setPixmap(shell::SymbolImage::pixmap(QStringLiteral("lock.fill"), 11, shell::secondaryTextColor(this),
                                                             devicePixelRatioF()));
    }
    if (m_disable) {
        m_disable->setText(pickText(language, QStringLiteral("Disable…"), QStringLiteral("停用…")));
        // Asked again at each refresh, because a scan or cleanup may have begun or ended since the
        // row was built.
        m_disable->setEnabled(canDisable(*m_model, m_app, m_agent));
    }
    // "&&" shows one ampersand; a single one would mark a shortcut letter.
    m_toggle->setText(pickText(language, QStringLiteral("Launch behavior && details"), QStringLiteral("启动方式与技术详情")));
    m_toggle->setIcon(shell::SymbolImage::icon(m_open ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), muted, 10));
    QPalette togglePalette = m_toggle->palette();
    togglePalette.setColor(QPalette::ButtonText, muted);
    m_toggle->setPalette(togglePalette);
    // Rebuilt on each refresh and not just on a toggle, because the sentences, titles and muted
    // colour depend on language and palette.
    rebuildDetails();
    m_details->setVisible(m_open);
    showNewChildren(this);
}

// refresh() resolves theme colours to fixed values, so a new palette has to resolve them again. Do
// not set the row's own palette in refresh(), or that change would lead back here.
void StartupItemRow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

} // namespace sorvane
