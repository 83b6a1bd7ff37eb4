/*
 * Runs the startup-items screen and keeps it in step with the model. Model changes lead through a
 * timer to refresh(), which updates toolbar, progress, note and metric cards and then picks one of
 * three bodies: the placeholder area, the empty card or the list. rebuildList() makes new rows
 * only when a key over the shown data changes, and gives each row callbacks into reviewImpact()
 * and requestDisable(). Showing the screen starts the first scan, and a confirmed disable is
 * handed to the model, whose changes come back through refresh().
 */
#include "startupitems/StartupItemsView.h"

#include "core/AppLanguage.h"
#include "core/AppTheme.h"
#include "model/AppModel.h"
#include "platform/AlertPanel.h"
#include "platform/LoginItemsSettings.h"
#include "shell/ActivitySpinner.h"
#include "shell/EmptyStateCard.h"
#include "shell/KeyboardList.h"
#include "shell/PageLists.h"
#include "shell/ModelRefresh.h"
#include "shell/RoundedPanel.h"
#include "shell/MirelAppearance.h"
#include "shell/RemovalAppIcon.h"
#include "shell/RemovalListPlaceholder.h"
#include "shell/ShellStyle.h"
#include "shell/SymbolImage.h"
#include "shell/WorkspaceHeading.h"
#include "startupitems/StartupItemImpactSheet.h"
#include "startupitems/StartupItemRow.h"
#include "startupitems/StartupMetricCard.h"
#include "uninstall/UninstallStyle.h"

#include <QCollator>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace sorvane {

using namespace uninstall;
using shell::TextStyle;
using shell::textFont;

namespace {

// The rounded, filled box of the progress row, and the list's surface.
shell::RoundedPanel* progressBox()
{
    return new shell::RoundedPanel(MirelAppearance::detail(), std::nullopt, 10);
}

shell::RoundedPanel* listSurface()
{
    return new shell::RoundedPanel(AppTheme::surface(), std::nullopt, 12);
}

// openLoginItemsSettings() tries these in order and stops at the first that opens, so the
// preferred link belongs first.
const QString loginItemsLinks[] = {
    QStringLiteral("x-apple.systempreferences:com.apple.LoginItems-Settings.extension"),
    QStringLiteral("x-apple.systempreferences:com.apple.preference.users?LoginItems"),
};

} // namespace

