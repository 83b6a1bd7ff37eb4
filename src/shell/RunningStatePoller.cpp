/*
 * Runs a timer while polling is wanted and refreshes the model's running state on its beats. The
 * application's active state, the window flag and the selected sidebar item all feed update(),
 * which alone starts and stops the timer. tick() then looks at the scan and the windows again, so
 * a beat can pass without a refresh.
 */
#include "shell/RunningStatePoller.h"

#include "core/ResourcePolicy.h"
#include "model/AppModel.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWindowStateChangeEvent>
#include <QWidget>
#include <QWindow>

namespace sorvane {

bool RunningStatePoller::shouldPoll(bool appActive, bool windowVisible, std::optional<SidebarItem> sidebar)
{
    return ResourcePolicy::shouldPoll(appActive, windowVisible, sidebar);
}

bool RunningStatePoller::hasVisibleWindow()
{
    const QWindowList windows = QGuiApplication::topLevelWindows();
    // A minimised window still counts as visible to isVisible(), so visibility() is tested as
    // well.
    return std::any_of(windows.cbegin(), windows.cend(), [](const QWindow* window) {
        return window->isVisible() && window->visibility() != QWindow::Minimized && window->type() == Qt::Window;
    });
}

RunningStatePoller::RunningStatePoller(AppModel& model, Hooks hooks, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_hooks(std::move(hooks))
    , m_appActive(QGuiApplication::applicationState() == Qt::ApplicationActive)
{
    // Both hooks must be filled before update() runs below, since it may tick at once and tick()
    // calls them without a check.
    if (!m_hooks.refresh)
        m_hooks.refresh = [this] { m_model.refreshRunningApps(); };
    if (!m_hooks.windowVisible)
        m_hooks.windowVisible = &RunningStatePoller::hasVisibleWindow;
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &RunningStatePoller::tick);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { setAppActive(state == Qt::ApplicationActive); });
    connect(&m_model, &AppModel::selectedSidebarItemChanged, this, &RunningStatePoller::update);
    // A filter on the application object sees the events of all widgets, so windows opened later
    // are followed too.
    qGuiApp->installEventFilter(this);
    update();
}

void RunningStatePoller::setAppActive(bool active)
{
    m_appActive = active;
    update();
}

void RunningStatePoller::setWindowVisible(bool visible)
{
    m_windowVisible = visible;
    update();
}

void RunningStatePoller::update()
{
    const bool wanted = shouldPoll(m_appActive, m_windowVisible, m_model.selectedSidebarItem());
    if (wanted == m_timer.isActive())
        return;   // moving between two polled screens keeps the rhythm
    if (!wanted) {
        m_timer.stop();
        return;
    }
    // Started before the first tick, so a refresh that leads back into update() finds the timer
    // active and returns.
    m_timer.start();
    tick();
}

void RunningStatePoller::tick()
{
    // Asks for the windows afresh, because m_windowVisible changes only through setWindowVisible()
    // and may not reflect a window that was hidden or closed.
    if (!m_model.isScanning() && m_hooks.windowVisible())
        m_hooks.refresh();
}

bool RunningStatePoller::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange && watched->isWidgetType()
        && static_cast<QWidget*>(watched)->isWindow()) {
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        // Comparing only the minimised bit leaves out changes such as maximising.
        const bool wasMinimized = change->oldState() & Qt::WindowMinimized;
        const bool isMinimized = static_cast<QWidget*>(watched)->windowState() & Qt::WindowMinimized;
        // Asks about all windows, not just this one: with two open, minimising one keeps the
        // polling going.
        if (wasMinimized != isMinimized)
            setWindowVisible(m_hooks.windowVisible());
    }
    // Only observes; returning true would keep the event from its widget.
    return false;
}

} // namespace sorvane
