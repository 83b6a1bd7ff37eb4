#include "shell/WorkFocus.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QWidget>

#include <utility>

namespace sorvane::shell {

namespace {

const char* const resultsProperty = "sorvaneWorkResults";

bool takesFocus(const QWidget* widget)
{
    return widget && widget->isEnabled() && widget->isVisible();
}

bool reachedByTab(const QWidget* widget)
{
    return takesFocus(widget) && (widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy();
}

// A label with something to say: where no control can take the focus, a reader
// reads what the work shows (its status, its outcome) from the focused label.
QWidget* sayingLabel(QWidget* widget)
{
    auto* label = qobject_cast<QLabel*>(widget);
    return label && takesFocus(label) && !label->text().isEmpty() ? label : nullptr;
}

// The control of a results widget that the keyboard lands on: a list with rows
// itself, else a marked widget or its first control.
QWidget* resultsControl(QWidget* widget)
{
    if (!takesFocus(widget))
        return nullptr;
    if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
        const QAbstractItemModel* model = view->model();
        return reachedByTab(view) && model && model->rowCount(view->rootIndex()) > 0 ? view : nullptr;
    }
    if (!widget->property(resultsProperty).toBool())
        return nullptr;
    if (reachedByTab(widget))
        return widget;
    for (QWidget* child : widget->findChildren<QWidget*>())
        if (reachedByTab(child))
            return child;
    // Results without a control ("nothing found"): their text is read out.
    for (QWidget* child : widget->findChildren<QWidget*>())
        if (QWidget* label = sayingLabel(child))
            return label;
    return widget;
}

QList<QPointer<QWidget>> ancestorsWithin(QWidget* widget, const QWidget* area)
{
    QList<QPointer<QWidget>> chain;
    for (QWidget* up = widget ? widget->parentWidget() : nullptr; up; up = up->parentWidget()) {
        chain.append(up);
        if (up == area)
            break;
    }
    return chain;
}

QWidget* tabStop(QWidget* widget) { return reachedByTab(widget) ? widget : nullptr; }

} // namespace

WorkFocus::WorkFocus(QWidget* area) : QObject(area), m_area(area)
{
    m_settle.setSingleShot(true);
    connect(&m_settle, &QTimer::timeout, this, &WorkFocus::settle);
    connect(qApp, &QApplication::focusChanged, this, &WorkFocus::focusChanged);
}

WorkFocus::~WorkFocus()
{
    if (m_keeping)
        qApp->removeEventFilter(this);
}

void WorkFocus::markAsResults(QWidget* widget) { widget->setProperty(resultsProperty, true); }

bool WorkFocus::inArea(const QWidget* widget) const
{
    return widget && m_area && (widget == m_area || m_area->isAncestorOf(widget));
}

void WorkFocus::focusChanged(QWidget* old, QWidget* now)
{
    if (!m_area || m_moving)
        return;
    QWidget* window = m_area->window();
    const bool oldHere = inArea(old);
    const bool nowHere = inArea(now);
    const bool active = QApplication::activeWindow() == window;
    const bool emptied = std::exchange(m_emptiedInPlace, false);
    if (oldHere && !takesFocus(old)) {
        // Disabled or hidden under the focus: Qt has moved it on by itself.
        lost(old);
        return;
    }
    if (oldHere && !now && active) {
        // Deleted under the focus, its window still active.
        m_emptiedInPlace = true;
        lost(m_last);
        return;
    }
    if (emptied && !old && nowHere && active) {
        // The screen put the focus straight back on what replaced the deleted
        // control (a row rebuilt in place): that is the person's place.
        take(now);
        return;
    }
    const bool cameBack = now && now->window() == window && (!old || old->window() != window);
    if (cameBack && (m_keeping || (m_hadLast && !takesFocus(m_last)))) {
        // Back from another window (a note, a sheet) to find its control gone
        // or disabled, or a loss not made good yet, and the focus wherever Qt
        // moved it meanwhile.
        lost(m_last);
        return;
    }
    if (nowHere) {
        // The person's own move, or Qt's restoring of a control that still stands.
        take(now);
        return;
    }
    if (now && now->window() == window) {
        // Moved out of the area within the window: the person's choice.
        stopKeeping();
        m_last = nullptr;
        m_hadLast = false;
    }
    // Otherwise another window has the focus: the area's control is kept.
}

void WorkFocus::take(QWidget* now)
{
    stopKeeping();
    m_last = now;
    m_hadLast = true;
    m_lastAncestors = ancestorsWithin(now, m_area);
}

void WorkFocus::lost(QWidget* control)
{
    if (!m_keeping) {
        m_keeping = true;
        m_lostControl = control;
        m_lostAncestors = control == m_last || !control ? m_lastAncestors : ancestorsWithin(control, m_area);
        qApp->installEventFilter(this);
    }
    m_settle.start(0);
}

bool WorkFocus::eventFilter(QObject* watched, QEvent* event)
{
    // While the work goes on, whatever it shows or enables may be where the
    // focus belongs.
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::EnabledChange:
    case QEvent::LayoutRequest:
        // At most a few looks a second however busily a scan redraws.
        if (!m_settle.isActive() && watched->isWidgetType() && inArea(static_cast<QWidget*>(watched)))
            m_settle.start(50);
        break;
    default: break;
    }
    return false;
}