// Makes the lasting widgets once, mostly without text, and lets the closing refresh() fill them
// in. The heading and the empty card are not made here; refresh() creates them when needed and
// inserts them into m_column by position.
StartupItemsView::StartupItemsView(AppModel* model, QWidget* parent)
    : QWidget(parent), m_model(model), m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
    setObjectName(QStringLiteral("StartupItemsView"));
    shell::refreshOnModelChanges(m_refreshTimer, *model, this, [this] { refresh(); });
    // One tick a second suits a text that counts whole seconds. The timer runs only during a scan:
    // refresh() starts and stops it.
    m_elapsedTimer.setInterval(1000);
    connect(&m_elapsedTimer, &QTimer::timeout, this, &StartupItemsView::tick);

    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(28, 28, 28, 28);
    m_column->setSpacing(22);

    auto* toolbar = new QHBoxLayout;
    toolbar->setSpacing(12);
    m_settings = new QPushButton;
    m_settings->setObjectName(QStringLiteral("loginItemsSettings"));
    m_settings->setAutoDefault(false);
    connect(m_settings, &QPushButton::clicked, this, &StartupItemsView::openLoginItemsSettings);
    toolbar->addWidget(m_settings);
    toolbar->addStretch(1);
    m_filterName = textLabel(QString(), textFont(TextStyle::subheadline, QFont::Medium));
    m_filterName->setObjectName(QStringLiteral("filterName"));
    toolbar->addWidget(m_filterName);
    m_showAll = new QPushButton;
    m_showAll->setObjectName(QStringLiteral("showAll"));
    m_showAll->setAutoDefault(false);
    connect(m_showAll, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->setStartupAppFilter(std::nullopt);
    });
    toolbar->addWidget(m_showAll);
    m_rescan = new QPushButton;
    m_rescan->setObjectName(QStringLiteral("rescan"));
    m_rescan->setAutoDefault(false);
    connect(m_rescan, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->startStartupScan();
    });
    toolbar->addWidget(m_rescan);
    m_column->addLayout(toolbar);

    m_progressRow = progressBox();
    m_progressRow->setObjectName(QStringLiteral("progressRow"));
    auto* progress = new QHBoxLayout(m_progressRow);
    progress->setContentsMargins(12, 12, 12, 12);
    progress->setSpacing(12);
    progress->addWidget(new shell::ActivitySpinner(shell::ActivitySpinner::Size::small));
    auto* progressTexts = new QVBoxLayout;
    progressTexts->setSpacing(4);
    m_progressText = textLabel(QString(), textFont(TextStyle::callout));
    m_elapsed = textLabel(QString(), textFont(TextStyle::caption));
    m_elapsed->setObjectName(QStringLiteral("elapsed"));
    progressTexts->addWidget(m_progressText);
    progressTexts->addWidget(m_elapsed);
    progress->addLayout(progressTexts, 1);
    m_cancel = new QPushButton;
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->cancelStartupScan();
    });
    progress->addWidget(m_cancel);
    m_column->addWidget(m_progressRow);
    m_note = wrappingLabel(QString(), textFont(TextStyle::callout));
    m_note->setObjectName(QStringLiteral("statusNote"));
    m_column->addWidget(m_note);

    auto* metrics = new QHBoxLayout;
    metrics->setSpacing(12);
    // refresh() fills the cards by index: 0 for all matched items, 1 for manageable ones, 2 for
    // read-only ones. The count here must cover those indices.
    for (int i = 0; i < 3; ++i) {
        auto* card = new StartupMetricCard(QString(), QString(), QString());
        m_cards.append(card);
        metrics->addWidget(card, 1);
    }
    m_column->addLayout(metrics);

    m_listArea = new QStackedWidget;
    m_placeholderArea = new QScrollArea;
    m_placeholderArea->setWidgetResizable(true);
    auto* placeholderHolder = new QWidget;
    auto* placeholderLayout = new QVBoxLayout(placeholderHolder);
    placeholderLayout->setContentsMargins(20, 20, 20, 20);
    // The stretch must stay behind the placeholder, which refresh() inserts at index 0, so that
    // the placeholder sits at the top and the spare height falls below it.
    placeholderLayout->addStretch(1);
    m_placeholderArea->setWidget(placeholderHolder);
    shell::makeTransparent(m_placeholderArea);
    m_listArea->addWidget(m_placeholderArea);
    m_list = new QScrollArea;
    m_list->setObjectName(QStringLiteral("startupList"));
    m_list->setWidgetResizable(true);
    // Holds an empty surface until the first rebuildList(), which replaces it together with its
    // rows. Only the surfaces made there carry the event filter.
    m_list->setWidget(listSurface());
    shell::makeTransparent(m_list);
    m_listArea->addWidget(m_list);
    // The list takes what the other parts leave; the spacer below only grows
    // while the list is hidden behind the empty state. Its least height is the
    // list's own, so a page too short for it can make it as tall as its rows.
    shell::setOwnListMinimum(m_list, minimumListHeight);
    m_column->addWidget(m_listArea, 1);

    m_footnote = wrappingLabel(QString(), textFont(TextStyle::caption));
    m_column->addWidget(m_footnote);
    m_column->addStretch(0);
    refresh();
}

// Deletes the sheet here, while the view's members still exist. Left to the base destructor, which
// deletes child widgets, it would go only after those members were destroyed.
StartupItemsView::~StartupItemsView() { delete m_impactSheet; }

QString StartupItemsView::pair(const QString& english, const QString& chinese) const
{
    return pickText(m_model ? m_model->language() : QString(), english, chinese);
}

