#pragma once

#include "core/SidebarItem.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>

namespace sorvane {

class AppModel;

// Refreshes the running state and memory of the inventoried applications every
// 8 seconds while the application is active, a window can be seen and a screen
// that shows running state is selected. Each start refreshes at once; while an
// inventory scan runs, or no window can be seen, a tick is skipped but the
// rhythm goes on.
class RunningStatePoller : public QObject {
    Q_OBJECT
public:
    static constexpr int intervalMs = 8000;

    // True exactly when both flags hold and the item (an empty selection counts as
    // home) is overview, apps or stubborn.
    static bool shouldPoll(bool appActive, bool windowVisible, std::optional<SidebarItem> sidebar);
    // Some window of the application is visible, not minimised and a normal
    // window (not a dialog, tool window or popup).
    static bool hasVisibleWindow();

    struct Hooks {
        std::function<void()> refresh;           // default: the model's refresh without a snapshot
        std::function<bool()> windowVisible;     // default: hasVisibleWindow()
    };

    explicit RunningStatePoller(AppModel& model, Hooks hooks = {}, QObject* parent = nullptr);

    void setAppActive(bool active);
    void setWindowVisible(bool visible);
    bool appActive() const { return m_appActive; }
    bool windowVisible() const { return m_windowVisible; }
    bool isPolling() const { return m_timer.isActive(); }
    int interval() const { return m_timer.interval(); }

    // One beat of the rhythm.
    void tick();

protected:
    // Follows minimising and restoring of any window of the application.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void update();

    AppModel& m_model;
    Hooks m_hooks;
    bool m_appActive;
    bool m_windowVisible = true;
    QTimer m_timer;
};

} // namespace sorvane
