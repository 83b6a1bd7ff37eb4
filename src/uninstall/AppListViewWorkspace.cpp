// The applications workspace: heading, tabs, column header, rows with their
// detail lines, progress line and action bar.
#include "uninstall/AppListView.h"

#include "core/AppLanguage.h"
#include "core/RunningAppMatch.h"
#include "model/AppModel.h"
#include "removal/SafetyPolicy.h"
#include "removalworkspace/ElidedLabel.h"
#include "shell/ClosedPopup.h"
#include "shell/EmptyStateCard.h"
#include "shell/MirelAppearance.h"
#include "shell/MirelPrimaryButtonStyle.h"
#include "shell/OwnedCheckBox.h"
#include "shell/ProgressStatusRow.h"
#include "shell/RemovalAppIcon.h"
#include "shell/SearchBar.h"
#include "shell/ShellStyle.h"
#include "shell/StartupTrace.h"
#include "shell/SymbolImage.h"
#include "shell/WorkspaceHeading.h"
#include "uninstall/MirelControls.h"
#include "uninstall/UninstallStyle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace sorvane {

using namespace uninstall;
using shell::TextStyle;
using shell::textFont;

namespace {

// The column header and the rows both take their cell widths from these three values, which is
// what keeps a size or status under its title. A width set in just one of the two places would
// shift the columns against each other.
constexpr int sizeColumnWidth = 95;
constexpr int statusColumnWidth = 190;
constexpr int chevronColumnWidth = 24;

// Kinds that hold the user's own settings and data. Kinds not named here give false, so a new kind
// counts as not personal until it is added. mirelDetails uses the answer to choose the wording of
// its App data line.
bool isPersonalKind(CleanupCandidate::Kind kind)
{
    using K = CleanupCandidate::Kind;
    return kind == K::applicationSupport || kind == K::preferences || kind == K::savedState || kind == K::container
           || kind == K::groupContainer || kind == K::applicationScripts;
}

} // namespace