// The one source for what the screen lists and counts: applications with at least one item,
// narrowed to the filtered id if a filter is set. A filter that matches none of them gives an
// empty list, and with it the empty card.
QList<AppInfo> StartupItemsView::appsWithStartupItems() const
{
    QList<AppInfo> kept;
    if (!m_model)
        return kept;
    const std::optional<QString> filter = m_model->startupAppFilter();
    for (const AppInfo& app : m_model->startupApps()) {
        if (!app.launchAgents.isEmpty() && (!filter || *filter == app.id))
            kept.append(app);
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // More items come first, then names by locale without regard to case. For example, b with 1
    // item, C with 3 and A with 1 come out as C, A, b. The sort is stable, so applications that
    // compare equal keep the model's order.
    std::stable_sort(kept.begin(), kept.end(), [&collator](const AppInfo& a, const AppInfo& b) {
        if (a.launchAgents.size() != b.launchAgents.size())
            return a.launchAgents.size() > b.launchAgents.size();
        return collator.compare(a.name, b.name) < 0;
    });
    return kept;
}

// Counts items, not applications, and works on the filtered list, so the metric cards follow the
// filter too.
int StartupItemsView::startupItemCount() const
{
    int count = 0;
    for (const AppInfo& app : appsWithStartupItems())
        count += int(app.launchAgents.size());
    return count;
}

// Goes by requiresAdmin alone. An item counted here can still have its button off, because
// StartupItemRow::canDisable() applies further tests such as protection and a running cleanup.
int StartupItemsView::userManageableCount() const
{
    int count = 0;
    for (const AppInfo& app : appsWithStartupItems())
        count += int(std::count_if(app.launchAgents.begin(), app.launchAgents.end(),
                                   [](const LaunchAgentInfo& agent) { return !agent.requiresAdmin; }));
    return count;
}

// For example, 2999 ms give 2 seconds. A start 1500 ms after the tick gives -1 from the division,
// which is then raised to 0.
QString StartupItemsView::elapsedText(const QDateTime& start, const QDateTime& tick, const QString& language)
{
    const qint64 ms = start.msecsTo(tick);
    // Whole seconds, truncated toward zero; a start after the tick shows 0.
    const qint64 seconds = std::max<qint64>(0, ms / 1000);
    const QString n = QString::number(seconds);
    return pickText(language, n + QStringLiteral("s elapsed · Read-only check. Nothing will be disabled."),
                    QStringLiteral("已用时 ") + n + QStringLiteral(" 秒 · 只读取配置，不会停用任何项目。"));
}

// Returns silently at the first link that opens. Only when none does is the user told, through the
// model, where to find the settings by hand.
void StartupItemsView::openLoginItemsSettings()
{
    for (const QString& link : loginItemsLinks) {
        if (platform::LoginItemsSettings::open(link))
            return;
    }
    if (m_model)
        m_model->presentAction(pair(QStringLiteral("Could not open the desktop's startup settings. Manage startup programs in your desktop's "
                                                "startup applications settings, or in the folder ~/.config/autostart."),
                                    QStringLiteral("无法打开桌面的启动设置。请在桌面的“启动应用程序”设置中管理开机启动的程序，或查看 ~/.config/autostart 文件夹。")),
                               ActionResultKind::warning, std::nullopt, std::nullopt, std::nullopt);
}

// Asks for confirmation and then passes the definition's plan item to the model. The plan item is
// looked up again here, so a request without one ends before an alert appears.
void StartupItemsView::requestDisable(const AppInfo& app, const LaunchAgentInfo& agent)
{
    const std::optional<CleanupCandidate> candidate = StartupItemSelection::definitionCandidate(app, agent);
    // A set m_pendingDisable means a confirmation is already open. A second request made while it
    // is up is dropped, so it cannot replace the item being confirmed.
    if (!candidate || !m_model || m_pendingDisable)
        return;
    // Copies the application, the item and the plan item before the alert opens, so a model change
    // during the wait does not alter what the user is confirming.
    m_pendingDisable = StartupItemSelection {app, agent, *candidate};
    const QString language = m_model->language();
    platform::AlertPanel::Alert alert;
    alert.style = platform::AlertPanel::Style::warning;
    alert.messageText = pair(QStringLiteral("Disable this startup item?"), QStringLiteral("停用这个启动项？"));
    alert.informativeText = agent.functionalImpact(app.name, language) + QStringLiteral("\n\n")
                            + pair(QStringLiteral("Confirming will unload ") + agent.label
                                       + QStringLiteral(" and move its current-user startup definition to Trash. The app and personal files will remain in place."),
                                   QStringLiteral("确认后会停止 ") + agent.label
                                       + QStringLiteral("，并将其用户级启动配置移到回收站。App 本体和个人文件不会被删除。"));
    // The destructive button takes a click; Escape cancels.
    alert.buttons = {{pair(QStringLiteral("Disable and Move to Trash"), QStringLiteral("停用并移到回收站")), QString()},
                     {m_model->t(QStringLiteral("cancel")), platform::AlertPanel::escapeKey}};
    // The view may be destroyed while the alert is open. The guarded pointer then becomes null,
    // and no member may be touched after runModal() until it has been tested.
    const QPointer<StartupItemsView> self(this);
    const int response = platform::AlertPanel::runModal(alert);
    if (!self)
        return;
    const std::optional<StartupItemSelection> selection = m_pendingDisable;
    // Cleared before the response is looked at, so a cancelled confirmation also makes way for the
    // next request.
    m_pendingDisable.reset();
    // Only the first button goes ahead, and any other response counts as a cancel. This relies on
    // the destructive button being first in alert.buttons. The model is tested again because it
    // may have gone during the wait.
    if (response != platform::AlertPanel::firstButtonReturn || !selection || !m_model)
        return;
    // The run reports its outcome through the model; nothing waits on it here.
    m_model->moveCleanupCandidatesToTrash(selection->app, {selection->candidate}, false, false);
}

// Keeps at most one current sheet: a request made while another sheet exists replaces it, and
// m_impactSelection always belongs to the newer one.
void StartupItemsView::reviewImpact(const AppInfo& app, const LaunchAgentInfo& agent)
{
    if (!m_model)
        return;
    // deleteLater() puts off the deletion until control is back in the event loop, so a sheet that
    // is still handling an event is not destroyed under it.
    if (m_impactSheet)
        m_impactSheet->deleteLater();
    m_impactSelection = StartupItemImpactSelection {app, agent};
    auto* sheet = new StartupItemImpactSheet(m_model, *m_impactSelection, this);
    m_impactSheet = sheet;
    // A replaced sheet may finish after its successor has opened. Comparing the pointers lets only
    // the current sheet clear the shared state, while the finished sheet is scheduled for deletion
    // either way.
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        if (m_impactSheet == sheet) {
            m_impactSheet = nullptr;
            m_impactSelection.reset();
        }
        sheet->deleteLater();
    });
    // open() shows the sheet window-modal and returns at once, so the clean-up has to sit in the
    // finished handler above and not after this call.
    sheet->open();
}

