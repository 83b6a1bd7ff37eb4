#pragma once

#include "core/AppInfo.h"
#include "startupitems/StartupItemImpactSelection.h"
#include "startupitems/StartupItemSelection.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace sorvane {

class AppModel;
class StartupItemImpactSheet;
class StartupItemRow;
class StartupMetricCard;

// The startup items screen: the model's inspection of launch agents and daemons
// matched to applications, with its progress, cancel and retry; the items per
// application (or one application, when another screen set the filter) with
// three counts; each item's impact sheet, and disabling a current-user item
// through a confirmation and the model's removal run.
class StartupItemsView : public QWidget {
    Q_OBJECT
public:
    explicit StartupItemsView(AppModel* model, QWidget* parent = nullptr);
    ~StartupItemsView() override;

    // Derived anew at every use.
    QList<AppInfo> appsWithStartupItems() const;
    int startupItemCount() const;
    int userManageableCount() const;
    // The list never gets shorter than this, nor than its first three items.
    static constexpr int minimumListHeight = 100;
    static QString elapsedText(const QDateTime& start, const QDateTime& tick, const QString& language);

    void openLoginItemsSettings();
    void requestDisable(const AppInfo& app, const LaunchAgentInfo& agent);
    void reviewImpact(const AppInfo& app, const LaunchAgentInfo& agent);
    const std::optional<StartupItemSelection>& pendingDisable() const { return m_pendingDisable; }
    StartupItemImpactSheet* presentedImpactSheet() const;

    // Tests: the clock of the elapsed line.
    void setClockForTesting(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // Widgets on view, for tests.
    QList<StartupItemRow*> rows() const;
    QList<StartupMetricCard*> metricCards() const { return m_cards; }
    QPushButton* rescanButton() const { return m_rescan; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* showAllButton() const { return m_showAll; }
    QPushButton* settingsButton() const { return m_settings; }
    QString statusText() const;
    QString elapsedLine() const;
    QString filterName() const;
    QStringList sectionTitles() const;
    // "placeholder", "emptyArea", "empty" or "list".
    QString listState() const;
    QWidget* listArea() const;
    QLabel* footnote() const { return m_footnote; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void rebuildList();
    // Keeps the list tall enough for its first three items as they are now
    // (one unfolded, say); on a short window the page scrolls instead.
    void fitListToRows();
    void tick();
    QString pair(const QString& english, const QString& chinese) const;

    QPointer<AppModel> m_model;
    std::optional<StartupItemSelection> m_pendingDisable;
    std::optional<StartupItemImpactSelection> m_impactSelection;
    QPointer<StartupItemImpactSheet> m_impactSheet;
    std::function<QDateTime()> m_clock;
    QTimer m_refreshTimer;
    QTimer m_elapsedTimer;
    QString m_listKey;
    QString m_listState;

    QVBoxLayout* m_column;
    QWidget* m_heading = nullptr;
    QPushButton* m_settings;
    QLabel* m_filterName;
    QPushButton* m_showAll;
    QPushButton* m_rescan;
    QWidget* m_progressRow;
    QLabel* m_progressText;
    QLabel* m_elapsed;
    QPushButton* m_cancel;
    QLabel* m_note;
    QList<StartupMetricCard*> m_cards;
    QStackedWidget* m_listArea;
    QScrollArea* m_placeholderArea;
    QWidget* m_empty = nullptr;
    QScrollArea* m_list;
    QList<StartupItemRow*> m_rows;
    QStringList m_sectionTitles;
    QLabel* m_footnote;
};

} // namespace sorvane