// Builds the parts that outlive a refresh and wires their signals, leaving most texts empty.
// refreshMirelWorkspace fills them in and dereferences these widgets without a check, so this has
// to run first.
void AppListView::buildMirelWorkspace()
{
    auto& m = m_mirel;
    m.page = new QWidget;
    m.page->setObjectName(QStringLiteral("mirelWorkspace"));
    auto* column = new QVBoxLayout(m.page);
    column->setContentsMargins(24, 24, 24, 12);
    column->setSpacing(0);

    // Heading row.
    m.headingRow = new QHBoxLayout;
    m.headingRow->setSpacing(20);
    m.headingRow->setContentsMargins(0, 0, 0, 14);
    m.search = new SearchBar(mirelText(QStringLiteral("Search apps"), QStringLiteral("搜索应用")));
    m.search->setObjectName(QStringLiteral("mirelSearch"));
    m.search->setMaximumWidth(250);
    connect(m.search, &SearchBar::textChanged, this, &AppListView::setSearchText);
    // This stretch holds the search field to the right while there is no heading. It is item 0 now
    // and becomes item 1 when the refresh inserts the heading before it.
    m.headingRow->addStretch(1);
    m.headingRow->addWidget(m.search, 0, Qt::AlignVCenter);
    column->addLayout(m.headingRow);

    // Tab row.
    auto* tabs = new QHBoxLayout;
    tabs->setSpacing(16);
    tabs->setContentsMargins(0, 0, 0, 0);
    m.allTab = nullptr;
    auto* allTab = new MirelTab(QString());
    allTab->setObjectName(QStringLiteral("allAppsTab"));
    auto* selectedTab = new MirelTab(QString());
    selectedTab->setObjectName(QStringLiteral("selectedTab"));
    connect(allTab, &QAbstractButton::clicked, this, [this] { selectTab(false); });
    connect(selectedTab, &QAbstractButton::clicked, this, [this] { selectTab(true); });
    tabs->addWidget(allTab);
    tabs->addWidget(selectedTab);
    tabs->addStretch(1);
    m.filterMenu = new QComboBox;
    shell::releaseClosedPopupRow(m.filterMenu);
    m.filterMenu->setObjectName(QStringLiteral("mirelFilterMenu"));
    m.filterMenu->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The index is a position in allCases<AppFilter>(), so the menu has to be filled in that same
    // order. Qt also emits this signal for changes made in code, and with -1 when the box is
    // emptied; the range test drops such an index.
    connect(m.filterMenu, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0 && index < allCases<AppFilter>().size())
            setFilter(allCases<AppFilter>()[index]);
    });
    tabs->addWidget(m.filterMenu);
    column->addLayout(tabs);
    // The refresh turns both pointers back into MirelTab with an unchecked static_cast, so nothing
    // but a MirelTab may be stored here.
    m.allTab = allTab;
    m.selectedTab = selectedTab;

    auto* divider = new Divider;
    divider->setObjectName(QStringLiteral("mirelDivider"));
    column->addWidget(divider);

    // List area.
    m.listHolder = new QWidget;
    m.listArea = new QVBoxLayout(m.listHolder);
    m.listArea->setContentsMargins(0, 0, 0, 0);
    m.listArea->setSpacing(0);
    // The one item in the column with a stretch factor, so it takes up the height that the rows
    // around it leave over.
    column->addWidget(m.listHolder, 1);

    m.progress = new ProgressStatusRow(QString());
    m.progress->setObjectName(QStringLiteral("mirelProgress"));
    // The holder carries the margins above and below the progress row. The refresh reaches it as
    // the parent of m.progress and hides it whole; hiding just the inner row would leave 10 pixels
    // of empty space.
    auto* progressHolder = new QWidget;
    auto* progressLayout = new QVBoxLayout(progressHolder);
    progressLayout->setContentsMargins(0, 5, 0, 5);
    progressLayout->addWidget(m.progress);
    progressHolder->setObjectName(QStringLiteral("mirelProgressLine"));
    column->addWidget(progressHolder);

    // Action bar.
    m.actionBar = new Card(Card::Look {MirelAppearance::footer(), std::nullopt, 10});
    m.actionBar->setObjectName(QStringLiteral("mirelActionBar"));
    auto* bar = new QHBoxLayout(m.actionBar);
    bar->setSpacing(14);
    bar->setContentsMargins(10, 10, 10, 10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    m.barTitle = textLabel(QString(), textFont(TextStyle::headline));
    m.barSubtitle = textLabel(QString(), textFont(TextStyle::caption));
    texts->addWidget(m.barTitle);
    texts->addWidget(m.barSubtitle);
    bar->addLayout(texts);
    bar->addStretch(1);
    m.moveButton = new QPushButton;
    m.moveButton->setObjectName(QStringLiteral("moveToTrash"));
    MirelPrimaryButtonStyle::apply(m.moveButton);
    // Opening the review is not destructive, but Return stays with the field
    // that has focus all the same.
    m.moveButton->setAutoDefault(false);
    // The app is looked up at the click instead of being captured, because this button outlives
    // many selections. With nothing selected the click does nothing.
    connect(m.moveButton, &QPushButton::clicked, this, [this] {
        if (auto app = mirelApp())
            prepareReview(*app, false);
    });
    bar->addWidget(m.moveButton);
    column->addWidget(m.actionBar);

    m_workspaces->addWidget(m.page);
}

