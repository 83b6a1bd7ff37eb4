/*
 * Shows the running applications the model reports as a searchable list. The page is renewed at
 * two depths: buildPage replaces everything when the language changes, while refreshList replaces
 * just the content of the list slot, and only when a key made from the shown values differs. Typed
 * text, model changes and the end of the first scan lead to refreshList, which takes its rows from
 * visibleApps and row. Row buttons write their choice into the model and then switch the sidebar
 * item.
 */
#include "removalworkspace/RunningAppsView.h"

#include "removalworkspace/ElidedLabel.h"

#include "core/AppLanguage.h"
#include "core/DezazerUredode.h"
#include "core/I18n.h"
#include "core/RunningAppMatch.h"
#include "core/SearchMatcher.h"
#include "model/AppModel.h"
#include "shell/AvailableHeight.h"
#include "shell/EmptyStateCard.h"
#include "shell/KeyboardList.h"
#include "shell/PageLists.h"
#include "shell/RemovalAppIcon.h"
#include "shell/RemovalListPlaceholder.h"
#include "shell/SearchBar.h"
#include "shell/ShellStyle.h"
#include "removalworkspace/WorkspaceSymbols.h"
#include "shell/WorkspaceHeading.h"

#include <QFutureWatcher>
#include <QShowEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace sorvane {

namespace {

// The outline of the list card, drawn over the rows.
class Outline : public QWidget {
public:
    explicit Outline(QWidget* parent) : QWidget(parent)
    {
        // The outline lies over the whole card, so without this it would take the clicks and wheel
        // turns meant for the rows beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(DezazerUredode::line().resolved(palette()), 0.7));
        // The stroke is centred on its path: an inset of 0.35, half the pen's 0.7, keeps its outer
        // half inside the widget instead of being cut off at the edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.35, 0.35, -0.35, -0.35), 18, 18);
    }
};

// The list area: a surface card of corner radius 18 with its outline on top.
class ListCard : public QScrollArea {
public:
    ListCard() : m_outline(new Outline(this)) {}

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // A scroll area receives the paint events of its viewport here, so the painter has to be
        // opened on the viewport and not on the area itself.
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(viewport()->rect()).adjusted(0.35, 0.35, -0.35, -0.35), 18, 18);
        painter.fillPath(shape, DezazerUredode::surface().resolved(palette()));
        painter.end();
        QScrollArea::paintEvent(event);
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QScrollArea::resizeEvent(event);
        m_outline->setGeometry(rect());
        m_outline->raise();
    }

private:
    Outline* m_outline;
};

QLabel* mutedLabel(const QString& text, const QFont& font, QWidget* parent)
{
    QLabel* label = shell::plainLabel(text, parent);
    label->setFont(font);
    shell::setLabelColor(label, DezazerUredode::muted().resolved(parent->palette()));
    return label;
}

} // namespace

RunningAppsView::RunningAppsView(AppModel& model, QWidget* parent) : ThemedWidget(parent), m_model(model)
{
    m_stack = new QVBoxLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    // Has to exist before buildPage, since refreshList asks it for its value. While a placeholder
    // or an empty-state card stands in the slot, m_listArea is null and there is nothing to size.
    m_available = new shell::AvailableHeight(this, [this](int height) {
        if (m_listArea)
            shell::setOwnListMinimum(m_listArea, listMinimum(height));
    });
    connect(&m_model, &AppModel::appsChanged, this, &RunningAppsView::refreshList);
    connect(&m_model, &AppModel::hasCompletedInitialScanChanged, this, &RunningAppsView::refreshList);
    // Texts are fixed when their widgets are built, so a new language needs new widgets, not just
    // a new list.
    connect(&m_model, &AppModel::languageChanged, this, &RunningAppsView::buildPage);
    buildPage();
}

QString RunningAppsView::pair(const QString& english, const QString& chinese) const
{
    return pickText(m_model.language(), english, chinese);
}

int RunningAppsView::listHeight(int pageHeight)
{
    // A page height of 700 gives 420; one of 400 would give 120 and is raised to 140.
    return std::max(140, pageHeight - 280);
}

