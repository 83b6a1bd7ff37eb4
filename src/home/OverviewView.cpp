#include "home/OverviewView.h"

#include "core/AppLanguage.h"
#include "core/AppTheme.h"
#include "home/AnalyzeStartCard.h"
#include "home/HeaderBlock.h"
#include "home/HomeStyle.h"
#include "home/InitialScanCard.h"
#include "home/LeaderPanel.h"
#include "home/MetricCard.h"
#include "model/AppModel.h"
#include "shell/ModelRefresh.h"
#include "shell/ProgressStatusRow.h"
#include "shell/ShellStyle.h"
#include "uninstall/UninstallStyle.h"

#include <QEvent>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace sorvane {

namespace {
constexpr int kPanelRows = 5;
} // namespace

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

void OverviewView::refresh()
{
    if (!m_model)
        return;
    AppModel& model = *m_model;
    uninstall::clearLayout(m_content);
    m_progress = nullptr;
    m_initialScan = nullptr;
    m_metricCards.clear();
    m_diskPanel = nullptr;
    m_memoryPanel = nullptr;

    m_content->addWidget(new HeaderBlock(model));
    m_startCard = new AnalyzeStartCard(model);
    connect(m_startCard, &AnalyzeStartCard::chooseAnAppPressed, this, [this] {
        if (m_model)
            chooseAnApp(*m_model);
    });
    connect(m_startCard, &AnalyzeStartCard::viewRunningAppsPressed, this, &OverviewView::viewRunningApps);
    m_content->addWidget(m_startCard);

    if (const auto status = model.scanStatusText()) {
        m_progress = new ProgressStatusRow(*status);
        m_content->addWidget(m_progress);
    }

    if (!model.hasCompletedInitialScan()) {
        m_initialScan = new InitialScanCard(model);
        m_content->addWidget(m_initialScan);
    } else {
        auto* strip = new QWidget;
        strip->setObjectName(QStringLiteral("metricStrip"));
        auto* cards = new QHBoxLayout(strip);
        cards->setContentsMargins(0, 6, 0, 6);
        cards->setSpacing(0);
        const QList<Figure> all = figures(model);
        for (qsizetype i = 0; i < all.size(); ++i) {
            if (i > 0)
                cards->addWidget(new home::VerticalDivider);
            auto* card = new MetricCard(all[i].title, all[i].value, all[i].note);
            cards->addWidget(card, 1);
            m_metricCards << card;
        }
        m_content->addWidget(strip);

        auto* leaders = new QHBoxLayout;
        leaders->setSpacing(18);
        m_diskPanel = new LeaderPanel(model, model.t(QStringLiteral("diskTopOffenders")),
                                      model.diskLeaders().mid(0, kPanelRows), &AppInfo::totalDiskText);
        m_diskPanel->setObjectName(QStringLiteral("diskPanel"));
        leaders->addWidget(m_diskPanel, 1, Qt::AlignTop);
        m_memoryPanel = new LeaderPanel(model, model.t(QStringLiteral("memoryTopOffenders")),
                                        model.memoryLeaders().mid(0, kPanelRows), &AppInfo::memoryText);
        m_memoryPanel->setObjectName(QStringLiteral("memoryPanel"));
        leaders->addWidget(m_memoryPanel, 1, Qt::AlignTop);
        m_content->addLayout(leaders);
    }
    m_content->addStretch(1);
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
    if (event->type() == QEvent::PaletteChange)
        m_refreshTimer.start();
}

} // namespace sorvane