QWidget* WorkFocus::nearLostControl(QWidget* (*pick)(QWidget*)) const
{
    // Scopes from the lost control outwards: the nearest one that holds a
    // pick wins, so a card's own list beats another card's. A sheet or
    // dialog the screen owns is a window of its own, never a pick.
    const QWidget* window = m_area ? m_area->window() : nullptr;
    for (const QPointer<QWidget>& scope : m_lostAncestors) {
        if (!scope || !scope->isVisible())
            continue;
        for (QWidget* widget : scope->findChildren<QWidget*>())
            if (widget->window() == window)
                if (QWidget* picked = pick(widget))
                    return picked;
    }
    return nullptr;
}

void WorkFocus::settle()
{
    if (!m_keeping || !m_area)
        return;
    // Another window (a sheet, a dialog) has the focus: the area's window gets
    // it back where the work's results or its control stand once it returns,
    // not at a place picked meanwhile.
    if (QApplication::activeWindow() != m_area->window())
        return;
    if (QWidget* results = nearLostControl(resultsControl)) {
        moveFocus(results);
        stopKeeping();
        return;
    }
    if (takesFocus(m_lostControl) && m_lostControl->window() == m_area->window()) {
        moveFocus(m_lostControl);
        stopKeeping();
        return;
    }
    // The work goes on: the focus waits near it, on a control of the area, and
    // the lost control's results or return end the wait. Where the focus is now
    // is Qt's pick (the person's own move ends the keeping), unless it is the
    // place this wait chose already.
    QWidget* current = QApplication::focusWidget();
    if (current && current == m_last && inArea(current) && takesFocus(current))
        return;
    if (QWidget* control = nearLostControl(tabStop))
        moveFocus(control);
    else if (QWidget* label = nearLostControl(sayingLabel))
        moveFocus(label);
    else
        for (const QPointer<QWidget>& scope : m_lostAncestors)
            if (takesFocus(scope)) {
                moveFocus(scope);
                break;
            }
}

void WorkFocus::moveFocus(QWidget* target)
{
    m_moving = true;
    target->setFocus(Qt::OtherFocusReason);
    m_moving = false;
    m_emptiedInPlace = false;
    m_last = target;
    m_hadLast = true;
    m_lastAncestors = ancestorsWithin(target, m_area);
}

void WorkFocus::stopKeeping()
{
    if (!m_keeping)
        return;
    m_keeping = false;
    m_lostControl = nullptr;
    m_lostAncestors.clear();
    m_settle.stop();
    qApp->removeEventFilter(this);
}

} // namespace sorvane::shell