QList<StartupItemRow*> StartupItemsView::rows() const { return m_rows; }
QString StartupItemsView::statusText() const
{
    // The progress text goes before the note. isHidden() tells whether the row itself was hidden,
    // so the answer also holds while the whole view is off screen, where isVisible() would be
    // false.
    if (!m_progressRow->isHidden())
        return m_progressText->text();
    return m_note->isHidden() ? QString() : m_note->text();
}
QString StartupItemsView::elapsedLine() const { return m_progressRow->isHidden() ? QString() : m_elapsed->text(); }
QString StartupItemsView::filterName() const { return m_filterName->isHidden() ? QString() : m_filterName->text(); }
QStringList StartupItemsView::sectionTitles() const { return m_sectionTitles; }
QString StartupItemsView::listState() const { return m_listState; }
QWidget* StartupItemsView::listArea() const { return m_listArea; }

void StartupItemsView::tick()
{
    if (!m_model)
        return;
    const QDateTime now = m_clock();
    // If the model has no start time, the current time takes its place and the text shows 0
    // seconds.
    m_elapsed->setText(elapsedText(m_model->startupScanStartedAt().value_or(now), now, m_model->language()));
}

void StartupItemsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Starts a scan by itself only while there is no result yet. After a cancel or a failure the
    // user has to choose Retry; without those two tests, each return to the screen would start the
    // scan again.
    if (m_model && !m_model->hasScannedStartupItems() && !m_model->startupScanCancelled() && !m_model->startupScanFailed())
        m_model->startStartupScan();
    refresh();
}

void StartupItemsView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Goes through the refresh timer instead of calling refresh(). Starting a running timer
    // restarts it, so a burst of resize events need not cost a full refresh each.
    m_refreshTimer.start();
}

