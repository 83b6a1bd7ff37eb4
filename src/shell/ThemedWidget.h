#pragma once

#include <QWidget>

namespace sorvane::shell {

// A widget whose colours follow the appearance: refreshColors() runs once the
// subclass calls it from its constructor and again on every palette change.
class ThemedWidget : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    virtual void refreshColors() {}
    void changeEvent(QEvent* event) override;

private:
    bool m_refreshing = false;
};

} // namespace sorvane::shell