// Brings the page in line with the model, the search text, the filter, the selected tab and the
// selected and expanded ids. The heading and the contents of the list area are replaced, while the
// other widgets are updated in place. Pointers to rows, to their details or to the column header
// must therefore not be kept across a call.
void AppListView::refreshMirelWorkspace()
{
    auto& m = m_mirel;
    AppModel& model = *m_model;
    const QString language = model.language();

    // Heading: the title follows the language.
    if (m.heading)
        delete m.heading;
    // The title and subtitle go in through the constructor, so a new language means a new heading.
    // Deleting the old one also took it out of the row, which leaves the stretch at index 0 again.
    m.heading = new WorkspaceHeading(displayTitle(), mirelText(QStringLiteral("Find and uninstall apps on this computer."),
                                                                QStringLiteral("查找和卸载这台电脑上的应用")));
    // Inserting at 0 moves the stretch to index 1, and its factor is then set to 0. With both
    // factors at 1 the heading would have to share the spare width with an empty gap.
    m.headingRow->insertWidget(0, m.heading, 1);
    m.headingRow->setStretch(1, 0);
    m.search->setPlaceholder(mirelText(QStringLiteral("Search apps"), QStringLiteral("搜索应用")));
    m.search->setText(m_searchText);

    const std::optional<AppInfo> selected = mirelApp();
    auto* allTab = static_cast<MirelTab*>(m.allTab);
    auto* selectedTab = static_cast<MirelTab*>(m.selectedTab);
    allTab->setText(mirelText(QStringLiteral("All apps"), QStringLiteral("全部应用")));
    // The page works with a single selected app, so the count is 1 or 0 and the tab reads, for
    // example, "Selected (1)".
    const QString count = QString::number(selected ? 1 : 0);
    selectedTab->setText(mirelText(QStringLiteral("Selected (") + count + QLatin1Char(')'),
                                   QStringLiteral("已选（") + count + QStringLiteral("）")));
    allTab->setAccessibleName(allTab->text());
    selectedTab->setAccessibleName(selectedTab->text());
    allTab->setActive(!m_mirelSelectedOnly);
    selectedTab->setActive(m_mirelSelectedOnly);
    allTab->updateGeometry();
    selectedTab->updateGeometry();
    fillFilterMenu(m.filterMenu, m_filter, language);
    m.filterMenu->setAccessibleName(model.t(QStringLiteral("appFilter")));
    m.filterMenu->setVisible(!m_mirelSelectedOnly);

    // List area, in its three forms.
    const QList<AppInfo> rows = mirelRows();
    // Form 2 shows rows, form 1 the empty card and form 0 the list pane used until the first scan
    // is complete. Rows win: five rows give 2 even before that scan has ended, while no rows give
    // 0 before it and 1 after it.
    const int form = rows.isEmpty() ? (model.hasCompletedInitialScan() ? 1 : 0) : 2;
    // Read before the old scroll area is cleared and put back on the new one further down, so that
    // ticking or expanding a row does not throw the list back to the top. It stays 0 when no rows
    // were showing.
    int scrollValue = 0;
    if (m.rowsScroll)
        scrollValue = m.rowsScroll->verticalScrollBar()->value();
    // The list pane is kept; everything else in the area is built afresh.
    if (m_pane.pane->parentWidget() == m.listHolder) {
        // Out of the layout it would still paint over the rows.
        m.listArea->removeWidget(m_pane.pane);
        m_pane.pane->hide();
    }
    // The list pane must be out of the layout by now, or it would be cleared with the rest. The
    // two pointers below referred to widgets that go here, so they are reset at once; only form 2
    // sets them again.
    clearLayout(m.listArea);
    m.rowsScroll = nullptr;
    m.columns = nullptr;
    if (form == 0) {
        // Qt hides a widget when its parent changes, and the pane may also have been hidden a few
        // lines above, so the explicit show() is needed.
        m_pane.pane->setParent(m.listHolder);
        m.listArea->addWidget(m_pane.pane);
        m_pane.pane->show();
        refreshListContent();
    } else if (form == 1) {
        // Separates "nothing is selected" from "an app is selected but no row is left to show". In
        // the second case the title comes from emptyListTitle(), while the Selected tab keeps its
        // hint about choosing an app or clearing the search.
        const bool noSelection = m_mirelSelectedOnly && !selected;
        const QString title = noSelection ? mirelText(QStringLiteral("No app selected"), QStringLiteral("尚未选择应用"))
                                          : emptyListTitle();
        const QString subtitle = m_mirelSelectedOnly
                                     ? mirelText(QStringLiteral("Choose an app under All apps or clear the search."),
                                                 QStringLiteral("请在「全部应用」中选择，或清空搜索。"))
                                     : emptyListHint();
        auto* card = new EmptyStateCard(QStringLiteral("magnifyingglass"), title, subtitle);
        card->setObjectName(QStringLiteral("mirelEmptyState"));
        card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        m.listArea->addWidget(card, 1);
    } else {
        // Column header.
        auto* header = new Card(Card::Look {MirelAppearance::detail(), std::nullopt, 6});
        header->setObjectName(QStringLiteral("mirelColumns"));
        auto* h = new QHBoxLayout(header);
        h->setSpacing(12);
        h->setContentsMargins(12, 8, 12, 8);
        const QFont headerFont = textFont(TextStyle::caption, QFont::DemiBold);
        const QColor secondary = shell::secondaryTextColor(this);
        // Leaves room above the checkbox and icon of the rows, which have no title of their own,
        // so that Name starts near the app names.
        h->addSpacing(56);
        QLabel* name = textLabel(mirelText(QStringLiteral("Name"), QStringLiteral("名称")), headerFont);
        setColor(name, secondary);
        h->addWidget(name, 1);
        auto* sizeButton = new QToolButton;
        sizeButton->setObjectName(QStringLiteral("sizeColumn"));
        sizeButton->setAutoRaise(true);
        sizeButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // Reversing the direction of this one button puts the chevron after the word instead of
        // before it.
        sizeButton->setLayoutDirection(Qt::RightToLeft);
        sizeButton->setFont(headerFont);
        sizeButton->setText(mirelText(QStringLiteral("Size"), QStringLiteral("大小")));
        // Down stands for largest first and up for smallest first. The accessible description
        // below says the same in words, since the icon alone tells a screen reader nothing.
        sizeButton->setIcon(shell::SymbolImage::icon(
            m_mirelSizeDescending ? QStringLiteral("chevron.down") : QStringLiteral("chevron.up"), secondary, 10));
        sizeButton->setIconSize(QSize(10, 10));
        sizeButton->setAccessibleDescription(m_mirelSizeDescending
                                                 ? mirelText(QStringLiteral("Largest first"), QStringLiteral("从大到小"))
                                                 : mirelText(QStringLiteral("Smallest first"), QStringLiteral("从小到大")));
        QPalette sizePalette = sizeButton->palette();
        sizePalette.setColor(QPalette::ButtonText, secondary);
        sizeButton->setPalette(sizePalette);
        connect(sizeButton, &QToolButton::clicked, this, &AppListView::toggleSizeOrder);
        // The holder has the full column width while the button keeps its natural one at the left
        // edge, so the clickable area ends near the text and does not fill the column.
        auto* sizeHolder = new QWidget;
        sizeHolder->setFixedWidth(sizeColumnWidth);
        auto* sizeLayout = new QHBoxLayout(sizeHolder);
        sizeLayout->setContentsMargins(0, 0, 0, 0);
        sizeLayout->addWidget(sizeButton);
        sizeLayout->addStretch(1);
        h->addWidget(sizeHolder);
        QLabel* status = textLabel(model.t(QStringLiteral("statusColumn")), headerFont);
        setColor(status, secondary);
        status->setFixedWidth(statusColumnWidth);
        h->addWidget(status);
        // The rows have their expand button here; the header keeps the same width free so that the
        // columns before it stay aligned.
        h->addSpacing(chevronColumnWidth);
        m.columns = header;
        m.listArea->addWidget(header);

        auto* content = new QWidget;
        auto* list = new QVBoxLayout(content);
        list->setContentsMargins(0, 0, 0, 0);
        list->setSpacing(0);
        // The details are a separate widget directly below their row, not a part of it.
        // m_mirelExpanded holds one id, so opening another app's details closes the earlier ones
        // at the next refresh.
        for (const AppInfo& app : rows) {
            list->addWidget(mirelRow(app));
            if (m_mirelExpanded == app.id)
                list->addWidget(mirelDetails(app));
        }
        // Takes the spare height below a short list; without it the rows would be spread over the
        // whole viewport.
        list->addStretch(1);
        m.rowsScroll = new QScrollArea;
        m.rowsScroll->setObjectName(QStringLiteral("mirelRows"));
        m.rowsScroll->setWidgetResizable(true);
        m.rowsScroll->setWidget(content);
        shell::makeTransparent(m.rowsScroll);
        m.listArea->addWidget(m.rowsScroll, 1);
        m.rowsScroll->verticalScrollBar()->setValue(scrollValue);
        shell::StartupTrace::watchList(content, int(rows.size()));
    }
    m.shownForm = form;

    // Progress line: the removal's step before the scan's.
    const std::optional<QString> progress = model.cleanupStatusText() ? model.cleanupStatusText() : model.scanStatusText();
    m.progress->parentWidget()->setVisible(progress.has_value());
    if (progress)
        m.progress->setText(*progress);

    // Action bar.
    m.barTitle->setText(selected ? mirelText(QStringLiteral("1 app selected"), QStringLiteral("已选 1 个 App"))
                                 : mirelText(QStringLiteral("No app selected"), QStringLiteral("尚未选择应用")));
    m.barSubtitle->setText(mirelText(QStringLiteral("Review the files before confirming."),
                                     QStringLiteral("确认前可查看并调整移除项目。")));
    setColor(m.barTitle, shell::primaryTextColor(this));
    setColor(m.barSubtitle, shell::secondaryTextColor(this));
    m.moveButton->setText(mirelText(QStringLiteral("Move to Trash…"), QStringLiteral("移到回收站…")));
    // The test for a selection has to stay first, because the next two dereference the optional. A
    // protected app and this application itself cannot be moved, and a running scan or removal
    // blocks the button whichever app is selected.
    m.moveButton->setEnabled(selected && !selected->isProtected && !RunningAppMatch::isCurrentApplication(*selected)
                             && !model.isScanning() && !model.cleanupInProgress());
}