// Needs a model: the pointer is dereferenced without a test, and refresh(), the caller, has
// already checked it.
void StartupItemsView::rebuildList()
{
    const AppModel& model = *m_model;
    const QList<AppInfo> apps = appsWithStartupItems();
    // The list is built again only when what it shows changed.
    QString key = model.language();
    // Each application adds its id, running flag, a hash of its items, the number of plan items
    // and the protected flag. For language L and a running, unprotected application A with 2 plan
    // items the key is "L|A1", the hash, then "20". Anything new that the rows depend on has to
    // join the key, or a change to it will not rebuild them.
    for (const AppInfo& app : apps) {
        key += QLatin1Char('|') + app.id + QLatin1Char(app.isRunning ? '1' : '0') + QString::number(qHash(app.launchAgents))
               + QString::number(app.cleanupCandidates.size()) + QString::number(app.isProtected);
    }
    if (key == m_listKey)
        return;
    m_listKey = key;
    QWidget* surface = listSurface();
    auto* column = new QVBoxLayout(surface);
    column->setContentsMargins(14, 8, 14, 8);
    column->setSpacing(0);
    // Emptied while the old rows are still alive. They are deleted with their surface further
    // down, and m_rows must not keep pointers to them.
    m_rows.clear();
    m_sectionTitles.clear();
    const QString language = model.language();
    const QColor secondary = shell::secondaryTextColor(this);
    for (const AppInfo& app : apps) {
        auto* header = new QHBoxLayout;
        header->setSpacing(10);
        header->setContentsMargins(0, 10, 0, 4);
        header->addWidget(new RemovalAppIcon(app, 28));
        QLabel* name = textLabel(app.displayName(language), textFont(TextStyle::headline));
        name->setObjectName(QStringLiteral("sectionTitle"));
        setColor(name, shell::primaryTextColor(this));
        m_sectionTitles << name->text();
        header->addWidget(name, 1);
        QLabel* running = textLabel(app.isRunning ? pair(QStringLiteral("App or bundled process detected"), QStringLiteral("检测到 App 或包内进程"))
                                                  : pair(QStringLiteral("No app process detected"), QStringLiteral("未检测到 App 进程")),
                                    textFont(TextStyle::caption));
        setColor(running, secondary);
        header->addWidget(running);
        column->addLayout(header);
        for (const LaunchAgentInfo& agent : app.launchAgents) {
            // The callbacks capture app and agent by value. The loop variables refer to the local
            // list, which is gone when this function returns, long before a button is pressed.
            auto* row = new StartupItemRow(
                m_model, app, agent, [this, app, agent] { reviewImpact(app, agent); },
                [this, app, agent] { requestDisable(app, agent); });
            m_rows.append(row);
            column->addWidget(row);
            column->addWidget(new Divider);
        }
    }
    column->addStretch(1);
    // takeWidget() gives ownership back to the caller, so the old surface must be deleted here,
    // and its rows go with it. setWidget() then makes the scroll area own the new one.
    delete m_list->takeWidget();
    m_list->setWidget(surface);
    shell::makeTransparent(m_list);
    // Lets eventFilter() notice when a row folds or unfolds. The filter has to be installed on
    // each new surface, since the old one is gone.
    surface->installEventFilter(this);
    fitListToRows();
}

// Gives the list a minimum height that fits three item rows but never drops below
// minimumListHeight. With fewer or shorter rows the constant decides, with unfolded rows usually
// the measured height.
void StartupItemsView::fitListToRows()
{
    const int rows = shell::heightForRows(m_list, 3, [](const QWidget* widget) { return qobject_cast<const StartupItemRow*>(widget); });
    shell::setOwnListMinimum(m_list, std::max(minimumListHeight, rows));
}

