// The disk-usage layout: the list pane (also shown by the applications
// workspace before the first scan) beside the application detail pane.
#include "uninstall/AppListView.h"

#include "core/AppTheme.h"
#include "core/DezazerUredode.h"
#include "model/AppModel.h"
#include "shell/ClosedPopup.h"
#include "shell/MirelPrimaryButtonStyle.h"
#include "shell/KeyboardList.h"
#include "shell/PageLists.h"
#include "shell/ProgressStatusRow.h"
#include "shell/RemovalListPlaceholder.h"
#include "shell/SearchBar.h"
#include "shell/ShellStyle.h"
#include "shell/SymbolImage.h"
#include "uninstall/MirelControls.h"
#include "uninstall/UninstallStyle.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace sorvane {

using namespace uninstall;
using shell::TextStyle;
using shell::textFont;

namespace {

// Forms of the list pane's main area.
enum class MainArea { placeholder, invitation, noMatch, list };

// The button is created without a parent and belongs to the caller until a layout or parent takes
// it. The icon is drawn white at size 14.
QPushButton* prominentButton(const QString& title, const QString& symbol)
{
    auto* button = new QPushButton(title);
    MirelPrimaryButtonStyle::apply(button);
    button->setIcon(shell::SymbolImage::icon(symbol, Qt::white, 14));
    // A push button inside a dialog is an auto-default button unless told otherwise, and would
    // then answer Enter pressed elsewhere in that dialog. Switching this off leaves it to act only
    // on its own click or key press.
    button->setAutoDefault(false);
    return button;
}

} // namespace

// Creates the parts of the pane that stay alive across redraws and leaves their texts empty for
// refreshListContent to fill. The pane itself gets no parent here: the workspace that shows it
// adopts it, as refreshLegacyWorkspace does, so this has to run before either refresh.
void AppListView::buildListContent()
{
    auto& p = m_pane;
    p.pane = new QWidget;
    p.pane->setObjectName(QStringLiteral("listContent"));
    auto* column = new QVBoxLayout(p.pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto* searchBlock = new QVBoxLayout;
    searchBlock->setSpacing(8);
    p.findLabel = textLabel(QString(), shell::systemFont(12, QFont::Medium));
    searchBlock->addWidget(p.findLabel);
    p.search = new SearchBar(QString());
    p.search->setObjectName(QStringLiteral("listSearch"));
    // Typing goes into the view's own m_searchText, and refreshListContent writes that value back
    // into the field. The view's state is therefore the one that counts, not the text in the
    // widget.
    connect(p.search, &SearchBar::textChanged, this, &AppListView::setSearchText);
    searchBlock->addWidget(p.search);
    column->addLayout(searchBlock);

    auto* countRow = new QHBoxLayout;
    p.count = textLabel(QString(), shell::systemFont(12, QFont::Medium));
    p.count->setObjectName(QStringLiteral("listCount"));
    countRow->addWidget(p.count);
    countRow->addStretch(1);
    p.filterMenu = new QComboBox;
    shell::releaseClosedPopupRow(p.filterMenu);
    p.filterMenu->setObjectName(QStringLiteral("listFilterMenu"));
    p.filterMenu->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The index is used directly as a position in allCases, so the menu entries must stand in that
    // same order. A combo box also reports -1 when it has no current entry, for instance while it
    // is being emptied; the range check keeps that from changing the filter.
    connect(p.filterMenu, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0 && index < allCases<AppFilter>().size())
            setFilter(allCases<AppFilter>()[index]);
    });
    countRow->addWidget(p.filterMenu);
    column->addLayout(countRow);

    // Only the layout inside this holder is emptied and refilled at a redraw; search field, count
    // and filter menu sit outside it and survive. The stretch of 1 gives the holder the height the
    // other rows leave over.
    auto* mainHolder = new QWidget;
    p.mainArea = new QVBoxLayout(mainHolder);
    p.mainArea->setContentsMargins(0, 0, 0, 0);
    p.mainArea->setSpacing(0);
    column->addWidget(mainHolder, 1);

    p.scanProgress = new ProgressStatusRow(QString());
    p.scanProgress->setObjectName(QStringLiteral("listScanProgress"));
    column->addWidget(p.scanProgress);
    p.actionMessage = textLabel(QString(), textFont(TextStyle::caption));
    p.actionMessage->setObjectName(QStringLiteral("listActionMessage"));
    // Wrapping lets a long message grow downwards instead of forcing the pane to become wider.
    p.actionMessage->setWordWrap(true);
    p.actionMessage->setContentsMargins(0, 2, 0, 0);
    column->addWidget(p.actionMessage);
    p.cleanupProgress = new ProgressStatusRow(QString());
    p.cleanupProgress->setObjectName(QStringLiteral("listCleanupProgress"));
    column->addWidget(p.cleanupProgress);
}

