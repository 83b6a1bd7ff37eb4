/*
 * Shows the state of system memory and a searchable list of running apps, and lets the user quit
 * apps after a confirmation. The monitor holds the readings, selection and results; this view
 * keeps only the search text, sort choice and visibility switches, and repaints from the monitor
 * whenever one of the connected signals fires. Readings come from a chain of timed refreshes that
 * lives while its cancellation token is unset; showing, hiding and activity changes end that chain
 * or start a new one. Quit requests from both buttons pass through one confirmation sheet before
 * the monitor acts. The page must be built before the refresh methods have widgets to fill, and a
 * language change builds it anew.
 */
#include "performance/MemoryWorkspaceView.h"

#include "core/AppLanguage.h"
#include "core/DezazerUredode.h"
#include "core/I18n.h"
#include "core/SearchMatcher.h"
#include "model/AppModel.h"
#include "performance/MemoryWorkspaceText.h"
#include "performance/QuitConfirmationSheet.h"
#include "performance/ResourceAppRowView.h"
#include "platform/ActiveWindow.h"
#include "removalworkspace/ElidedLabel.h"
#include "shell/AvailableHeight.h"
#include "shell/PageLists.h"
#include "shell/ProminentButton.h"
#include "shell/RoundedPanel.h"
#include "shell/RunningStatePoller.h"
#include "shell/SearchBar.h"
#include "shell/ShellStyle.h"
#include "shell/WorkspaceHeading.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace sorvane {

namespace T = MemoryWorkspaceText;

namespace {

// A rounded fill behind its content.
shell::RoundedPanel* roundedCard(const AdaptiveColor& fill, qreal radius, QWidget* parent)
{
    return new shell::RoundedPanel(fill, std::nullopt, radius, parent);
}

// The muted colour is resolved once, from the parent's palette at creation; pass false to leave
// the label's own colour in place.
QLabel* caption(const QString& text, QWidget* parent, bool muted = true)
{
    QLabel* label = shell::plainLabel(text, parent);
    label->setFont(shell::textFont(shell::TextStyle::caption));
    // Wraps rather than widening the page past a narrow window.
    label->setWordWrap(true);
    if (muted)
        shell::setLabelColor(label, DezazerUredode::muted().resolved(parent->palette()));
    return label;
}

QProgressBar* busyIndicator(QWidget* parent)
{
    auto* bar = new QProgressBar(parent);
    // Equal minimum and maximum put the bar in its indeterminate mode, since the work has no
    // measurable progress.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(120);
    return bar;
}

} // namespace

// The monitor is created without a parent here because the constructor it delegates to adopts it.
MemoryWorkspaceView::MemoryWorkspaceView(AppModel& model, QWidget* parent)
    : MemoryWorkspaceView(model, new ResourceMonitor, parent)
{
}

// Takes ownership of the monitor, so a caller that passes its own must not delete it afterwards or
// expect it to outlive the view.
MemoryWorkspaceView::MemoryWorkspaceView(AppModel& model, ResourceMonitor* monitor, QWidget* parent)
    : ThemedWidget(parent)
    , m_model(model)
    , m_monitor(monitor)
    , m_appActive(QGuiApplication::applicationState() == Qt::ApplicationActive)
{
    m_monitor->setParent(this);
    m_stack = new QVBoxLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    // Must exist before buildPage runs, because applyCompactness reads its value there. The
    // callback ignores its argument and reads the same value, so both paths give one result.
    m_available = new shell::AvailableHeight(this, [this](int) { applyCompactness(); });
    // Texts are fixed into the widgets as they are created, so a new language needs a new page
    // rather than a refresh.
    connect(&m_model, &AppModel::languageChanged, this, &MemoryWorkspaceView::buildPage);
    // The list deduces a single pointer type, so a signal can join it only if it has the same
    // signature as the others. One handler serves them all by redrawing from the monitor's current
    // state, which makes the order of signals irrelevant.
    for (auto signal : {&ResourceMonitor::snapshotChanged, &ResourceMonitor::selectionChanged,
                        &ResourceMonitor::isRefreshingChanged, &ResourceMonitor::isQuittingChanged,
                        &ResourceMonitor::isPreparingQuickQuitChanged, &ResourceMonitor::activeQuickQuitPlanChanged,
                        &ResourceMonitor::resultsChanged, &ResourceMonitor::beforeQuitChanged,
                        &ResourceMonitor::afterQuitChanged})
        connect(m_monitor, signal, this, &MemoryWorkspaceView::refreshState);
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { setAppActive(state == Qt::ApplicationActive); });
    // Installed on the application so that state changes of other windows are seen too. The filter
    // therefore runs for a great many events and has to stay cheap.
    qApp->installEventFilter(this);
    buildPage();
}

