#pragma once

#include "core/AppInfo.h"
#include "core/SidebarItem.h"
#include "removalworkspace/LocalizedAppStatus.h"
#include "uninstall/AppFilter.h"

#include <QFuture>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

class QAbstractButton;
class QComboBox;
class QDialog;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;
class QHBoxLayout;

namespace sorvane {

class AppModel;
class ActionResultSheet;
class ProgressStatusRow;
class SearchBar;

// The operations of neighbouring screens that the applications screen opens
// (the removal guide, the two-pane application views, the network check). The
// application fills them in as those screens are linked; a screen without one
// offers nothing that would need it.
struct AppListNeighbours {
    // The guide for an application that resists removal, as a dialog owned by
    // `parent`; the two callbacks are its review and network actions.
    std::function<QDialog*(const AppInfo& app, const QString& language, std::function<void(AppInfo)> onReview,
                           std::function<void()> onNetworkRepair, QWidget* parent)>
        guidanceSheet;
    // The guide's verdict is "review" (blocking and slow: called off the GUI thread).
    std::function<bool(const AppInfo& app)> guidanceSaysReview;
    // A row of the disk-usage list.
    std::function<QWidget*(const AppInfo& app, bool isSelected)> diskUsageRow;
    // The detail pane of the disk-usage screen.
    struct DetailArguments {
        std::optional<AppInfo> app;
        bool isWorking = false;
        bool wasRefreshed = false;
        int defaultCandidateCount = 0;
        std::function<void(AppInfo)> onUninstall;
        std::function<void(AppInfo)> onGuidance;
    };
    std::function<QWidget*(const DetailArguments& arguments)> diskUsageDetail;
    // The network screen's inspection and connection check.
    std::function<void()> refreshProxySettings;
    std::function<void()> checkProxyConnection;

    // The guide, its verdict, the two-pane views of the running-apps workspace
    // and the model's network check, filled in where `given` has none.
    static AppListNeighbours withWorkspaceViews(AppModel* model, AppListNeighbours given);
};

// The applications screen: the inventory as a searchable, filterable and
// sortable list with one selected application, the removal plan sheet, the
// removal guide and the result of a removal. It keeps only its own view state
// and derives every list from the model each time it is drawn.
class AppListView : public QWidget {
    Q_OBJECT
public:
    static inline const QString defaultTitle = QStringLiteral("Apps");

    // Where the screen's applications come from, read afresh at every redraw.
    using AppsSource = std::function<QList<AppInfo>(const AppModel& model)>;

    AppListView(AppModel* model, AppsSource apps, QString title = defaultTitle, AppListNeighbours neighbours = {},
                QWidget* parent = nullptr);
    // The screen the window shows for the applications item (the inventory) or
    // the disk-usage item (the largest applications, titled "Disk Usage").
    static AppListView* forSidebarItem(AppModel* model, SidebarItem item, AppListNeighbours neighbours = {},
                                       QWidget* parent = nullptr);
    ~AppListView() override;

    // The sheet that is up.
    struct RemovalSheet {
        enum class Kind { review, guide };
        Kind kind;
        AppInfo app;
        QString id() const;
    };
    // What to do once the guide has closed.
    struct GuideContinuation {
        enum class Kind { review, network };
        Kind kind;
        std::optional<AppInfo> app;
    };

    // ---- State ----
    AppFilter filter() const { return m_filter; }
    void setFilter(AppFilter filter);
    const QString& searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    const std::optional<QString>& refreshedAppID() const { return m_refreshedAppID; }
    const std::optional<QString>& mirelSelection() const { return m_mirelSelection; }
    const std::optional<QString>& mirelExpanded() const { return m_mirelExpanded; }
    bool mirelSelectedOnly() const { return m_mirelSelectedOnly; }
    bool mirelSizeDescending() const { return m_mirelSizeDescending; }
    const std::optional<RemovalSheet>& removalSheet() const { return m_removalSheet; }
    QList<AppInfo> apps() const;
    const QString& title() const { return m_title; }

    // ---- Derived, recomputed at every read ----
    QString displayTitle() const;
    QList<AppInfo> baseFilteredApps() const;
    QList<AppInfo> filteredApps() const;
    QList<AppInfo> mirelRows() const;
    std::optional<AppInfo> mirelApp() const;
    std::optional<AppInfo> selectedVisibleApp() const;
    QString searchSummaryText() const;
    QString emptyListTitle() const;
    QString emptyListHint() const;
    QString mirelText(const QString& english, const QString& chinese) const;
    void syncSelectedApp();
    QList<CleanupCandidate> defaultUninstallCandidates(const AppInfo& app) const;
    AppInfo selectedAppForAction(const AppInfo& app) const;