// Brings the kept widgets up to date and rebuilds the main area from scratch in one of its four
// forms. The model is dereferenced without a check, so it must still exist when this is called.
void AppListView::refreshListContent()
{
    auto& p = m_pane;
    AppModel& model = *m_model;
    const QString language = model.language();
    const QColor muted = resolved(DezazerUredode::muted(), this);

    p.findLabel->setText(mirelText(QStringLiteral("Find an app"), QStringLiteral("搜索应用")));
    setColor(p.findLabel, muted);
    p.search->setPlaceholder(mirelText(QStringLiteral("Name, bundle ID, or path"), QStringLiteral("名称、Bundle ID 或路径")));
    p.search->setText(m_searchText);
    p.count->setText(searchSummaryText());
    setColor(p.count, muted);
    fillFilterMenu(p.filterMenu, m_filter, language);
    p.filterMenu->setAccessibleName(model.t(QStringLiteral("appFilter")));

    // The order of the tests matters. A first scan that is running with no apps yet gives the
    // placeholder; it also satisfies the wider "no completed scan" test, so it has to be asked
    // first. After the first scan an empty result gives noMatch, whether the filter hides
    // everything or nothing was found; otherwise the list is shown.
    MainArea form = MainArea::list;
    // Taken once and used both for choosing the form and for building the rows, so the two cannot
    // disagree within one redraw.
    const QList<AppInfo> visible = filteredApps();
    if (apps().isEmpty() && model.isScanning() && !model.hasCompletedInitialScan())
        form = MainArea::placeholder;
    else if (!model.hasCompletedInitialScan())
        form = MainArea::invitation;
    else if (visible.isEmpty())
        form = MainArea::noMatch;

    // Has to be read before clearLayout takes the old list away; the list case hands it to the new
    // scroll bar. With no list on view it is 0: a list scrolled to 120 that gives way to noMatch
    // and then returns starts again at the top.
    int scrollValue = p.listScroll ? p.listScroll->verticalScrollBar()->value() : 0;
    clearLayout(p.mainArea);
    // The old scroll area went with the cleared layout, and just the list case sets a new one.
    // Left as it was, the pointer would be read at the next redraw after its widget had gone.
    p.listScroll = nullptr;
    switch (form) {
    case MainArea::placeholder: {
        // The model's own progress text comes first; the general scanning text stands in while
        // there is none.
        auto* placeholder = new RemovalListPlaceholder(
            model.scanStatusText().value_or(model.t(QStringLiteral("scanningInstalledApps"))));
        placeholder->setObjectName(QStringLiteral("listPlaceholder"));
        p.mainArea->addWidget(placeholder);
        p.mainArea->addStretch(1);
        break;
    }
    case MainArea::invitation: {
        auto* card = new Card(Card::Look {DezazerUredode::surface(), std::nullopt, 12});
        card->setObjectName(QStringLiteral("scanInvitation"));
        card->setMinimumHeight(240);
        auto* v = new QVBoxLayout(card);
        v->setContentsMargins(22, 22, 22, 22);
        v->setSpacing(12);
        v->addWidget(symbolLabel(QStringLiteral("app.badge.checkmark"), 30, resolved(AppTheme::blue(), this)));
        QLabel* headline = textLabel(mirelText(QStringLiteral("Scan installed apps"), QStringLiteral("扫描已安装 App")),
                                     textFont(TextStyle::headline));
        setColor(headline, shell::primaryTextColor(this));
        v->addWidget(headline);
        QLabel* body = wrappingLabel(mirelText(QStringLiteral("The scan stays on this computer. When it finishes, choose an app here and analyze it directly."),
                                               QStringLiteral("扫描只在这台电脑上进行。完成后直接在此选择 App 并分析。")),
                                     textFont(TextStyle::body));
        setColor(body, shell::secondaryTextColor(this));
        v->addWidget(body);
        QPushButton* scan = prominentButton(mirelText(QStringLiteral("Scan installed apps"), QStringLiteral("扫描已安装 App")),
                                            QStringLiteral("magnifyingglass"));
        scan->setObjectName(QStringLiteral("scanInstalledApps"));
        QPointer<AppModel> guarded(m_model);
        // With the view as context the connection ends when the view does. The model can go
        // earlier, which the guarded pointer covers: it turns null and the click does nothing.
        connect(scan, &QPushButton::clicked, this, [guarded] {
            if (guarded)
                guarded->scan(true);
        });
        // Left alignment keeps the button at its natural width; without it the layout would
        // stretch it across the card.
        v->addWidget(scan, 0, Qt::AlignLeft);
        v->addStretch(1);
        p.mainArea->addWidget(card);
        p.mainArea->addStretch(1);
        break;
    }
    case MainArea::noMatch: {
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("listNoMatch"));
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(0, 24, 0, 24);
        v->setSpacing(12);
        v->addWidget(symbolLabel(QStringLiteral("magnifyingglass"), 22, muted));
        QLabel* title = textLabel(emptyListTitle(), textFont(TextStyle::headline));
        setColor(title, muted);
        v->addWidget(title);
        // While the model reports a scan status, that text takes the place of the hint.
        QLabel* hint = wrappingLabel(model.scanStatusText().value_or(emptyListHint()),
                                     textFont(TextStyle::callout));
        setColor(hint, muted);
        v->addWidget(hint);
        auto* leftovers = new LinkButton(mirelText(QStringLiteral("Already uninstalled? Check for leftovers"),
                                                   QStringLiteral("已卸载？查残留文件")));
        leftovers->setObjectName(QStringLiteral("checkLeftovers"));
        QPointer<AppModel> guarded(m_model);
        connect(leftovers, &QAbstractButton::clicked, this, [guarded] {
            if (guarded)
                guarded->setSelectedSidebarItem(SidebarItem::leftovers);
        });
        v->addWidget(leftovers);
        p.mainArea->addWidget(box);
        p.mainArea->addStretch(1);
        break;
    }
    case MainArea::list: {
        auto* content = new QWidget;
        auto* v = new QVBoxLayout(content);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        // Asked once before the loop. When it is empty, no row is marked.
        const std::optional<AppInfo> marked = selectedVisibleApp();
        for (const AppInfo& app : visible) {
            // Compared by id alone, so a record of the same app with other details still marks its
            // row.
            const bool isSelected = marked && marked->id == app.id;
            auto* button = new PlainButton;
            // The rows are new widgets after each redraw, and focus is handed on by name. Building
            // the name from the app's id ties it to the app, not to its position, which changes
            // with sorting and filtering.
            button->setObjectName(QStringLiteral("diskRow:") + app.id);
            button->setCheckable(true);
            button->setChecked(isSelected);
            // The button carries no text of its own, since its content is a nested widget, so a
            // screen reader needs the name set here.
            button->setAccessibleName(app.displayName(language));
            auto* inner = new QVBoxLayout(button);
            inner->setContentsMargins(0, 3, 0, 3);
            // The row comes from a neighbouring screen that may not be linked, or that may return
            // null. In both cases a plain label with the app's name is shown, so the app can still
            // be selected.
            QWidget* rowView = m_neighbours.diskUsageRow ? m_neighbours.diskUsageRow(app, isSelected) : nullptr;
            inner->addWidget(rowView ? rowView : textLabel(app.displayName(language), textFont(TextStyle::subheadline)));
            button->adoptChildren();
            button->installEventFilter(this);
            QPointer<AppModel> guarded(m_model);
            // The app is captured by value because the list it comes from is local to this call,
            // while the button lives on until the next redraw.
            connect(button, &QAbstractButton::clicked, this, [guarded, app] {
                if (guarded)
                    guarded->setSelectedApp(app);
            });
            v->addWidget(button);
        }
        // The scroll area stretches its content to at least the height of the viewport. This
        // spacer takes the surplus, so that two or three rows stay together at the top instead of
        // spreading out.
        v->addStretch(1);
        p.listScroll = new QScrollArea;
        p.listScroll->setObjectName(QStringLiteral("diskList"));
        p.listScroll->setWidgetResizable(true);
        p.listScroll->setWidget(content);
        shell::makeTransparent(p.listScroll);
        p.mainArea->addWidget(p.listScroll, 1);
        // Three rows at least: a short window scrolls the page instead.
        shell::setOwnListMinimum(p.listScroll, shell::heightForRows(p.listScroll, 3));
        p.listScroll->verticalScrollBar()->setValue(scrollValue);
        break;
    }
    }

    // The three status lines are independent and can show together. Each is hidden while its
    // optional is empty, so it takes no space in the column.
    p.scanProgress->setVisible(model.scanStatusText().has_value());
    if (model.scanStatusText())
        p.scanProgress->setText(*model.scanStatusText());
    p.actionMessage->setVisible(model.actionMessage().has_value());
    p.actionMessage->setText(model.actionMessage().value_or(QString()));
    setColor(p.actionMessage, shell::secondaryTextColor(this));
    p.cleanupProgress->setVisible(model.cleanupStatusText().has_value());
    if (model.cleanupStatusText())
        p.cleanupProgress->setText(*model.cleanupStatusText());
}