MemoryWorkspaceView::~MemoryWorkspaceView()
{
    // Raising the token stops a refresh chain still in flight from scheduling another step.
    stopPolling();
    // The application object may already be gone when a widget is destroyed late in shutdown.
    if (qApp)
        qApp->removeEventFilter(this);
}

QString MemoryWorkspaceView::text(const QString& chinese, const QString& english) const
{
    return T::text(m_model.language(), chinese, english);
}

QString MemoryWorkspaceView::bytes(std::optional<std::uint64_t> value) const
{
    return T::bytes(m_model.language(), value);
}

// Applies only the search, keeping the snapshot's order. Before the first reading the result is
// empty, which callers cannot tell from a search without matches unless they check the snapshot
// themselves.
QList<ResourceAppRow> MemoryWorkspaceView::matchingRows() const
{
    QList<ResourceAppRow> result;
    if (!m_monitor->snapshot())
        return result;
    for (const ResourceAppRow& row : m_monitor->snapshot()->rows) {
        if (SearchMatcher::matches(m_search, {row.name, row.bundleID}))
            result.append(row);
    }
    return result;
}

// Counts within the search matches, not the whole snapshot, and does so whether or not those rows
// are currently shown. The toggle's number thus follows the search.
int MemoryWorkspaceView::unavailableCount() const
{
    const QList<ResourceAppRow> matching = matchingRows();
    return int(std::count_if(matching.cbegin(), matching.cend(), [](const ResourceAppRow& r) { return !r.canQuit(); }));
}

// The rows on screen: the search matches, less those that cannot quit unless they are asked for.
// With 10 matches of which 3 cannot quit, this gives 7 rows, or 10 with the toggle on, while
// unavailableCount stays 3.
QList<ResourceAppRow> MemoryWorkspaceView::rows() const
{
    QList<ResourceAppRow> result;
    for (const ResourceAppRow& row : matchingRows()) {
        if (m_showUnavailable || row.canQuit())
            result.append(row);
    }
    return result;
}

QString MemoryWorkspaceView::pressureLabel() const
{
    // Without a snapshot the level is absent, which the text function reports as unknown.
    const auto& snapshot = m_monitor->snapshot();
    return T::pressureLabel(m_model.language(), snapshot ? snapshot->system.pressure : std::nullopt);
}

void MemoryWorkspaceView::setAppActive(bool active)
{
    if (m_appActive == active)
        return;
    m_appActive = active;
    // One call covers both directions: it ends the current chain, then starts another only if the
    // conditions for polling hold.
    restartPolling();
}

void MemoryWorkspaceView::setWindowVisible(bool visible)
{
    if (m_windowVisible == visible)
        return;
    m_windowVisible = visible;
    restartPolling();
}

// Serves both callers in code and the search bar itself. Writing to the bar can emit textChanged
// and enter this method again with the same string; the nested call then does the work, and the
// outer one stops at the equality test below.
void MemoryWorkspaceView::setSearch(const QString& search)
{
    if (m_searchBar && m_searchBar->text() != search)
        m_searchBar->setText(search);
    if (m_search == search)
        return;
    m_search = search;
    refreshState();
}

void MemoryWorkspaceView::setSortByCPU(bool byCPU)
{
    if (m_sortByCPU == byCPU)
        return;
    m_sortByCPU = byCPU;
    // The row order belongs to the monitor and changes on request, so the new sort key has to be
    // handed over here; merely storing it would leave the rows where they are.
    m_monitor->reorder(byCPU);
    refreshToolbar();
}

void MemoryWorkspaceView::setShowUnavailable(bool show)
{
    if (m_showUnavailable == show)
        return;
    m_showUnavailable = show;
    refreshState();
}

QuitConfirmationSheet* MemoryWorkspaceView::sheet() const
{
    return m_sheet;
}

// Replaces the pending request and its sheet together; an empty request just closes what is open.
// At most one sheet exists at a time.
void MemoryWorkspaceView::setQuitRequest(std::optional<ResourceQuitRequest> request)
{
    m_quitRequest = std::move(request);
    if (m_sheet) {
        QuitConfirmationSheet* old = m_sheet;
        // Forgotten and disconnected before closing, because closing a dialog rejects it, and the
        // rejected handler would call this method again and wipe out the request just stored.
        m_sheet = nullptr;
        old->disconnect(this);
        old->close();
        // Deletion is deferred because this method can run inside the sheet's own rejected or
        // confirmed signal, and the sender has to survive until its handler returns.
        old->deleteLater();
    }
    if (!m_quitRequest)
        return;
    auto* sheet = new QuitConfirmationSheet(*m_quitRequest, m_model.language(), this);
    m_sheet = sheet;
    // Covers Cancel, Escape and closing the window alike: the request is dropped and nothing
    // reaches the monitor.
    connect(sheet, &QDialog::rejected, this, [this] { setQuitRequest(std::nullopt); });
    connect(sheet, &QuitConfirmationSheet::confirmed, this, [this](const ResourceQuitRequest& confirmed) {
        // The request is cleared first, so one sheet starts at most one quit.
        setQuitRequest(std::nullopt);
        if (confirmed.quick)
            m_monitor->quickQuit(confirmed.rows);
        else
            m_monitor->quit(confirmed.rows);
    });
    // Opens the sheet modally but returns at once, so the answer arrives only through the two
    // signals connected above, which therefore have to be in place first.
    sheet->open();
}