// Builds one row from the present selection and expansion and returns it without a parent; the
// caller's layout takes it over. The handlers capture the app by value, so they keep working on
// this copy even after the model's list has changed.
QWidget* AppListView::mirelRow(const AppInfo& app)
{
    AppModel& model = *m_model;
    const bool rowSelected = m_mirelSelection == app.id;
    const bool rowExpanded = m_mirelExpanded == app.id;
    // Set when the app is protected or when at least one launch agent needs administrator rights.
    // The badge then takes the whole status cell: an unprotected app that is running and has one
    // such agent shows "Some items protected", not "Running".
    bool rowHasLockedItems = app.isProtected;
    for (const LaunchAgentInfo& agent : app.launchAgents)
        rowHasLockedItems = rowHasLockedItems || agent.requiresAdmin;
    const QString name = app.displayName(model.language());

    auto* row = new Card(Card::Look {rowSelected ? std::optional(MirelAppearance::selected()) : std::nullopt,
                                     std::nullopt, 8});
    row->setObjectName(QStringLiteral("mirelRow:") + app.id);
    row->setMinimumHeight(43);
    row->setFont(textFont(TextStyle::subheadline));
    auto* h = new QHBoxLayout(row);
    h->setSpacing(12);
    h->setContentsMargins(12, 0, 12, 0);

    auto* check = new QCheckBox;
    check->setObjectName(QStringLiteral("rowCheckbox"));
    check->setChecked(rowSelected);
    check->setAccessibleName(mirelText(QStringLiteral("Select "), QStringLiteral("选择 ")) + name);
    // Protected apps and this application itself can be looked at and expanded, but not ticked.
    check->setEnabled(!app.isProtected && !RunningAppMatch::isCurrentApplication(app));
    // The row holds no selection state of its own. The first function reads m_mirelSelection by id
    // whenever the state is asked for, and the second passes the user's wish to setRowChecked,
    // which has the say over the selection.
    shell::letOwnerDecide(check, [this, id = app.id] { return m_mirelSelection == id; },
                          [this, app](bool on) { setRowChecked(app, on); });
    // The name button and the expand button below get the same filter, so AppListView sees the
    // events of all three controls before they do.
    check->installEventFilter(this);
    h->addWidget(check);

    // One button spans the icon and the name and does the same as the chevron at the end of the
    // row. Clicking a name therefore opens the details and leaves the checkbox alone.
    auto* nameButton = new PlainButton;
    nameButton->setObjectName(QStringLiteral("rowName"));
    nameButton->setAccessibleName(name);
    auto* nameLayout = new QHBoxLayout(nameButton);
    nameLayout->setContentsMargins(0, 0, 0, 0);
    nameLayout->setSpacing(9);
    nameLayout->addWidget(new RemovalAppIcon(app, 28));
    // A long name ends in an ellipsis rather than widening the row past the window.
    auto* nameLabel = new ElidedLabel(name);
    nameLabel->setFont(textFont(TextStyle::subheadline, QFont::DemiBold));
    // Keeps the full name within reach once the label has been cut short.
    shell::setPlainToolTip(nameLabel, name);
    setColor(nameLabel, shell::primaryTextColor(this));
    nameLayout->addWidget(nameLabel, 1);
    nameButton->adoptChildren();
    nameButton->installEventFilter(this);
    nameButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    connect(nameButton, &QAbstractButton::clicked, this, [this, app] { toggleRowExpanded(app); });
    h->addWidget(nameButton, 1);

    QLabel* size = textLabel(app.totalDiskText(), textFont(TextStyle::subheadline));
    size->setObjectName(QStringLiteral("rowSize"));
    setColor(size, shell::secondaryTextColor(this));
    size->setFixedWidth(sizeColumnWidth);
    h->addWidget(size);

    auto* status = new QWidget;
    status->setObjectName(QStringLiteral("rowStatus"));
    status->setFixedWidth(statusColumnWidth);
    auto* statusLayout = new QHBoxLayout(status);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    if (rowHasLockedItems) {
        statusLayout->addWidget(new MirelBadge(app.isProtected ? mirelText(QStringLiteral("System protected"),
                                                                           QStringLiteral("系统保护"))
                                                               : mirelText(QStringLiteral("Some items protected"),
                                                                           QStringLiteral("部分项目受保护")),
                                               true));
    } else {
        // Not seen running where some processes could not be read: not known, and why.
        const bool unknown = !app.isRunning && app.runningUnknown;
        // isRunning is tested first, so an app that was seen running reads "Running" even if
        // runningUnknown is set as well. Not running with runningUnknown gives the unknown text,
        // and neither of them gives the dash.
        QLabel* text = textLabel(app.isRunning ? mirelText(QStringLiteral("Running"), QStringLiteral("运行中"))
                                 : unknown     ? model.t(QStringLiteral("runningStateUnknown"))
                                               : QStringLiteral("—"),
                                 textFont(TextStyle::subheadline));
        setColor(text, shell::secondaryTextColor(this));
        if (unknown)
            text->setToolTip(model.t(QStringLiteral("runningProcessesUnread")));
        // A reader would say the dash itself; it is told what the dash means.
        else if (!app.isRunning)
            text->setAccessibleName(model.t(QStringLiteral("emptyStatusCell")));
        statusLayout->addWidget(text);
    }
    statusLayout->addStretch(1);
    h->addWidget(status);

    auto* expand = new QToolButton;
    expand->setObjectName(QStringLiteral("rowExpand"));
    expand->setAutoRaise(true);
    // Removes the button's frame but draws a highlight border on focus, so that keyboard users can
    // still see where they are.
    expand->setStyleSheet(
        QStringLiteral("QToolButton { border: none; } QToolButton:focus { border: 1px solid palette(highlight); border-radius: 4px; }"));
    expand->setFixedSize(chevronColumnWidth, 30);
    expand->setIcon(shell::SymbolImage::icon(rowExpanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                                             MirelAppearance::accent().resolved(palette()), 12));
    expand->setAccessibleName(rowExpanded ? mirelText(QStringLiteral("Hide details"), QStringLiteral("收起详情"))
                                          : mirelText(QStringLiteral("Show details"), QStringLiteral("展开详情")));
    // "Show details" is the same on each row, so the description adds which app it belongs to.
    expand->setAccessibleDescription(name);
    connect(expand, &QToolButton::clicked, this, [this, app] { toggleRowExpanded(app); });
    expand->installEventFilter(this);
    h->addWidget(expand);
    return row;
}

