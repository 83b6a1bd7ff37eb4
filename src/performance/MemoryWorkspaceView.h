#pragma once

#include "core/ResourceAppRow.h"
#include "performance/ResourceMonitor.h"
#include "performance/ResourceQuitRequest.h"
#include "shell/ThemedWidget.h"

#include <QHash>
#include <QPointer>

#include <optional>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace sorvane {

class AppModel;
class ElidedLabel;
namespace shell {
class AvailableHeight;
}
class SearchBar;
class ResourceAppRowView;
class QuitConfirmationSheet;

// The Performance Check page: four system memory figures, the quick-quit bar,
// the running applications with their memory and CPU, and normal quit of the
// ones the user ticks. It owns one monitor and refreshes it every 3 seconds while
// the application is active, a window can be seen and the page is shown.
class MemoryWorkspaceView : public shell::ThemedWidget {
    Q_OBJECT
public:
    explicit MemoryWorkspaceView(AppModel& model, QWidget* parent = nullptr);
    // With a monitor of the caller's (tests); the page takes ownership.
    MemoryWorkspaceView(AppModel& model, ResourceMonitor* monitor, QWidget* parent = nullptr);
    ~MemoryWorkspaceView() override;

    static constexpr int pollIntervalMs = 3000;

    ResourceMonitor& monitor() const { return *m_monitor; }
    QString text(const QString& chinese, const QString& english) const;
    QString bytes(std::optional<std::uint64_t> value) const;

    // Rows of the reading that match the search (name, bundle identifier).
    QList<ResourceAppRow> matchingRows() const;
    // Matching rows that cannot be quit.
    int unavailableCount() const;
    // The rows the list shows.
    QList<ResourceAppRow> rows() const;
    QString pressureLabel() const;

    bool polling() const { return m_appActive && m_windowVisible; }
    bool isPollLoopRunning() const { return m_pollToken != nullptr; }
    void setAppActive(bool active);
    void setWindowVisible(bool visible);
    void setSearch(const QString& search);
    void setSortByCPU(bool byCPU);
    void setShowUnavailable(bool show);
    bool showUnavailable() const { return m_showUnavailable; }
    // Opens the confirmation for the request; none closes it.
    void setQuitRequest(std::optional<ResourceQuitRequest> request);
    const std::optional<ResourceQuitRequest>& quitRequest() const { return m_quitRequest; }
    QuitConfirmationSheet* sheet() const;

    // Widgets for tests and screenshots.
    QPushButton* refreshButton() const { return m_refresh; }
    QPushButton* reorderButton() const { return m_reorder; }
    QPushButton* quitSelectedButton() const { return m_quitSelected; }
    QPushButton* quickQuitButton() const { return m_quickButton; }
    ElidedLabel* quickQuitStatus() const { return m_quickStatus; }
    QCheckBox* showUnavailableToggle() const { return m_showToggle; }
    ResourceAppRowView* rowView(const QString& id) const { return m_rowViews.value(id); }
    QWidget* resultsPanel() const { return m_resultsPanel; }
    QLabel* guardNote() const { return m_guardNote; }
    QList<QLabel*> metricValues() const { return m_metricValues; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void refreshColors() override;

private:
    void buildPage();
    void applyCompactness();
    void refreshState();
    void refreshMetrics();
    void refreshQuickQuitBar();
    void refreshToolbar();
    void refreshList();
    void refreshResults();
    void restartPolling();
    void stopPolling();
    void pollStep(ResourceCancellation token);

    AppModel& m_model;
    ResourceMonitor* m_monitor;
    bool m_appActive;
    bool m_windowVisible = true;
    QString m_search;
    bool m_sortByCPU = false;
    bool m_showUnavailable = false;
    std::optional<ResourceQuitRequest> m_quitRequest;
    ResourceCancellation m_pollToken;
    bool m_shown = false;

    QVBoxLayout* m_stack = nullptr;
    QVBoxLayout* m_column = nullptr;
    // Short windows get tighter spacing: the height the page has on offer.
    shell::AvailableHeight* m_available = nullptr;
    QPointer<QWidget> m_page;
    QList<QLabel*> m_metricValues;
    ElidedLabel* m_quickStatus = nullptr;
    QPushButton* m_quickButton = nullptr;
    SearchBar* m_searchBar = nullptr;
    QPushButton* m_sortMemory = nullptr;
    QPushButton* m_sortCPU = nullptr;
    QPushButton* m_refresh = nullptr;
    QPushButton* m_reorder = nullptr;
    QPushButton* m_quitSelected = nullptr;
    QCheckBox* m_showToggle = nullptr;
    QWidget* m_quittingRow = nullptr;
    QWidget* m_resultsPanel = nullptr;
    QVBoxLayout* m_resultsLines = nullptr;
    QScrollArea* m_resultsScroll = nullptr;
    QLabel* m_memoryLine = nullptr;
    QWidget* m_readingPlaceholder = nullptr;
    QScrollArea* m_listArea = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QWidget* m_noMatch = nullptr;
    QLabel* m_noMatchText = nullptr;
    QLabel* m_unreadNote = nullptr;
    QPushButton* m_noMatchButton = nullptr;
    QLabel* m_guardNote = nullptr;
    QHash<QString, ResourceAppRowView*> m_rowViews;
    QPointer<QuitConfirmationSheet> m_sheet;
};

} // namespace sorvane