// Builds the page once, with empty texts and two empty frames. The shared list pane is not placed
// here; refreshLegacyWorkspace moves it in when this page is drawn. m_workspaces must already
// exist, as the page is added to it at the end.
void AppListView::buildLegacyWorkspace()
{
    auto& l = m_legacy;
    l.page = new QWidget;
    l.page->setObjectName(QStringLiteral("legacyWorkspace"));
    auto* column = new QVBoxLayout(l.page);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(24);
    auto* heading = new QWidget;
    // As high as the title and its line need.
    heading->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* headingLayout = new QVBoxLayout(heading);
    headingLayout->setContentsMargins(0, 0, 0, 0);
    headingLayout->setSpacing(6);
    QFont titleFont = shell::systemFont(32, QFont::DemiBold);
    // Absolute spacing is counted in pixels per character: the 11 characters of "App removal" come
    // out about 8.8 pixels narrower.
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.8);
    l.title = textLabel(QString(), titleFont);
    l.title->setObjectName(QStringLiteral("diskTitle"));
    l.subtitle = textLabel(QString(), shell::systemFont(14));
    headingLayout->addWidget(l.title);
    headingLayout->addWidget(l.subtitle);
    headingLayout->addStretch(1);
    column->addWidget(heading);

    auto* panes = new QHBoxLayout;
    panes->setSpacing(24);
    l.listFrame = new QWidget;
    l.listFrameLayout = new QVBoxLayout(l.listFrame);
    l.listFrameLayout->setContentsMargins(0, 0, 0, 0);
    l.detailFrame = new QWidget;
    l.detailFrame->setObjectName(QStringLiteral("sidePanel"));
    l.detailLayout = new QVBoxLayout(l.detailFrame);
    l.detailLayout->setContentsMargins(0, 0, 0, 0);
    // The panes fill what the heading leaves; a short window scrolls the page
    // once the list is down to its three rows.
    panes->addWidget(l.listFrame);
    // Only the detail frame has a stretch factor. The list frame gets a fixed width at each
    // refresh, and the detail takes the remainder.
    panes->addWidget(l.detailFrame, 1);
    column->addLayout(panes, 1);
    m_workspaces->addWidget(l.page);
}

