#pragma once

#include <QColor>
#include <QWidget>
#include <functional>

namespace sorvane::shell {

// One fixed-size rounded bar of a skeleton list, filled with a colour that is
// resolved at draw time (so it follows the appearance).
class SkeletonShape : public QWidget {
public:
    SkeletonShape(QSize size, qreal radius, std::function<QColor()> fill, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    qreal m_radius;
    std::function<QColor()> m_fill;
};

} // namespace sorvane::shell
