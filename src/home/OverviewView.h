#pragma once

#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QVBoxLayout;

namespace sorvane {

class AnalyzeStartCard;
class AppModel;
class InitialScanCard;
class LeaderPanel;
class MetricCard;
class ProgressStatusRow;

// The dashboard of the uninstall workflow: header, start card, the progress of
// any running scan, and (once the first inventory has completed) four headline
// figures with the top five applications by disk and by memory. It reads the
// model and keeps nothing of its own; its two buttons navigate.
class OverviewView : public QWidget {
    Q_OBJECT
public:
    explicit OverviewView(AppModel& model, QWidget* parent = nullptr);

    // "Choose an App": before the first completed inventory, a forced scan runs
    // first; then the applications screen is selected. The wait belongs to the
    // model, not to this screen, so leaving the overview meanwhile changes nothing.
    static void chooseAnApp(AppModel& model);
    void viewRunningApps();

    struct Figure {
        QString title;
        QString value;
        QString note;
    };
    // The four headline figures, left to right.
    static QList<Figure> figures(const AppModel& model);

    AnalyzeStartCard* startCard() const { return m_startCard; }
    ProgressStatusRow* progressRow() const { return m_progress; }
    InitialScanCard* initialScanCard() const { return m_initialScan; }
    const QList<MetricCard*>& metricCards() const { return m_metricCards; }
    LeaderPanel* diskPanel() const { return m_diskPanel; }
    LeaderPanel* memoryPanel() const { return m_memoryPanel; }

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    QPointer<AppModel> m_model;
    QTimer m_refreshTimer;
    QVBoxLayout* m_content = nullptr;
    AnalyzeStartCard* m_startCard = nullptr;
    ProgressStatusRow* m_progress = nullptr;
    InitialScanCard* m_initialScan = nullptr;
    QList<MetricCard*> m_metricCards;
    LeaderPanel* m_diskPanel = nullptr;
    LeaderPanel* m_memoryPanel = nullptr;
};

} // namespace sorvane