// Updates the heading, takes over the list pane if another workspace holds it, refreshes that pane
// and then rebuilds the detail. Both need the model, which must still exist.
void AppListView::refreshLegacyWorkspace()
{
    auto& l = m_legacy;
    AppModel& model = *m_model;
    // The default title "Apps" is replaced by a heading of its own; a screen with another title,
    // such as "Disk Usage", shows displayTitle().
    l.title->setText(m_title == defaultTitle ? mirelText(QStringLiteral("App removal"), QStringLiteral("应用移除"))
                                             : displayTitle());
    setColor(l.title, resolved(DezazerUredode::ink(), this));
    l.subtitle->setText(mirelText(QStringLiteral("Choose an app. See what belongs to it."),
                                  QStringLiteral("选中一个 App，看清它留下的每一部分。")));
    setColor(l.subtitle, resolved(DezazerUredode::muted(), this));

    // Measured from the whole view, not from the page's inner width. The conversion drops the
    // fraction, so 359.7 becomes 359.
    l.listFrame->setFixedWidth(int(listPaneWidth(width())));
    // There is one list pane for both workspaces, so it is moved rather than built twice.
    // setParent hides a widget, hence the show() afterwards. When the pane is already here the
    // move is skipped, since hiding it would take the focus from the search field.
    if (m_pane.pane->parentWidget() != l.listFrame) {
        m_pane.pane->setParent(l.listFrame);
        l.listFrameLayout->addWidget(m_pane.pane);
        m_pane.pane->show();
    }
    refreshListContent();

    // Cleared even when no neighbour supplies a detail view; the frame then stays empty.
    clearLayout(l.detailLayout);
    if (m_neighbours.diskUsageDetail) {
        AppListNeighbours::DetailArguments arguments;
        arguments.app = selectedVisibleApp();
        arguments.isWorking = model.isScanning() || model.cleanupInProgress();
        // True only when the app on view is the one last refreshed. With "a" refreshed and "b"
        // selected it is false, as it is when either is absent.
        arguments.wasRefreshed = arguments.app && m_refreshedAppID == arguments.app->id;
        arguments.defaultCandidateCount = arguments.app ? int(defaultUninstallCandidates(*arguments.app).size()) : 0;
        // The callbacks are handed to a widget built elsewhere, which may keep copies of them. The
        // guarded pointer makes a late call do nothing once this view is gone.
        QPointer<AppListView> self(this);
        // Passing false opens the plan without asking for the guide's verdict again. The returned
        // future is dropped, as nothing here waits for the preparation to end.
        arguments.onUninstall = [self](AppInfo app) {
            if (self)
                self->prepareReview(app, false);
        };
        arguments.onGuidance = [self](AppInfo app) {
            if (self)
                self->openGuide(app);
        };
        // A null result is accepted and leaves the frame empty; otherwise the layout gives the
        // widget to the frame, and the next refresh clears it.
        if (QWidget* detail = m_neighbours.diskUsageDetail(arguments))
            l.detailLayout->addWidget(detail);
    }
}

} // namespace sorvane