void MemoryWorkspaceView::showEvent(QShowEvent* event)
{
    ThemedWidget::showEvent(event);
    // Set before the restart, which tests it and would otherwise decline to poll.
    m_shown = true;
    restartPolling();
}

// Short windows get tighter spacing.
void MemoryWorkspaceView::applyCompactness()
{
    // The height callback may arrive before the first page has a layout; buildPage applies the
    // spacing itself once there is one.
    if (!m_column)
        return;
    // The limit is exclusive: a height of 649 gives margins of 18 and spacing of 8, while 650
    // gives 24 and 14.
    const bool compact = m_available->value() < 650;
    const int padding = compact ? 18 : 24;
    m_column->setContentsMargins(padding, padding, padding, padding);
    m_column->setSpacing(compact ? 8 : 14);
}

void MemoryWorkspaceView::hideEvent(QHideEvent* event)
{
    ThemedWidget::hideEvent(event);
    // Keeps a later activation or window change from starting to poll a page that is not on
    // screen.
    m_shown = false;
    stopPolling();
}

bool MemoryWorkspaceView::eventFilter(QObject* watched, QEvent* event)
{
    // The widget test has to come first, since the filter also receives objects that are not
    // widgets and the cast is unchecked. The visibility test waits for the next turn of the event
    // loop so that it runs after this event has been delivered.
    if (event->type() == QEvent::WindowStateChange && watched->isWidgetType()
        && static_cast<QWidget*>(watched)->isWindow())
        QTimer::singleShot(0, this, [this] { setWindowVisible(RunningStatePoller::hasVisibleWindow()); });
    return ThemedWidget::eventFilter(watched, event);
}

// Ends whatever chain is running before it decides on a new one, so repeated calls never leave two
// chains scheduling steps side by side.
void MemoryWorkspaceView::restartPolling()
{
    stopPolling();
    if (!m_shown || !polling())
        return;
    // Each chain gets its own flag. Lowering the old one again would revive steps of the previous
    // chain that are still waiting on a timer or a reading.
    m_pollToken = std::make_shared<std::atomic_bool>(false);
    pollStep(m_pollToken);
}

void MemoryWorkspaceView::stopPolling()
{
    if (m_pollToken)
        m_pollToken->store(true);
    // Drops only this view's reference. Pending steps hold copies of the pointer, so the raised
    // flag stays readable until the last of them has seen it.
    m_pollToken.reset();
}

// One link of the chain: take a reading, wait, repeat. The wait starts when a reading ends, so
// readings in a chain cannot overlap; with a 3000 ms wait, one that takes 500 ms puts the next
// start about 3500 ms after its own. The token is tested on entry, so a cancelled chain ends here
// at its next step at the latest.
void MemoryWorkspaceView::pollStep(ResourceCancellation token)
{
    if (token->load())
        return;
    const auto next = [this, token] {
        QTimer::singleShot(pollIntervalMs, this, [this, token] { pollStep(token); });
    };
    // With no window visible the reading is skipped but the timer keeps going, so readings resume
    // without any event to announce the window's return.
    if (!RunningStatePoller::hasVisibleWindow()) {
        next();
        return;
    }
    auto* watcher = new QFutureWatcher<void>(this);
    // Connected before the future is set, so that a reading which finishes at once is still
    // noticed and the chain does not break.
    connect(watcher, &QFutureWatcher<void>::finished, this, [watcher, next] {
        watcher->deleteLater();
        next();
    });
    watcher->setFuture(m_monitor->refresh(token));
}