int RunningAppsView::listMinimum(int available) const
{
    // Never fewer than three rows in view: a short window scrolls the page.
    const int threeRows = m_listArea ? shell::heightForRows(m_listArea, 3, [](const QWidget* widget) {
        // This name is set in row(). The dividers in the same layout carry another one, so a
        // rename there has to be repeated here.
        return widget->objectName() == QLatin1String("runningRow");
    }) : 0;
    // With 500 on offer the share is 220, so if three rows need 270, they win. Without a list area
    // the share alone decides.
    return std::max(listHeight(available), threeRows);
}

QList<AppInfo> RunningAppsView::visibleApps() const
{
    QList<AppInfo> visible;
    const QString language = m_model.language();
    for (const AppInfo& app : m_model.runningApps()) {
        // The stored name is searched next to the localized one, so an app can still be found by
        // it while the page shows a translated name.
        if (SearchMatcher::matches(m_search, {app.name, app.displayName(language), app.bundleIdentifier}))
            visible.append(app);
    }
    return visible;
}

void RunningAppsView::setSearch(const QString& text)
{
    // Text set from outside goes into the bar first. If that makes the bar emit textChanged, the
    // nested call stores the text and refreshes, and this one returns at the next check. While the
    // user types, the bar already holds the text.
    if (m_searchBar && m_searchBar->text() != text)
        m_searchBar->setText(text);
    if (m_search == text)
        return;
    m_search = text;
    refreshList();
}

void RunningAppsView::buildPage()
{
    // Takes the search bar, the count label, the list slot and the list with it, so their pointers
    // must not be used until they are set again below. m_search is kept outside the page and
    // survives.
    delete m_page;
    m_listContent = nullptr;
    m_listKey.clear();
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(22);

    column->addWidget(new WorkspaceHeading(
        pair(QStringLiteral("Running"), QStringLiteral("正在运行")),
        pair(QStringLiteral("Save your work before removing an app. Running does not mean there is a problem."),
             QStringLiteral("卸载前，请先保存工作并退出应用。正在运行不代表应用有问题。")),
        page));

    auto* searchRow = new QHBoxLayout;
    searchRow->setSpacing(20);
    auto* searchColumnWidget = new QWidget(page);
    searchColumnWidget->setMaximumWidth(360);
    auto* searchColumn = new QVBoxLayout(searchColumnWidget);
    searchColumn->setContentsMargins(0, 0, 0, 0);
    searchColumn->setSpacing(7);
    searchColumn->addWidget(mutedLabel(pair(QStringLiteral("Search running apps"), QStringLiteral("搜索运行中的应用")),
                                       shell::textFont(shell::TextStyle::caption), searchColumnWidget));
    m_searchBar = new SearchBar(pair(QStringLiteral("Name or identifier"), QStringLiteral("名称或标识符")), searchColumnWidget);
    // The kept text goes in before the signal is connected, so filling the new bar does not run
    // setSearch.
    m_searchBar->setText(m_search);
    connect(m_searchBar, &SearchBar::textChanged, this, &RunningAppsView::setSearch);
    searchColumn->addWidget(m_searchBar);
    searchRow->addWidget(searchColumnWidget, 1, Qt::AlignVCenter);
    searchRow->addStretch(0);
    auto* countColumn = new QVBoxLayout;
    countColumn->setSpacing(6);
    m_count = shell::plainLabel({}, page);
    m_count->setObjectName(QStringLiteral("runningCount"));
    m_count->setFont(shell::systemFont(20, QFont::Medium));
    m_count->setAlignment(Qt::AlignRight);
    countColumn->addWidget(m_count);
    QLabel* automatic = mutedLabel(pair(QStringLiteral("Status updates automatically"), QStringLiteral("运行状态自动更新")),
                                   shell::textFont(shell::TextStyle::caption), page);
    automatic->setAlignment(Qt::AlignRight);
    countColumn->addWidget(automatic);
    searchRow->addLayout(countColumn);
    column->addLayout(searchRow);

    m_listSlot = new QVBoxLayout;
    m_listSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_listSlot);

    auto* footnote = new QHBoxLayout;
    footnote->setSpacing(8);
    auto* info = new QLabel(page);
    info->setPixmap(WorkspaceSymbols::pixmap(QStringLiteral("info.circle"), 12, DezazerUredode::muted().resolved(palette()),
                                               devicePixelRatioF()));
    footnote->addWidget(info, 0, Qt::AlignTop);
    QLabel* footText = mutedLabel(pair(QStringLiteral("Shows scanned non-system apps, not every process. Rescan to include newly installed apps."),
                                       QStringLiteral("仅显示已扫描的非系统应用，不是完整的进程列表。新安装的应用可通过重新扫描加入。")),
                                  shell::textFont(shell::TextStyle::caption), page);
    footText->setWordWrap(true);
    footnote->addWidget(footText, 1);
    column->addLayout(footnote);
    column->addStretch(1);

    m_page = page;
    m_stack->addWidget(page);
    refreshColors();
    // Comes last because it writes to the count label and fills the list slot made above. With no
    // list content left, the key check cannot skip the build.
    refreshList();
}

