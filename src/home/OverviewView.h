#pragma once

#include "core/AppInfo.h"

#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QHBoxLayout;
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
    // The sections on show; none while a section is hidden.
    ProgressStatusRow* progressRow() const;
    InitialScanCard* initialScanCard() const;
    QList<MetricCard*> metricCards() const;
    LeaderPanel* diskPanel() const;
    LeaderPanel* memoryPanel() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    // The sections that depend only on the language and appearance; built again
    // only when those change, so the buttons keep their clicks and focus.
    void buildFrame();
    // Replaces one leader panel when what it lists changed.
    void updatePanel(LeaderPanel*& panel, const QString& title, const QList<AppInfo>& apps,
                     QString (AppInfo::*metric)() const, const QString& name, int at);

    QPointer<AppModel> m_model;
    QTimer m_refreshTimer;
    QVBoxLayout* m_content = nullptr;
    AnalyzeStartCard* m_startCard = nullptr;
    ProgressStatusRow* m_progress = nullptr;
    InitialScanCard* m_initialScan = nullptr;
    QList<MetricCard*> m_metricCards;
    LeaderPanel* m_diskPanel = nullptr;
    LeaderPanel* m_memoryPanel = nullptr;
    QWidget* m_metricStrip = nullptr;
    // Where the disk (0) and memory (1) leader panels stand.
    QList<QVBoxLayout*> m_leaderSlots;
    QString m_builtLanguage;
    bool m_builtDark = false;
    bool m_built = false;
    // What each panel's rows show, to tell whether a panel must be rebuilt.
    QStringList m_diskShown;
    QStringList m_memoryShown;
};

} // namespace sorvane