// Deletes the old page and constructs all of it again. The search text, sort choice and toggle
// live in members, so they survive and are put back into the new widgets.
void MemoryWorkspaceView::buildPage()
{
    delete m_page;
    // Both containers hold plain pointers to widgets that died with the old page, so they must be
    // emptied before anything looks into them.
    m_rowViews.clear();
    m_metricValues.clear();
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    m_column = column;
    // The new layout starts with default margins, and the height may not change soon, so waiting
    // for the callback could leave them in place.
    applyCompactness();

    column->addWidget(new WorkspaceHeading(
        text(QStringLiteral("卡顿诊断"), QStringLiteral("Performance Check")),
        text(QStringLiteral("保存工作后，勾选不再使用的应用并正常退出。应用和文件会保留；卸载请前往「应用」页。"),
             QStringLiteral("Save your work, select apps you no longer need, then quit normally. Apps and files stay on "
                            "disk; use Apps to uninstall.")),
        page));

    // Metric cards.
    auto* metrics = new QHBoxLayout;
    metrics->setSpacing(14);
    // The order is binding: refreshMetrics fills these cards by index, 0 to 3.
    const QList<QPair<QString, QString>> titles = {
        {QStringLiteral("内存压力"), QStringLiteral("Memory pressure")},
        {QStringLiteral("已用内存（估算）"), QStringLiteral("Memory used (estimate)")},
        {QStringLiteral("压缩内存"), QStringLiteral("Compressed memory")},
        {QStringLiteral("磁盘交换"), QStringLiteral("Swap used")},
    };
    for (const auto& [chinese, english] : titles) {
        auto* card = roundedCard(DezazerUredode::surface(), 14, page);
        auto* cardLayout = new QVBoxLayout(card);
        cardLayout->setContentsMargins(16, 16, 16, 16);
        cardLayout->setSpacing(8);
        cardLayout->addWidget(caption(text(chinese, english), card));
        QLabel* value = shell::plainLabel({}, card);
        value->setFont(shell::systemFont(22, QFont::Medium));
        cardLayout->addWidget(value);
        m_metricValues.append(value);
        metrics->addWidget(card, 1);
    }
    column->addLayout(metrics);

    // Quick-quit bar.
    auto* bar = roundedCard(DezazerUredode::inset(), 12, page);
    bar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* barLayout = new QHBoxLayout(bar);
    // The top and bottom margins are the 24 taken off the spacer below: 56 + 12 + 12 = 80. Change
    // one and the other has to follow.
    barLayout->setContentsMargins(12, 12, 12, 12);
    barLayout->setSpacing(16);
    // 80 high, or more where its three lines need it (a larger desktop font):
    // a floor inside the layout, which a fixed minimum would override.
    barLayout->addSpacerItem(new QSpacerItem(0, 80 - 24, QSizePolicy::Fixed, QSizePolicy::Fixed));
    auto* barText = new QVBoxLayout;
    barText->setSpacing(4);
    QLabel* barTitle = shell::plainLabel(text(QStringLiteral("快速退出高内存应用"), QStringLiteral("Quick quit high-memory apps")), bar);
    barTitle->setFont(shell::textFont(shell::TextStyle::headline));
    barText->addWidget(barTitle);
    barText->addWidget(caption(text(QStringLiteral("先保存工作 · 非系统应用 ≥ 500 MB · 保留同步与连接工具"),
                                    QStringLiteral("Save work first · non-system apps ≥ 500 MB · sync and connection tools stay open")),
                               bar));
    m_quickStatus = new ElidedLabel({}, Qt::ElideRight, bar);
    m_quickStatus->setFont(shell::textFont(shell::TextStyle::caption));
    m_quickStatus->setObjectName(QStringLiteral("quickQuitStatus"));
    barText->addWidget(m_quickStatus);
    barLayout->addLayout(barText, 1);
    m_quickButton = new QPushButton(bar);
    m_quickButton->setFixedWidth(175);
    shell::makeProminent(m_quickButton, DezazerUredode::button().current());
    m_quickButton->setToolTip(text(QStringLiteral("先检查名单，再确认正常退出；不会强制退出应用。"),
                                   QStringLiteral("Review the list before confirming normal quit. Apps are never force quit.")));
    // Chooses the rows as refreshQuickQuitBar does, so the sheet lists the apps named in the bar.
    // The true flag sends a confirmed request to quickQuit rather than quit.
    connect(m_quickButton, &QPushButton::clicked, this, [this] {
        const auto& active = m_monitor->activeQuickQuitPlan();
        setQuitRequest(ResourceQuitRequest(active ? *active : m_monitor->quickQuitRows(), true));
    });
    barLayout->addWidget(m_quickButton);
    column->addWidget(bar);

    // Toolbar.
    auto* toolbar = new QHBoxLayout;
    m_searchBar = new SearchBar(text(QStringLiteral("搜索运行中的应用"), QStringLiteral("Search running apps")), page);
    m_searchBar->setMaximumWidth(240);
    // Restored before the signal is connected, so putting the old text back does not call
    // setSearch in the middle of the build.
    m_searchBar->setText(m_search);
    connect(m_searchBar, &SearchBar::textChanged, this, &MemoryWorkspaceView::setSearch);
    toolbar->addWidget(m_searchBar);
    auto* segments = new QWidget(page);
    segments->setMaximumWidth(180);
    segments->setAccessibleName(text(QStringLiteral("排序"), QStringLiteral("Sort")));
    auto* segmentLayout = new QHBoxLayout(segments);
    segmentLayout->setContentsMargins(0, 0, 0, 0);
    segmentLayout->setSpacing(0);
    m_sortMemory = new QPushButton(text(QStringLiteral("内存占用"), QStringLiteral("Memory")), segments);
    m_sortCPU = new QPushButton(text(QStringLiteral("CPU 占用"), QStringLiteral("CPU")), segments);
    // Button groups are exclusive by default, so checking one segment unchecks the other.
    auto* group = new QButtonGroup(segments);
    for (QPushButton* segment : {m_sortMemory, m_sortCPU}) {
        segment->setCheckable(true);
        group->addButton(segment);
        segmentLayout->addWidget(segment, 1);
    }
    // Listening to one button is enough: choosing memory unchecks this one, which reports false.
    connect(m_sortCPU, &QPushButton::toggled, this, [this](bool on) { setSortByCPU(on); });
    toolbar->addWidget(segments);
    toolbar->addStretch(1);
    m_refresh = new QPushButton(text(QStringLiteral("刷新数值"), QStringLiteral("Refresh")), page);
    // A manual reading is not tied to the poll token and does not restart the chain.
    connect(m_refresh, &QPushButton::clicked, this, [this] { m_monitor->refresh(); });
    m_reorder = new QPushButton(text(QStringLiteral("重新排序"), QStringLiteral("Reorder")), page);
    connect(m_reorder, &QPushButton::clicked, this, [this] { m_monitor->reorder(m_sortByCPU); });
    m_quitSelected = new QPushButton(page);
    // The request takes the monitor's selection rather than the filtered list; setSearch does not
    // alter that selection.
    connect(m_quitSelected, &QPushButton::clicked, this,
            [this] { setQuitRequest(ResourceQuitRequest(m_monitor->selectedRows(), false)); });
    for (QPushButton* button : {m_refresh, m_reorder, m_quitSelected})
        toolbar->addWidget(button);
    column->addLayout(toolbar);

    // Control row.
    auto* control = new QHBoxLayout;
    m_showToggle = new QCheckBox(page);
    m_showToggle->setFont(shell::textFont(shell::TextStyle::caption));
    connect(m_showToggle, &QCheckBox::toggled, this, &MemoryWorkspaceView::setShowUnavailable);
    control->addWidget(m_showToggle);
    QLabel* liveNote = caption(text(QStringLiteral("数值实时更新，行位置固定；点击「重新排序」更新排名。"),
                                    QStringLiteral("Values update live; rows stay put. Choose Reorder to update rankings.")),
                               page);
    liveNote->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    control->addWidget(liveNote, 1);
    column->addLayout(control);

    // Quit in progress.
    m_quittingRow = new QWidget(page);
    auto* quitting = new QHBoxLayout(m_quittingRow);
    quitting->setContentsMargins(0, 0, 0, 0);
    quitting->addWidget(busyIndicator(m_quittingRow));
    quitting->addWidget(shell::plainLabel(text(QStringLiteral("正在发送终止信号请求正常退出；忽略该信号的应用会继续运行…"),
                                               QStringLiteral("Requesting normal quit with a terminate signal; apps that ignore it keep running…")),
                                          m_quittingRow),
                        1);
    column->addWidget(m_quittingRow);

    // Quit results.
    m_resultsPanel = roundedCard(DezazerUredode::inset(), 12, page);
    auto* results = new QVBoxLayout(m_resultsPanel);
    results->setContentsMargins(14, 14, 14, 14);
    results->setSpacing(6);
    QLabel* resultsTitle = shell::plainLabel(text(QStringLiteral("退出结果"), QStringLiteral("Quit results")), m_resultsPanel);
    resultsTitle->setFont(shell::textFont(shell::TextStyle::headline));
    results->addWidget(resultsTitle);
    m_resultsScroll = new QScrollArea(m_resultsPanel);
    m_resultsScroll->setWidgetResizable(true);
    auto* resultsContent = new QWidget(m_resultsScroll);
    m_resultsLines = new QVBoxLayout(resultsContent);
    m_resultsLines->setContentsMargins(0, 0, 0, 0);
    m_resultsLines->setSpacing(5);
    m_resultsScroll->setWidget(resultsContent);
    shell::makeTransparent(m_resultsScroll);
    results->addWidget(m_resultsScroll);
    m_memoryLine = caption({}, m_resultsPanel);
    results->addWidget(m_memoryLine);
    column->addWidget(m_resultsPanel);

    // Before the first reading, then the list.
    m_readingPlaceholder = new QWidget(page);
    auto* reading = new QHBoxLayout(m_readingPlaceholder);
    reading->addWidget(busyIndicator(m_readingPlaceholder));
    reading->addWidget(shell::plainLabel(text(QStringLiteral("正在读取应用进程…"), QStringLiteral("Reading app processes…")),
                                         m_readingPlaceholder),
                       1);
    // Has the same stretch as the list further down. Only one of the two is visible at a time, so
    // the list takes over this space when the first reading arrives.
    column->addWidget(m_readingPlaceholder, 1);
    m_unreadNote = caption({}, page);
    m_unreadNote->setObjectName(QStringLiteral("processesUnread"));
    m_unreadNote->hide();
    column->addWidget(m_unreadNote);
    m_listArea = new QScrollArea(page);
    m_listArea->setObjectName(QStringLiteral("performanceList"));
    shell::setOwnListMinimum(m_listArea, 70);
    m_listArea->setWidgetResizable(true);
    auto* list = roundedCard(DezazerUredode::surface(), 14, m_listArea);
    m_listLayout = new QVBoxLayout(list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(0);
    m_noMatch = new QWidget(list);
    auto* noMatch = new QVBoxLayout(m_noMatch);
    noMatch->setContentsMargins(30, 30, 30, 30);
    noMatch->setSpacing(12);
    m_noMatchText = shell::plainLabel({}, m_noMatch);
    m_noMatchText->setAlignment(Qt::AlignCenter);
    m_noMatchText->setWordWrap(true);
    noMatch->addWidget(m_noMatchText);
    m_noMatchButton = new QPushButton(text(QStringLiteral("显示这些项目"), QStringLiteral("Show these items")), m_noMatch);
    // Goes through the setter rather than the check box; the refresh it causes then brings the box
    // into line.
    connect(m_noMatchButton, &QPushButton::clicked, this, [this] { setShowUnavailable(true); });
    noMatch->addWidget(m_noMatchButton, 0, Qt::AlignHCenter);
    // Added first, yet it ends up below the rows, because refreshList inserts those from position
    // 0 and pushes it down. The stretch after it keeps a short list at the top.
    m_listLayout->addWidget(m_noMatch);
    m_listLayout->addStretch(1);
    m_listArea->setWidget(list);
    shell::makeTransparent(m_listArea);
    column->addWidget(m_listArea, 1);

    column->addWidget(caption(text(QStringLiteral("每 3 秒检查一次，切到后台或离开页面即暂停。CPU 的 100% 约为一个核心；高占用不代表故障。"),
                                   QStringLiteral("Checks every 3 seconds while this page is visible and the app is active. "
                                                  "100% CPU is about one core; high usage does not mean a fault.")),
                              page));
    QLabel* measurement = caption(
        text(QStringLiteral("应用内存含可读辅助进程及压缩、交换记账，不能直接与物理内存比较。缺失读数显示未知或下限；交换空间不一定立即下降。"),
             QStringLiteral("App footprints include readable helpers and compressed/swapped accounting, so totals differ "
                            "from physical RAM. Missing readings are unknown or lower bounds; swap may not fall immediately.")),
        page);
    column->addWidget(measurement);
    // Linux offers no active application without an X server; say so rather than
    // pretend the guard holds.
    m_guardNote = caption(text(QStringLiteral("无法识别当前使用中的应用：快速退出不会排除正在使用的应用，请先保存工作。"),
                               QStringLiteral("The active app cannot be identified here, so quick quit cannot skip the app "
                                              "you are using. Save your work first.")),
                          page);
    // Decided once for each build of the page; the refresh methods do not revisit it.
    m_guardNote->setVisible(!platform::ActiveWindow::available());
    column->addWidget(m_guardNote);

    m_page = page;
    m_stack->addWidget(page);
    {
        // Only the CPU segment has a toggled handler, so blocking that one is enough to restore
        // the choice without triggering a new sort.
        const QSignalBlocker block(m_sortCPU);
        (m_sortByCPU ? m_sortCPU : m_sortMemory)->setChecked(true);
    }
    refreshColors();
    refreshState();
}

// Colours are resolved against the current palette and then written back into it. The window
// colour shows only because automatic background filling is turned on.
void MemoryWorkspaceView::refreshColors()
{
    QPalette p = palette();
    p.setColor(QPalette::Window, DezazerUredode::canvas().resolved(palette()));
    p.setColor(QPalette::WindowText, DezazerUredode::ink().resolved(palette()));
    setPalette(p);
    setAutoFillBackground(true);
}

// Redraws each section from scratch. Several signals may follow a single change, so running this
// repeatedly must give the same result as running it once.
void MemoryWorkspaceView::refreshState()
{
    if (!m_page)
        return;
    refreshMetrics();
    refreshQuickQuitBar();
    refreshToolbar();
    m_quittingRow->setVisible(m_monitor->isQuitting());
    refreshResults();
    refreshList();
}

void MemoryWorkspaceView::refreshMetrics()
{
    const auto& snapshot = m_monitor->snapshot();
    // With no snapshot each figure is absent rather than zero, so the cards read as unknown and
    // not as an idle system.
    const auto system = snapshot ? std::optional<ResourceSystemSnapshot>(snapshot->system) : std::nullopt;
    m_metricValues[0]->setText(pressureLabel());
    m_metricValues[1]->setText(bytes(system ? system->used : std::nullopt));
    m_metricValues[2]->setText(bytes(system ? system->compressed : std::nullopt));
    m_metricValues[3]->setText(bytes(system ? system->swap : std::nullopt));
}

void MemoryWorkspaceView::refreshQuickQuitBar()
{
    const auto& active = m_monitor->activeQuickQuitPlan();
    // While a quick quit has a plan of its own, the bar shows that plan, so the names do not shift
    // as newer readings change which apps qualify.
    const QList<ResourceAppRow> plan = active ? *active : m_monitor->quickQuitRows();
    QStringList names;
    std::uint64_t total = 0;
    for (const ResourceAppRow& row : plan) {
        names.append(row.name);
        // An app without a memory reading still appears by name but adds nothing, so the total can
        // be lower than the real sum.
        const std::uint64_t memory = row.memory.value_or(0);
        // Saturates instead of wrapping round. With 10 left below the maximum, adding 20 gives the
        // maximum, whereas a plain sum would come out as 9.
        total = memory > UINT64_MAX - total ? UINT64_MAX : total + memory;
    }
    const QString nameList = names.join(QStringLiteral("、"));
    QString status;
    // Tested before the empty plan, because without a reading an empty list says nothing about
    // whether apps qualify.
    if (!m_monitor->snapshot())
        status = text(QStringLiteral("正在检查运行中的应用…"), QStringLiteral("Checking running apps…"));
    else if (plan.isEmpty())
        status = text(QStringLiteral("当前没有符合条件的应用"), QStringLiteral("No eligible apps right now"));
    else
        status = text(QStringLiteral("将退出："), QStringLiteral("Will quit: ")) + nameList + QStringLiteral(" · ") + bytes(total);
    m_quickStatus->setFullText(status);
    // The label cuts long lists short, so the full names go into the tooltip and the accessible
    // name.
    shell::setPlainToolTip(m_quickStatus, nameList);
    m_quickStatus->setAccessibleName(text(QStringLiteral("快速退出名单："), QStringLiteral("Quick quit list: ")) + nameList);
    // The wait for the first reading counts as preparing too, so the button does not offer a count
    // of 0 before anything has been checked.
    const bool preparing = !m_monitor->snapshot() || m_monitor->isPreparingQuickQuit();
    m_quickButton->setText(preparing ? text(QStringLiteral("正在核对…"), QStringLiteral("Checking…"))
                                     : text(QStringLiteral("检查退出名单（"), QStringLiteral("Review quit list ("))
                                           + QString::number(plan.size()) + text(QStringLiteral("）"), QStringLiteral(")")));
    m_quickButton->setEnabled(!plan.isEmpty() && !m_monitor->isBusy());
}

void MemoryWorkspaceView::refreshToolbar()
{
    const bool busy = m_monitor->isBusy();
    // Refresh is also held back during a reading, polled ones included, while the other buttons
    // depend only on the monitor being busy and on having something to act on.
    m_refresh->setEnabled(!m_monitor->isRefreshing() && !busy);
    m_reorder->setEnabled(m_monitor->snapshot().has_value() && !busy);
    const int count = int(m_monitor->selectedRows().size());
    // The Chinese singular and plural are the same on purpose, as the noun does not change with
    // the count.
    m_quitSelected->setText(countedText(count, text(QStringLiteral("退出所选 %n 个应用"), QStringLiteral("Quit %n selected app")),
                                        text(QStringLiteral("退出所选 %n 个应用"), QStringLiteral("Quit %n selected apps"))));
    m_quitSelected->setEnabled(count > 0 && !busy);
    const int unavailable = unavailableCount();
    {
        // The box only mirrors the member here; unblocked, a change made elsewhere would come back
        // as if the user had clicked.
        const QSignalBlocker block(m_showToggle);
        m_showToggle->setChecked(m_showUnavailable);
    }
    m_showToggle->setText(text(QStringLiteral("显示受保护及后台项目（") + QString::number(unavailable) + QStringLiteral("）"),
                               QStringLiteral("Show protected and background items (") + QString::number(unavailable)
                                   + QStringLiteral(")")));
}

void MemoryWorkspaceView::refreshResults()
{
    const QList<ResourceQuitResult>& results = m_monitor->results();
    m_resultsPanel->setVisible(!results.isEmpty());
    // Empties the layout down to its trailing stretch, which has no widget, so the first delete
    // then acts on null. Labels need deleting on their own because a layout item does not own its
    // widget. Leaving the stretch behind would add another on each refresh.
    while (QLayoutItem* item = m_resultsLines->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const ResourceQuitResult& result : results) {
        QLabel* line = shell::plainLabel(result.name + QStringLiteral("：") + T::outcome(m_model.language(), result.outcome),
                                         m_resultsLines->parentWidget());
        line->setFont(shell::textFont(shell::TextStyle::callout));
        m_resultsLines->addWidget(line);
    }
    m_resultsLines->addStretch(1);
    // Grows by 23 a line up to 90: three results take 69, four would need 92 and scroll instead.
    m_resultsScroll->setFixedHeight(std::min(90, 23 * int(results.size())));
    const auto& before = m_monitor->beforeQuit();
    const auto& after = m_monitor->afterQuit();
    // The comparison needs a reading from both sides of the quit, so the line stays hidden while
    // either is missing.
    m_memoryLine->setVisible(before && after);
    if (before && after)
        m_memoryLine->setText(text(QStringLiteral("系统已用内存（估算）："), QStringLiteral("System memory used (estimate): "))
                              + bytes(before->used) + QStringLiteral(" → ") + bytes(after->used)
                              + text(QStringLiteral("；其他应用活动也会影响数值。"),
                                     QStringLiteral("; other app activity also affects these values.")));
}

// Brings the row widgets into line with the visible rows in two passes: the first updates, creates
// and places them, the second removes those no longer wanted. Views are looked up by id, so ids
// have to be unique; two rows sharing one would share a widget, and the later row would win.
void MemoryWorkspaceView::refreshList()
{
    const bool hasSnapshot = m_monitor->snapshot().has_value();
    m_readingPlaceholder->setVisible(!hasSnapshot);
    // Rows may be missing where the reading could not read every process.
    const bool unread = hasSnapshot && m_monitor->snapshot()->unreadProcesses > 0;
    if (unread)
        m_unreadNote->setText(I18n::t(QStringLiteral("performanceProcessesUnread"), m_model.language()));
    m_unreadNote->setVisible(unread);
    m_listArea->setVisible(hasSnapshot);
    const QList<ResourceAppRow> visible = rows();

    // Row views are kept per id and only updated, so a refresh every few seconds
    // builds widgets only for applications that appeared.
    QSet<QString> keep;
    int position = 0;
    for (const ResourceAppRow& row : visible) {
        keep.insert(row.id);
        ResourceAppRowView* view = m_rowViews.value(row.id);
        if (!view) {
            // Belongs to the list widget, so deleting the page also deletes the views that the map
            // still points to.
            view = new ResourceAppRowView(*m_monitor, m_listLayout->parentWidget());
            m_rowViews.insert(row.id, view);
        }
        view->setRow(row, m_model.language());
        // After each step, positions 0 up to this one are final, and leftovers have slid below
        // them. If A, B, C becomes C, A, B, only C moves, from 2 to 0, and the others are then
        // already in place. A new view has index -1, so it is always inserted.
        if (m_listLayout->indexOf(view) != position) {
            m_listLayout->removeWidget(view);
            m_listLayout->insertWidget(position, view);
        }
        // A child added to a parent that is already visible stays hidden until shown explicitly.
        view->show();
        ++position;
    }
    for (auto it = m_rowViews.begin(); it != m_rowViews.end();) {
        if (keep.contains(it.key())) {
            ++it;
            continue;
        }
        delete it.value();
        // Erasing returns the next valid iterator, so this branch must not advance it as well. The
        // widget leaves the layout when it is deleted.
        it = m_rowViews.erase(it);
    }

    const int unavailable = unavailableCount();
    // If two protected apps match while the toggle is off, no row is visible and the count is 2,
    // so the message and its button appear. Pressing the button makes both rows visible and hides
    // this panel. With no match at all the count is 0 and only the plain message remains.
    m_noMatch->setVisible(visible.isEmpty());
    m_noMatchButton->setVisible(unavailable >= 1);
    m_noMatchText->setText(unavailable < 1
                               ? text(QStringLiteral("没有匹配的应用"), QStringLiteral("No matching apps"))
                               : text(QStringLiteral("匹配到 ") + QString::number(unavailable)
                                          + QStringLiteral(" 个受保护或后台项目，展开可查看原因。"),
                                      QString::number(unavailable)
                                          + QStringLiteral(" protected or background items match. Show them to see why.")));
}

} // namespace sorvane