void RunningAppsView::refreshList()
{
    if (!m_listSlot)
        return;
    const QString language = m_model.language();
    // Counts all running apps of the model, not the ones the search lets through: with three
    // running and one match it still says 3. Set before the key check, it is renewed even when the
    // rows stay.
    m_count->setText(pickCounted(language, m_model.runningApps().size(), QStringLiteral("%n app"), QStringLiteral("%n apps"),
                                 QStringLiteral("%n 个应用")));
    const QList<AppInfo> visible = visibleApps();
    // Some of the user's processes could not be read: an app may run unseen.
    const QList<AppInfo>& apps = m_model.apps();
    const bool unread = std::any_of(apps.cbegin(), apps.cend(), [](const AppInfo& app) { return app.runningUnknown; });
    // The rows are built again only when what they show changed: the timed
    // refresh of the running state mostly changes nothing here.
    QString key = language + QLatin1Char('|') + m_search + QLatin1Char(m_model.hasCompletedInitialScan() ? '1' : '0')
        + QLatin1Char(unread ? 'u' : 'r');
    // An app adds its id, shown name, identifier, number of launch agents and a flag for this app
    // itself; two agents on another app end its part in /20. Whatever else a row is made to show
    // has to go in here, or a change to it would leave the old row standing.
    for (const AppInfo& app : visible)
        key += QLatin1Char('|') + app.id + QLatin1Char('/') + app.displayName(language) + QLatin1Char('/') + app.bundleIdentifier
               + QLatin1Char('/') + QString::number(app.launchAgents.size())
               + QLatin1Char(RunningAppMatch::isCurrentApplication(app) ? '1' : '0');
    if (m_listContent && key == m_listKey)
        return;
    m_listKey = key;
    // The old content goes at once, with any list inside it, so m_listArea is cleared right after
    // to keep the height callback from reaching a deleted widget.
    delete m_listContent;
    m_listArea = nullptr;

    QWidget* content = nullptr;
    // The order of the cases matters. An unfinished first scan hides everything else, and
    // unreadable processes come before the plain empty states, so the page does not claim that
    // nothing runs, or nothing matches, when it cannot know.
    if (!m_model.hasCompletedInitialScan()) {
        content = new QWidget;
        auto* padded = new QVBoxLayout(content);
        padded->setContentsMargins(24, 24, 24, 24);
        padded->addWidget(new RemovalListPlaceholder(pair(QStringLiteral("Reading installed apps"), QStringLiteral("正在读取应用列表")), content));
    } else if (visible.isEmpty() && unread) {
        content = new EmptyStateCard(QStringLiteral("exclamationmark.triangle"), I18n::t(QStringLiteral("processesUnreadTitle"), language),
                                     I18n::t(QStringLiteral("runningProcessesUnread"), language));
        content->setObjectName(QStringLiteral("processesUnread"));
    } else if (visible.isEmpty()) {
        if (m_search.isEmpty())
            content = new EmptyStateCard(QStringLiteral("app"), pair(QStringLiteral("No running apps"), QStringLiteral("没有运行中的应用")),
                                         pair(QStringLiteral("None of the scanned non-system apps are running."),
                                              QStringLiteral("已扫描的非系统应用当前均未运行。")));
        else
            content = new EmptyStateCard(QStringLiteral("magnifyingglass"), pair(QStringLiteral("No matching apps"), QStringLiteral("没有匹配的应用")),
                                         pair(QStringLiteral("Try another name or clear the search."), QStringLiteral("试试其他名称，或清空搜索。")));
    } else {
        auto* area = new ListCard;
        area->setObjectName(QStringLiteral("runningList"));
        area->setWidgetResizable(true);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* rows = new QWidget;
        auto* rowsLayout = new QVBoxLayout(rows);
        rowsLayout->setContentsMargins(6, 6, 6, 6);
        rowsLayout->setSpacing(0);
        for (const AppInfo& app : visible) {
            rowsLayout->addWidget(row(app));
            // A divider follows every row but the last. The test compares ids, so it relies on
            // them being unique in the list: a second app with the last one's id would lose its
            // divider.
            if (app.id != visible.last().id) {
                auto* divider = new QWidget(rows);
                divider->setObjectName(QStringLiteral("rowDivider"));
                divider->setFixedHeight(1);
                auto* dividerLayout = new QHBoxLayout(divider);
                dividerLayout->setContentsMargins(80, 0, 0, 0);
                auto* line = new QWidget(divider);
                // A plain child widget paints no background by itself; with this it fills itself
                // with the Window colour set below, which makes the line visible.
                line->setAutoFillBackground(true);
                QPalette p = line->palette();
                p.setColor(QPalette::Window, DezazerUredode::line().resolved(palette()));
                line->setPalette(p);
                dividerLayout->addWidget(line);
                rowsLayout->addWidget(divider);
            }
        }
        // The area stretches the rows widget to its own size. This takes up the spare height, so a
        // few rows stay at the top instead of being spread out.
        rowsLayout->addStretch(1);
        area->setWidget(rows);
        shell::makeTransparent(area);
        // Its height from the page's room; where the page must scroll anyway,
        // the list is as tall as its rows and the page scrolls them.
        m_listArea = area;
        // Has to follow the assignment of m_listArea, through which listMinimum measures the rows;
        // before it the three-row floor would count as 0.
        shell::setOwnListMinimum(area, listMinimum(m_available->value()));
        content = area;
        if (unread) {
            // Said above the rows it may be missing from.
            auto* framed = new QWidget;
            auto* framedLayout = new QVBoxLayout(framed);
            framedLayout->setContentsMargins(0, 0, 0, 0);
            framedLayout->setSpacing(10);
            QLabel* note = mutedLabel(I18n::t(QStringLiteral("runningProcessesUnread"), language),
                                      shell::textFont(shell::TextStyle::caption), framed);
            note->setObjectName(QStringLiteral("processesUnread"));
            note->setWordWrap(true);
            framedLayout->addWidget(note);
            framedLayout->addWidget(area);
            // The frame is now the list content, so the next rebuild deletes note and list
            // together, while m_listArea still points at the inner area for sizing.
            content = framed;
        }
    }
    m_listContent = content;
    m_listSlot->addWidget(content);
}

