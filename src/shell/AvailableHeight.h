#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace sorvane::shell {

// The height a screen has on offer where it is shown: that of the view of the
// scrolling page it sits in, or its own where it sits in none. A screen in a
// scrolling page grows with what it holds, so a size worked out from its own
// height would feed itself and grow without end.
class AvailableHeight : public QObject {
public:
    // `changed` runs with the new height whenever the height on offer changes.
    AvailableHeight(QWidget* screen, std::function<void(int)> changed);

    int value() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followView();
    void report();

    QWidget* m_screen;
    QPointer<QWidget> m_view;
    std::function<void(int)> m_changed;
    int m_reported = -1;
};

} // namespace sorvane::shell
