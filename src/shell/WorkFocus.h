#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QWidget;

namespace sorvane::shell {

// Keeps the keyboard focus with the person's work in `area` (the window's
// screen column, a sheet). Work disables, hides or rebuilds the control that
// started it (a scan button as its scan starts, a card replaced as it ends), and
// Qt then hands the focus on along its tab chain, out of the work, often to the
// window's first control; a note closing gives the window back its focus where
// Qt moved it meanwhile. Instead, the focus goes to the results nearest the lost
// control (a list with rows, or a widget marked as results), else back to that
// control once it takes the focus again, and meanwhile waits on the nearest
// control that can take it, in the area's window only while that window is
// active. A place the person moves the focus to stays, and so does one the
// screen puts back at once on a control it rebuilt in place (a row).
class WorkFocus : public QObject {
public:
    explicit WorkFocus(QWidget* area);
    ~WorkFocus() override;

    // A widget that holds a screen's results where they are not a list of rows.
    static void markAsResults(QWidget* widget);

    // Whether the focus is still being brought back to the work (tests).
    bool isKeeping() const { return m_keeping; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void focusChanged(QWidget* old, QWidget* now);
    void take(QWidget* now);
    void lost(QWidget* control);
    void settle();
    void stopKeeping();
    QWidget* nearLostControl(QWidget* (*pick)(QWidget*)) const;
    bool inArea(const QWidget* widget) const;
    void moveFocus(QWidget* target);

    QPointer<QWidget> m_area;
    // The control of the area that last held the focus, kept while another
    // window (a note) has it.
    QPointer<QWidget> m_last;
    bool m_hadLast = false;
    // The focused control was deleted under the focus and nothing has taken
    // the focus since.
    bool m_emptiedInPlace = false;
    QList<QPointer<QWidget>> m_lastAncestors;
    // The control whose loss is being made good, and where it stood.
    bool m_keeping = false;
    QPointer<QWidget> m_lostControl;
    QList<QPointer<QWidget>> m_lostAncestors;
    bool m_moving = false;
    QTimer m_settle;
};

} // namespace sorvane::shell