    // ---- Controls of the workspaces ----
    void selectTab(bool selectedOnly);
    void toggleSizeOrder();
    // The checkbox of a workspace row.
    void setRowChecked(const AppInfo& app, bool checked);
    // The name or expand button of a workspace row.
    void toggleRowExpanded(const AppInfo& app);
    void openGuide(const AppInfo& app);
    bool canOpenGuide() const;

    // Refreshes one application, then opens its removal plan (from the guide:
    // only when the guide's verdict is still "review"). The future finishes when
    // the preparation has ended.
    QFuture<void> prepareReview(const AppInfo& app, bool fromGuide = false);
    void continueAfterGuide();

    // The sheets on view, if any.
    QDialog* presentedRemovalSheet() const;
    ActionResultSheet* presentedResultSheet() const;

    // Which workspace is on view.
    bool showsApplicationsWorkspace() const;

    // The list pane's width for a measured width (disk-usage layout); the
    // detail pane takes the rest, and both the height the page leaves them.
    static qreal listPaneWidth(qreal width);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleRefresh();
    // The names leading from this screen to the focused widget, so that a redraw
    // can hand the focus to the widget that took its place.
    QStringList focusPath(QWidget* focused) const;
    void restoreFocus(const QStringList& path);
    // Up and Down from a row's control go to the same control of the next row.
    bool moveRowFocus(QWidget* from, int step);
    void refresh();
    void setRemovalSheet(std::optional<RemovalSheet> sheet);
    void openReviewOn(const AppInfo& fresh);

    // Building blocks (AppListViewWorkspace.cpp, AppListViewDiskUsage.cpp).
    void buildMirelWorkspace();
    void refreshMirelWorkspace();
    QWidget* mirelRow(const AppInfo& app);
    QWidget* mirelDetails(const AppInfo& app);
    QWidget* mirelDetailLine(const QString& title, const QString& explanation, const QString& status,
                             bool warning = false);
    void buildListContent();
    void refreshListContent();
    void buildLegacyWorkspace();
    void refreshLegacyWorkspace();

    QPointer<AppModel> m_model;
    AppListNeighbours m_neighbours;

    std::optional<RemovalSheet> m_removalSheet;
    std::optional<GuideContinuation> m_guideContinuation;
    AppFilter m_filter = AppFilter::all;
    QString m_searchText;
    std::optional<QString> m_refreshedAppID;
    std::optional<QString> m_mirelSelection;
    std::optional<QString> m_mirelExpanded;
    bool m_mirelSelectedOnly = false;
    bool m_mirelSizeDescending = true;
    AppsSource m_apps;
    QString m_title;

    QTimer m_refreshTimer;
    QPointer<QDialog> m_sheetDialog;
    bool m_built = false;
    bool m_closingSheetForReplacement = false;

    // Widgets kept across redraws so typing and scrolling are not disturbed.
    QStackedLayout* m_workspaces = nullptr;
    struct Mirel {
        QWidget* page = nullptr;
        QHBoxLayout* headingRow = nullptr;
        QWidget* heading = nullptr;
        SearchBar* search = nullptr;
        QAbstractButton* allTab = nullptr;
        QAbstractButton* selectedTab = nullptr;
        QComboBox* filterMenu = nullptr;
        QVBoxLayout* listArea = nullptr;
        QWidget* listHolder = nullptr;
        QScrollArea* rowsScroll = nullptr;
        QWidget* columns = nullptr;
        ProgressStatusRow* progress = nullptr;
        QLabel* barTitle = nullptr;
        QLabel* barSubtitle = nullptr;
        QPushButton* moveButton = nullptr;
        QWidget* actionBar = nullptr;
        int shownForm = -1;
    } m_mirel;
    struct ListPane {
        QWidget* pane = nullptr;
        QLabel* findLabel = nullptr;
        SearchBar* search = nullptr;
        QLabel* count = nullptr;
        QComboBox* filterMenu = nullptr;
        QVBoxLayout* mainArea = nullptr;
        QString mainAreaKey;
        QScrollArea* listScroll = nullptr;
        ProgressStatusRow* scanProgress = nullptr;
        QLabel* actionMessage = nullptr;
        ProgressStatusRow* cleanupProgress = nullptr;
    } m_pane;
    struct Legacy {
        QWidget* page = nullptr;
        QLabel* title = nullptr;
        QLabel* subtitle = nullptr;
        QWidget* listFrame = nullptr;
        QVBoxLayout* listFrameLayout = nullptr;
        QWidget* detailFrame = nullptr;
        QVBoxLayout* detailLayout = nullptr;
    } m_legacy;
};

// The usage level's keyed text in a language.
QString localizedUsageLevel(UsageSummary::Level level, const QString& language);

} // namespace sorvane
