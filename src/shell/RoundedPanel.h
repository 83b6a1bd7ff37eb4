#pragma once

#include "core/AdaptiveColor.h"
#include "shell/ThemedWidget.h"

#include <optional>

namespace sorvane::shell {

// A rounded panel: a fill and an optional outline, in the colours of the
// current appearance.
class RoundedPanel : public ThemedWidget {
    Q_OBJECT
public:
    explicit RoundedPanel(AdaptiveColor fill, std::optional<AdaptiveColor> stroke = std::nullopt, qreal radius = 12,
                           QWidget* parent = nullptr);
    void setColors(AdaptiveColor fill, std::optional<AdaptiveColor> stroke);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    AdaptiveColor m_fill;
    std::optional<AdaptiveColor> m_stroke;
    qreal m_radius;
};

} // namespace sorvane::shell