// Gathers facts about the app first, then turns them into three lines on the bundle, the startup
// items and the app data, followed by the links. Nothing is changed from here; the review link
// hands over to prepareReview.
QWidget* AppListView::mirelDetails(const AppInfo& app)
{
    AppModel& model = *m_model;
    const bool appLocked = app.isProtected || RunningAppMatch::isCurrentApplication(app);
    // The two flags describe what would be removed by default, not all that was found for the app.
    // One matching candidate is enough to set a flag, and an empty plan leaves both false.
    const QList<CleanupCandidate> planned = defaultUninstallCandidates(app);
    bool adminMayBeAsked = false;
    bool hasPersonalData = false;
    for (const CleanupCandidate& candidate : planned) {
        adminMayBeAsked = adminMayBeAsked || SafetyPolicy::mayRequestAdminForRemoval(candidate);
        hasPersonalData = hasPersonalData || isPersonalKind(candidate.kind);
    }
    bool hasSystemStartupItems = false;
    for (const LaunchAgentInfo& agent : app.launchAgents)
        hasSystemStartupItems = hasSystemStartupItems || agent.requiresAdmin;
    const int startupCount = int(app.launchAgents.size());
    // Finding no startup items means something only if somebody has looked. With a count of 0, no
    // startup scan and another app in m_refreshedAppID, the line says "Not checked"; once the ids
    // match, the same count gives "Not found".
    const bool startupItemsKnown = model.hasScannedStartupItems() || m_refreshedAppID == app.id || startupCount > 0;

    auto* panel = new Card(Card::Look {MirelAppearance::detail(), std::nullopt, 8});
    panel->setObjectName(QStringLiteral("mirelDetails:") + app.id);
    // Disabling a parent disables its children in Qt, so both links go dead during a scan or a
    // removal, whatever their own setEnabled calls below say.
    panel->setEnabled(!model.isScanning() && !model.cleanupInProgress());
    auto* h = new QHBoxLayout(panel);
    h->setSpacing(12);
    h->setContentsMargins(20, 10, 12, 10);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(8);

    // The strongest statement wins. A locked app reads "cannot be removed here" even when its
    // planned files might need an administrator, because that question never comes up for it.
    QString bundleExplanation;
    if (appLocked)
        bundleExplanation = mirelText(QStringLiteral("This app cannot be removed here"), QStringLiteral("此应用不可在这里移除"));
    else if (adminMayBeAsked)
        bundleExplanation = mirelText(QStringLiteral("The system may ask for administrator authorization"),
                                      QStringLiteral("系统可能要求管理员授权"));
    else
        bundleExplanation = mirelText(QStringLiteral("Moves to Trash after confirmation"), QStringLiteral("确认后移到回收站"));
    lines->addWidget(mirelDetailLine(mirelText(QStringLiteral("App bundle"), QStringLiteral("App 本体")), bundleExplanation,
                                     appLocked ? mirelText(QStringLiteral("Locked"), QStringLiteral("不可移除"))
                                               : mirelText(QStringLiteral("Review"), QStringLiteral("待确认")),
                                     appLocked));

    // The order of the cases matters. Three agents of which one needs administrator rights give
    // "Protected" without a count; three that need none give "3 detected". Only with a count of 0
    // does it matter whether a check took place.
    QString startupExplanation, startupStatus;
    if (hasSystemStartupItems) {
        startupExplanation = mirelText(QStringLiteral("System-level items will not be changed"), QStringLiteral("不会更改系统级启动项"));
        startupStatus = mirelText(QStringLiteral("Protected"), QStringLiteral("受保护"));
    } else if (startupCount > 0) {
        startupExplanation = mirelText(QString::number(startupCount) + QStringLiteral(" detected"),
                                       QStringLiteral("检测到 ") + QString::number(startupCount) + QStringLiteral(" 项"));
        startupStatus = mirelText(QStringLiteral("Review"), QStringLiteral("待确认"));
    } else if (startupItemsKnown) {
        startupExplanation = mirelText(QStringLiteral("None detected in the scan"), QStringLiteral("本次扫描未发现启动项"));
        startupStatus = mirelText(QStringLiteral("Not found"), QStringLiteral("未发现"));
    } else {
        startupExplanation = mirelText(QStringLiteral("Checked when you review this app"), QStringLiteral("审查此应用时检查启动项"));
        startupStatus = mirelText(QStringLiteral("Not checked"), QStringLiteral("未检查"));
    }
    lines->addWidget(mirelDetailLine(mirelText(QStringLiteral("Startup items"), QStringLiteral("启动项")), startupExplanation,
                                     startupStatus, hasSystemStartupItems));

    // A personal kind in the default plan means that such files would be selected, so the line
    // asks for a review. "Kept by default" would be untrue in that case.
    lines->addWidget(mirelDetailLine(
        mirelText(QStringLiteral("App data"), QStringLiteral("应用数据")),
        hasPersonalData ? mirelText(QStringLiteral("Review which files to keep or remove"), QStringLiteral("可逐项选择保留或移除"))
                        : mirelText(QStringLiteral("Personal settings and data are not selected by default"),
                                    QStringLiteral("默认不选个人资料与设置")),
        hasPersonalData ? mirelText(QStringLiteral("Review"), QStringLiteral("待确认"))
                        : mirelText(QStringLiteral("Kept by default"), QStringLiteral("默认保留"))));

    auto* links = new QHBoxLayout;
    links->setSpacing(16);
    auto* review = new LinkButton(mirelText(QStringLiteral("Review files"), QStringLiteral("查看文件")));
    review->setObjectName(QStringLiteral("reviewFiles"));
    review->setEnabled(!appLocked);
    // Opens the review for the app of this panel, which need not be the ticked one, whereas the
    // button in the action bar goes by the selection.
    connect(review, &QAbstractButton::clicked, this, [this, app] { prepareReview(app, false); });
    links->addWidget(review);
    auto* guide = new LinkButton(mirelText(QStringLiteral("Can't remove this app?"), QStringLiteral("这个 App 删不掉？")));
    guide->setObjectName(QStringLiteral("openRemovalGuidance"));
    // Does not depend on appLocked, so help stays available for an app that cannot be removed
    // here.
    guide->setEnabled(canOpenGuide());
    connect(guide, &QAbstractButton::clicked, this, [this, app] { openGuide(app); });
    links->addWidget(guide);
    links->addStretch(1);
    lines->addLayout(links);
    h->addLayout(lines, 1);

    if (app.bundleIdentifier == QStringLiteral("com.google.Chrome")) {
        const QImage art = MirelAppearance::image(MirelAppearance::Asset::removal);
        // The picture is decoration, so an image that could not be loaded is left out and the
        // lines get the full width.
        if (!art.isNull()) {
            auto* picture = new QLabel;
            picture->setObjectName(QStringLiteral("removalIllustration"));
            // The height follows from the width of 207 in proportion. The label is then fixed to
            // the result, so the layout cannot stretch the space around it.
            const QImage scaled = art.scaledToWidth(207, Qt::SmoothTransformation);
            picture->setPixmap(QPixmap::fromImage(scaled));
            picture->setFixedSize(scaled.size());
            picture->setAccessibleName(QString());
            h->addWidget(picture);
        }
    }
    return panel;
}

