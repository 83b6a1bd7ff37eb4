#pragma once

#include "core/AdaptiveColor.h"

#include <QWidget>

namespace sorvane::shell {

// One fixed-size rounded bar of a skeleton list, filled with a colour that
// follows the appearance.
class SkeletonShape : public QWidget {
public:
    SkeletonShape(QSize size, qreal radius, AdaptiveColor fill, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    qreal m_radius;
    AdaptiveColor m_fill;
};

} // namespace sorvane::shell
