#pragma once

#include "shell/ScreenTable.h"

#include <QWidget>

namespace sorvane {

class ActionResultPresenter;
class AppModel;
class ContentFrame;
class RunningStatePoller;

// The main window's content on the shared model: the sidebar sets the model's
// selection and the detail column follows it, the toolbar's picker writes the
// model's language and its context button starts the model's work, the result
// sheet comes up when the model publishes an outcome, and the running state is
// refreshed while a screen that shows it is in front.
class ContentView : public QWidget {
    Q_OBJECT
public:
    ContentView(AppModel& model, ScreenTable screens, QWidget* parent = nullptr);

    ContentFrame* frame() const { return m_frame; }
    RunningStatePoller* poller() const { return m_poller; }
    ActionResultPresenter* resultPresenter() const { return m_presenter; }

    // The toolbar's rescan: the inventory, then the leftovers when they were scanned before.
    static void rescan(AppModel& model);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refreshToolbar();
    void applyTint();

    AppModel& m_model;
    ScreenTable m_screens;
    ContentFrame* m_frame;
    RunningStatePoller* m_poller;
    ActionResultPresenter* m_presenter;
};

} // namespace sorvane