// Lays out title, explanation and badge in one line. The accessible name joins the three, as in
// "App bundle, Moves to Trash after confirmation, Review", so the line can be read out as one
// statement.
QWidget* AppListView::mirelDetailLine(const QString& title, const QString& explanation, const QString& status, bool warning)
{
    auto* line = new QWidget;
    line->setObjectName(QStringLiteral("detailLine"));
    line->setAccessibleName(title + QStringLiteral(", ") + explanation + QStringLiteral(", ") + status);
    auto* h = new QHBoxLayout(line);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    QLabel* titleLabel = textLabel(title, textFont(TextStyle::subheadline, QFont::DemiBold));
    // The same width in each line makes the explanations start at the same place below one
    // another.
    titleLabel->setFixedWidth(92);
    setColor(titleLabel, shell::primaryTextColor(this));
    h->addWidget(titleLabel, 0, Qt::AlignTop);
    QLabel* text = wrappingLabel(explanation, textFont(TextStyle::subheadline));
    text->setObjectName(QStringLiteral("explanation"));
    setColor(text, shell::secondaryTextColor(this));
    // The explanation may wrap. Aligning all three parts to the top keeps the title and the badge
    // beside its first line.
    h->addWidget(text, 1, Qt::AlignTop);
    auto* badge = new MirelBadge(status, warning);
    badge->setObjectName(QStringLiteral("status"));
    h->addWidget(badge, 0, Qt::AlignTop);
    return line;
}

} // namespace sorvane