QWidget* RunningAppsView::row(const AppInfo& app)
{
    const QString language = m_model.language();
    const bool itself = RunningAppMatch::isCurrentApplication(app);
    const QPalette& p = palette();
    auto* widget = new QWidget;
    widget->setObjectName(QStringLiteral("runningRow"));
    widget->setAccessibleName(app.displayName(language));
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(16);
    layout->addWidget(new RemovalAppIcon(app, 42, widget), 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(7);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(10);
    auto* name = new ElidedLabel(app.displayName(language), Qt::ElideRight, widget);
    name->setObjectName(QStringLiteral("rowName"));
    name->setFont(shell::systemFont(15, QFont::DemiBold));
    name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    shell::setLabelColor(name, DezazerUredode::ink().resolved(p));
    nameRow->addWidget(name);
    QLabel* status = mutedLabel(itself ? pair(QStringLiteral("This app"), QStringLiteral("本应用")) : pair(QStringLiteral("Running"), QStringLiteral("运行中")),
                                shell::systemFont(11, QFont::Medium), widget);
    status->setObjectName(QStringLiteral("rowStatus"));
    nameRow->addWidget(status);
    nameRow->addStretch(1);
    texts->addLayout(nameRow);
    auto* identifier = new ElidedLabel(app.bundleIdentifier, Qt::ElideMiddle, widget);
    identifier->setFont(shell::systemFont(12));
    shell::setLabelColor(identifier, DezazerUredode::muted().resolved(p));
    texts->addWidget(identifier);
    if (!app.launchAgents.isEmpty()) {
        auto* link = new QPushButton(pickCounted(m_model.language(), app.launchAgents.size(), QStringLiteral("View %n startup item"),
                                                 QStringLiteral("View %n startup items"), QStringLiteral("查看 %n 个启动项")),
                                     widget);
        link->setObjectName(QStringLiteral("startupLink"));
        link->setFlat(true);
        link->setCursor(Qt::PointingHandCursor);
        link->setFont(shell::textFont(shell::TextStyle::caption));
        link->setIcon(WorkspaceSymbols::icon(QStringLiteral("arrow.up.forward"), DezazerUredode::accent().resolved(p), 11));
        link->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 0; text-align: left; }")
                                .arg(DezazerUredode::accent().resolved(p).name()));
        const QString id = app.id;
        connect(link, &QPushButton::clicked, this, [this, id] {
            // The filter goes in before the switch, so it is already in the model when the sidebar
            // item changes.
            m_model.setStartupAppFilter(id);
            m_model.setSelectedSidebarItem(SidebarItem::startupItems);
        });
        texts->addWidget(link, 0, Qt::AlignLeft);
    }
    layout->addLayout(texts, 1);
    layout->addSpacing(8);
    if (!itself) {
        auto* view = new QPushButton(pair(QStringLiteral("View app"), QStringLiteral("查看应用")), widget);
        view->setObjectName(QStringLiteral("viewAppButton"));
        // Rows outlive refreshes that change nothing they show: the app is
        // taken as the model holds it when the button is pressed.
        const QString id = app.id;
        // The captured copy is the fallback for an id the model no longer holds, so the button
        // still has an app to select.
        connect(view, &QPushButton::clicked, this, [this, id, app] {
            const QList<AppInfo> current = m_model.apps();
            const auto found = std::find_if(current.begin(), current.end(), [&](const AppInfo& one) { return one.id == id; });
            m_model.setSelectedApp(found != current.end() ? *found : app);
            m_model.setSelectedSidebarItem(SidebarItem::apps);
        });
        layout->addWidget(view, 0, Qt::AlignVCenter);
    }
    return widget;
}

void RunningAppsView::showEvent(QShowEvent* event)
{
    ThemedWidget::showEvent(event);
    // Spontaneous show events come from the window system, such as when a minimized window is
    // restored; they start no scan or refresh.
    if (event->spontaneous())
        return;
    // Make sure the inventory exists, then refresh the running state once. A scan
    // already under way is not waited for.
    if (!m_model.hasCompletedInitialScan() && !m_model.isScanning()) {
        auto* watcher = new QFutureWatcher<void>(this);
        // Connected before setFuture, so the end of a scan that finishes at once is not missed.
        // The watcher belongs to the page: if the page goes first, the refresh is dropped with it.
        // deleteLater is used because its own signal is still being handled.
        connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher] {
            watcher->deleteLater();
            m_model.refreshRunningApps();
        });
        watcher->setFuture(m_model.scan());
        return;
    }
    // Reached when the first scan is done, and also while it is still running; the refresh then
    // happens at once instead of at its end.
    m_model.refreshRunningApps();
}

void RunningAppsView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), DezazerUredode::canvas().resolved(palette()));
}

void RunningAppsView::refreshColors()
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, DezazerUredode::ink().resolved(p));
    setPalette(p);
}

} // namespace sorvane