// The call is queued, so the height is measured after the current layout or resize event has been
// handled and the minimum is not changed in the middle of it. Events are only watched and go on to
// the base class.
bool StartupItemsView::eventFilter(QObject* watched, QEvent* event)
{
    // An item that unfolds or folds changes what three items need.
    if (watched == m_list->widget() && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize))
        QMetaObject::invokeMethod(this, &StartupItemsView::fitListToRows, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

// Can run repeatedly, because each part is set from the model's present state. Widgets that take
// their title at creation are replaced only when that title differs, which is how a language
// change reaches them.
void StartupItemsView::refresh()
{
    if (!m_model)
        return;
    const AppModel& model = *m_model;
    const QString language = model.language();
    const bool chinese = isSimplifiedChinese(language);
    const QColor secondary = shell::secondaryTextColor(this);
    const bool scanning = model.isScanningStartup();
    const bool scanned = model.hasScannedStartupItems();

    // The heading's texts are fixed when it is made.
    const QString headingTitle = pair(QStringLiteral("Startup Items"), QStringLiteral("启动项管理"));
    if (!m_heading || static_cast<WorkspaceHeading*>(m_heading)->title() != headingTitle) {
        delete m_heading;
        m_heading = new WorkspaceHeading(headingTitle, pair(QStringLiteral("Review how apps can start automatically. A startup item does not mean the app is running."),
                                                            QStringLiteral("查看应用的自动启动配置。有启动项不代表应用当前正在运行。")));
        // Index 0 puts the heading above the toolbar, which the constructor added first.
        m_column->insertWidget(0, m_heading);
    }

    m_settings->setText(pair(QStringLiteral("Open Autostart Folder"), QStringLiteral("打开自启动文件夹")));
    m_settings->setIcon(shell::SymbolImage::icon(QStringLiteral("gearshape"), shell::primaryTextColor(this), 14));
    const std::optional<QString> filter = model.startupAppFilter();
    m_filterName->setVisible(filter.has_value());
    m_showAll->setVisible(filter.has_value());
    if (filter) {
        // Looks through model.apps(), not startupApps(), so a filtered application can be named
        // even if it is missing from the startup results. An unknown id leaves the name blank.
        QString name;
        for (const AppInfo& app : model.apps()) {
            if (app.id == *filter) {
                name = app.name;
                break;
            }
        }
        m_filterName->setText(name);
        setColor(m_filterName, shell::primaryTextColor(this));
        m_showAll->setText(pair(QStringLiteral("Show all"), QStringLiteral("显示全部")));
    }
    // Cancelled and failed runs both turn the rescan button into Retry. If both flags were set,
    // the note below would give the failure text.
    const bool retry = model.startupScanCancelled() || model.startupScanFailed();
    m_rescan->setText(retry ? pair(QStringLiteral("Retry"), QStringLiteral("重试")) : model.t(QStringLiteral("rescan")));
    m_rescan->setIcon(shell::SymbolImage::icon(QStringLiteral("arrow.clockwise"), shell::primaryTextColor(this), 14));
    m_rescan->setEnabled(!scanning && !model.cleanupInProgress());

    m_progressRow->setVisible(scanning);
    if (scanning) {
        m_progressText->setText(model.startupProgress().text(chinese));
        setColor(m_progressText, shell::primaryTextColor(this));
        setColor(m_elapsed, secondary);
        m_cancel->setText(model.t(QStringLiteral("cancel")));
        // refresh() may run many times during a scan, and start() on a running timer begins its
        // interval anew. Without this test, frequent refreshes could keep putting off the next
        // tick.
        if (!m_elapsedTimer.isActive()) {
            m_elapsedTimer.start();
        }
        // Fills in the elapsed time at once, since the timer's first tick comes only after a
        // second.
        tick();
    } else {
        m_elapsedTimer.stop();
    }
    // A running scan hides the note, even if the flag of an earlier cancelled or failed run were
    // still set.
    const bool showNote = !scanning && retry;
    m_note->setVisible(showNote);
    if (showNote)
        m_note->setText(model.startupScanFailed()
                            ? pair(QStringLiteral("Check could not finish. Retry to try again. Previous results are unchanged."),
                                   QStringLiteral("检查未完成，请重试。已有结果保持不变。"))
                            : pair(QStringLiteral("Check cancelled. No startup items were changed. Choose Retry to check again."),
                                   QStringLiteral("已取消检查，未修改任何启动项。可点击“重试”重新检查。")));
    setColor(m_note, secondary);

    const int all = startupItemCount();
    const int manageable = userManageableCount();
    // Shows "…" until a scan has given a result, because a 0 would claim that nothing was found.
    auto value = [scanned](int n) { return scanned ? QString::number(n) : QStringLiteral("…"); };
    m_cards[0]->setTexts(pair(QStringLiteral("Matched startup items"), QStringLiteral("已匹配启动项")), value(all),
                         pair(QStringLiteral("Matched by app and program path"), QStringLiteral("按 App 和程序路径匹配")));
    m_cards[1]->setTexts(pair(QStringLiteral("Manageable"), QStringLiteral("可管理")), value(manageable),
                         pair(QStringLiteral("Current-account background items only"), QStringLiteral("仅限当前账户的后台启动项")));
    // Both counts come from the same filtered list, so the rest is the read-only share: 5 matched
    // with 3 manageable leave 2.
    m_cards[2]->setTexts(pair(QStringLiteral("System-level, read only"), QStringLiteral("系统级，只读")), value(std::max(0, all - manageable)),
                         pair(QStringLiteral("This version does not change them"), QStringLiteral("当前版本不会修改")));

    // The body depends first on whether there is a result, not on whether a scan is running. A
    // rescan therefore leaves the earlier list or empty card in place as long as
    // hasScannedStartupItems() stays true.
    auto* placeholderLayout = static_cast<QVBoxLayout*>(m_placeholderArea->widget()->layout());
    if (!scanned) {
        // The scrolling area, with the placeholder while the inspection runs.
        const bool wantPlaceholder = scanning;
        RemovalListPlaceholder* current = m_placeholderArea->widget()->findChild<RemovalListPlaceholder*>();
        const QString title = pair(QStringLiteral("Finding startup items"), QStringLiteral("正在识别启动项"));
        // An existing placeholder is dropped when no scan is running or when its title is in
        // another language. Otherwise it is kept, so repeated refreshes do not stack up several.
        if (current && (!wantPlaceholder || current->title() != title)) {
            delete current;
            current = nullptr;
        }
        if (wantPlaceholder && !current)
            placeholderLayout->insertWidget(0, new RemovalListPlaceholder(title));
        // "emptyArea" is the case with neither result nor running scan, for instance after the
        // first scan was cancelled. The area then stays blank and the note above explains why.
        m_listState = wantPlaceholder ? QStringLiteral("placeholder") : QStringLiteral("emptyArea");
        m_listArea->setCurrentWidget(m_placeholderArea);
        m_listArea->show();
        if (m_empty)
            m_empty->hide();
    } else if (appsWithStartupItems().isEmpty()) {
        const QString title = pair(QStringLiteral("No matching startup definitions"), QStringLiteral("未发现匹配的启动配置"));
        if (!m_empty || static_cast<EmptyStateCard*>(m_empty)->title() != title) {
            delete m_empty;
            m_empty = new EmptyStateCard(QStringLiteral("bolt.horizontal.circle"), title,
                                         pair(QStringLiteral("Some apps start through the desktop's autostart entries (~/.config/autostart) "
                                                             "or systemd user services; review those in your desktop's startup settings or "
                                                             "with \"systemctl --user list-unit-files\"."),
                                              QStringLiteral("部分 App 通过桌面的自动启动项（~/.config/autostart）或 systemd 用户服务启动，请在桌面的启动设置中查看，"
                                                             "或运行“systemctl --user list-unit-files”。")));
            // Inserted at the list area's own index, so the card takes its place on the page. The
            // area is hidden but stays in the layout, which keeps indexOf() valid.
            m_column->insertWidget(m_column->indexOf(m_listArea), m_empty);
        }
        m_empty->show();
        m_listArea->hide();
        m_listState = QStringLiteral("empty");
    } else {
        if (m_empty)
            m_empty->hide();
        // Returns early when the key is unchanged, which keeps the existing rows and with them
        // their fold state. Newly built rows start folded.
        rebuildList();
        m_listArea->setCurrentWidget(m_list);
        m_listArea->show();
        m_listState = QStringLiteral("list");
        // Nothing in the list reacts while an inspection or a removal runs.
        m_list->setEnabled(!scanning && !model.cleanupInProgress());
        // The key holds no cleanup or scan state, so rows that were kept must be refreshed here
        // for their disable buttons to follow it.
        for (StartupItemRow* row : m_rows)
            row->refresh();
    }

    m_footnote->setText(pair(QStringLiteral("Review the impact before confirming. Only current-user definitions can be disabled; system items stay locked. Programs in the desktop's autostart folder are not listed here."),
                             QStringLiteral("停用前会说明影响并请你确认。仅处理当前用户的配置，系统级项目保持锁定。桌面自启动文件夹中的程序不在此列出。")));
    setColor(m_footnote, secondary);
    showNewChildren(this);
    update();
}

// Fills the whole view before the child widgets paint on top. The colour is resolved at each
// paint, so it follows the palette without being stored.
void StartupItemsView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), AppTheme::background().resolved(palette()));
}

void StartupItemsView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        // The key holds no colours, and section titles get theirs only in rebuildList(). Clearing
        // the key makes the next refresh build the list again in the new palette.
        m_listKey.clear();
        m_refreshTimer.start();
    }
}

StartupItemImpactSheet* StartupItemsView::presentedImpactSheet() const { return m_impactSheet; }

} // namespace sorvane
