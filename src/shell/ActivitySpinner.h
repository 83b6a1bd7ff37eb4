#pragma once

#include <QTimer>
#include <QWidget>

namespace sorvane::shell {

// The indeterminate circular progress indicator: a turning arc.
class ActivitySpinner : public QWidget {
    Q_OBJECT
public:
    enum class Size { small, large };
    explicit ActivitySpinner(Size size = Size::small, QWidget* parent = nullptr);

    // Draws the indicator this many times its natural size (the layout size follows).
    void setScale(qreal scale);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    int diameter() const;

    Size m_size;
    qreal m_scale = 1.0;
    int m_angle = 0;
    QTimer m_timer;
};

} // namespace sorvane::shell
