/*
 * Builds the dashboard page and keeps it in step with the model. Model and palette changes go
 * through one timer to refresh, which builds the frame on the first pass or when language or
 * appearance differ from the built ones, then updates texts and visibility in place. Metric cards
 * are filled by position from figures, while updatePanel replaces a leader panel whole when its
 * content differs. The buttons navigate by setting the model's selected sidebar item. refresh
 * checks that the model still exists before buildFrame and updatePanel use it unchecked.
 */
#include "home/OverviewView.h"

#include "core/AppLanguage.h"
#include "core/AppTheme.h"
#include "home/AnalyzeStartCard.h"
#include "home/HeaderBlock.h"
#include "home/HomeStyle.h"
#include "home/InitialScanCard.h"
#include "home/LeaderPanel.h"
#include "home/MetricCard.h"
#include "shell/SideBySideLayout.h"
#include "model/AppModel.h"
#include "platform/Appearance.h"
#include "removalworkspace/LocalizedAppStatus.h"
#include "shell/ModelRefresh.h"
#include "shell/ProgressStatusRow.h"
#include "shell/ShellStyle.h"
#include "uninstall/UninstallStyle.h"

#include <QEvent>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QPushButton>
#include <QPainter>
#include <QVBoxLayout>

namespace sorvane {

namespace {
// Fewer than the model offers: diskLeaders and memoryLeaders return up to eight, so with twelve
// applications each panel still shows five.
constexpr int kPanelRows = 5;

// Turns a part that is missing or hidden into null. isHidden() looks at the part's own state, so a
// part made visible counts even while the window is off screen.
template <typename T>
T* shown(T* part)
{
    return part && !part->isHidden() ? part : nullptr;
}
} // namespace

ProgressStatusRow* OverviewView::progressRow() const { return shown(m_progress); }
InitialScanCard* OverviewView::initialScanCard() const { return shown(m_initialScan); }
QList<MetricCard*> OverviewView::metricCards() const { return shown(m_metricStrip) ? m_metricCards : QList<MetricCard*>(); }
LeaderPanel* OverviewView::diskPanel() const { return shown(m_diskPanel); }
LeaderPanel* OverviewView::memoryPanel() const { return shown(m_memoryPanel); }

OverviewView::OverviewView(AppModel& model, QWidget* parent) : QWidget(parent), m_model(&model)
{
    setObjectName(QStringLiteral("OverviewView"));
    m_content = home::scrollingPage(this, 28, 22);

    // Many changes arrive together during a scan; one redraw follows them.
    shell::refreshOnModelChanges(m_refreshTimer, model, this, [this] { refresh(); });
    refresh();
}

void OverviewView::chooseAnApp(AppModel& model)
{
    if (model.hasCompletedInitialScan()) {
        model.setSelectedSidebarItem(SidebarItem::apps);
        return;
    }
    // Owned by the model: the screen may be gone when the scan ends. The scan
    // reports no error here; the selection changes whatever it found.
    auto* watcher = new QFutureWatcher<void>(&model);
    // Connected before setFuture, so that a scan that ends at once is still noticed.
    QObject::connect(watcher, &QFutureWatcherBase::finished, &model, [watcher, model = QPointer<AppModel>(&model)] {
        watcher->deleteLater();
        if (model)
            model->setSelectedSidebarItem(SidebarItem::apps);
    });
    watcher->setFuture(model.scan(true));
}

void OverviewView::viewRunningApps()
{
    if (m_model)
        m_model->setSelectedSidebarItem(SidebarItem::stubborn);
}

// Works from the model alone, without widgets. The order counts, as refresh gives entry i to card
// i. With 120 applications, 7 of them protected, the first value is "120" and its note starts with
// "7".
QList<OverviewView::Figure> OverviewView::figures(const AppModel& model)
{
    const QString dash = QStringLiteral("-");
    QList<Figure> figures;
    figures.append({model.t(QStringLiteral("appsScanned")), QString::number(model.apps().size()),
                    QString::number(model.protectedApps().size()) + QLatin1Char(' ') + model.t(QStringLiteral("protected"))});

    const QList<AppInfo> disk = model.diskLeaders();
    figures.append({model.t(QStringLiteral("diskLeader")), disk.isEmpty() ? dash : disk.first().totalDiskText(),
                    disk.isEmpty() ? model.t(QStringLiteral("noAppsFound")) : disk.first().name});

    const QList<AppInfo> memory = model.memoryLeaders();
    figures.append({model.t(QStringLiteral("memoryLeader")), memory.isEmpty() ? dash : memory.first().memoryText(),
                    memory.isEmpty() ? model.t(QStringLiteral("noRunningApps")) : memory.first().name});

    // Three outcomes: no scan yet leaves the dash; a scan that found nothing shows 0; a scan with
    // three groups shows 3 and the first group's name.
    Figure leftovers {model.t(QStringLiteral("leftovers")), dash,
                      pickText(model.language(), QStringLiteral("Not scanned yet"), QStringLiteral("尚未扫描"))};
    if (model.hasScannedLeftovers()) {
        leftovers.value = QString::number(model.leftovers().size());
        leftovers.note = model.leftovers().isEmpty() ? model.t(QStringLiteral("noOrphanRemnants"))
                                                     : model.leftovers().first().name;
    }
    figures.append(leftovers);
    return figures;
}

// Needs a live m_model, which refresh has checked. The progress row and the metric cards start
// with empty texts, because refresh fills them in the same pass.
void OverviewView::buildFrame()
{
    AppModel& model = *m_model;
    uninstall::clearLayout(m_content);
    m_metricCards.clear();
    m_diskPanel = nullptr;
    m_memoryPanel = nullptr;
    m_diskShown.clear();
    m_memoryShown.clear();

    m_content->addWidget(new HeaderBlock(model));
    m_startCard = new AnalyzeStartCard(model);
    connect(m_startCard, &AnalyzeStartCard::chooseAnAppPressed, this, [this] {
        if (m_model)
            chooseAnApp(*m_model);
    });
    connect(m_startCard, &AnalyzeStartCard::viewRunningAppsPressed, this, &OverviewView::viewRunningApps);
    m_content->addWidget(m_startCard);

    m_progress = new ProgressStatusRow(QString());
    m_content->addWidget(m_progress);
    m_initialScan = new InitialScanCard(model);
    m_content->addWidget(m_initialScan);

    for (qsizetype i = 0; i < 4; ++i)
        m_metricCards << new MetricCard(QString(), QString(), QString());
    m_metricStrip = shell::halvesRow({m_metricCards.begin(), m_metricCards.end()}, 0, [] { return new home::VerticalDivider; });
    m_metricStrip->setObjectName(QStringLiteral("metricStrip"));
    m_metricStrip->setContentsMargins(0, 6, 0, 6);
    m_content->addWidget(m_metricStrip);
    // The two leader panels side by side, one under the other when the width is short.
    auto* leaders = new QWidget;
    auto* columns = new shell::SideBySideLayout(0, leaders);
    columns->setSpacing(18);
    for (int i = 0; i < 2; ++i) {
        auto* slot = new QWidget(leaders);
        auto* slotLayout = new QVBoxLayout(slot);
        slotLayout->setContentsMargins(0, 0, 0, 0);
        columns->addColumn(slot);
        m_leaderSlots << slotLayout;
    }
    m_content->addWidget(leaders);
    m_content->addStretch(1);
}

void OverviewView::updatePanel(LeaderPanel*& panel, const QString& title, const QList<AppInfo>& apps,
                               QString (AppInfo::*metric)() const, const QString& name, int at)
{
    // Compares pointer values, not variables. While both panels are null the disk list is chosen,
    // so the disk panel must be updated before the memory panel, as refresh does.
    QStringList& shown = panel == m_diskPanel ? m_diskShown : m_memoryShown;
    // The title, then one entry per application; an ending of "2|0|1" means two installers, not
    // protected, icon present. Figures are compared as text, so a change in bytes that leaves the
    // text alone replaces nothing, and neither does one icon taking another's place.
    QStringList face {title};
    for (const AppInfo& app : apps)
        face << app.path + QLatin1Char('|') + app.displayName(m_model->language()) + QLatin1Char('|')
                    + localizedAppStatus(app, m_model->language()) + QLatin1Char('|') + (app.*metric)() + QLatin1Char('|')
                    + QString::number(app.installerCount) + QLatin1Char('|') + QString::number(app.isProtected)
                    + QLatin1Char('|') + QString::number(app.icon.has_value());
    if (panel && face == shown)
        return;
    auto* fresh = new LeaderPanel(*m_model, title, apps, metric);
    fresh->setObjectName(name);
    if (panel) {
        m_leaderSlots[at]->replaceWidget(panel, fresh);
        delete panel;
    } else {
        m_leaderSlots[at]->addWidget(fresh);
    }
    panel = fresh;
    // The reference still names the list picked at the top, although panel has since been
    // assigned.
    shown = face;
}

void OverviewView::refresh()
{
    if (!m_model)
        return;
    AppModel& model = *m_model;
    // Updated in place: the running-state refresh republishes every few
    // seconds, and a rebuild would swallow a click or the keyboard focus.
    const bool dark = platform::Appearance::isDark(palette());
    // m_built forces the first pass, when there is no built language or appearance to compare
    // with.
    if (!m_built || m_builtLanguage != model.language() || m_builtDark != dark) {
        buildFrame();
        m_built = true;
        m_builtLanguage = model.language();
        m_builtDark = dark;
    }

    // Keeps this button from starting a second forced scan while one runs.
    m_startCard->chooseButton()->setEnabled(!model.isScanning());
    const auto status = model.scanStatusText();
    m_progress->setText(status.value_or(QString()));
    m_progress->setVisible(status.has_value());

    const bool completed = model.hasCompletedInitialScan();
    m_initialScan->setVisible(!completed);
    m_metricStrip->setVisible(completed);
    if (completed) {
        const QList<Figure> all = figures(model);
        for (qsizetype i = 0; i < all.size() && i < m_metricCards.size(); ++i)
            m_metricCards[i]->setTexts(all[i].title, all[i].value, all[i].note, model.language());
        updatePanel(m_diskPanel, model.t(QStringLiteral("diskTopOffenders")), model.diskLeaders().mid(0, kPanelRows),
                    &AppInfo::totalDiskText, QStringLiteral("diskPanel"), 0);
        updatePanel(m_memoryPanel, model.t(QStringLiteral("memoryTopOffenders")),
                    model.memoryLeaders().mid(0, kPanelRows), &AppInfo::memoryText, QStringLiteral("memoryPanel"), 1);
    }
    // Outside the block above, so that existing panels are hidden if the completed state is
    // withdrawn; before the first completion there are none.
    if (m_diskPanel)
        m_diskPanel->setVisible(completed);
    if (m_memoryPanel)
        m_memoryPanel->setVisible(completed);
    uninstall::showNewChildren(this);
}

void OverviewView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), AppTheme::workspace().resolved(palette()));
}

void OverviewView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Goes through the timer like a model change; refresh then compares the appearance, so a
    // palette change that stays light or stays dark does not by itself rebuild the frame.
    if (event->type() == QEvent::PaletteChange)
        m_refreshTimer.start();
}

} // namespace sorvane
