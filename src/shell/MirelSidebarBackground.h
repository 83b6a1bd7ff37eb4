#pragma once

#include <QWidget>

namespace sorvane {

// The sidebar's backdrop: the Mirel gradient, with the wave artwork along the
// bottom in the light appearance only.
class MirelSidebarBackground : public QWidget {
    Q_OBJECT
public:
    explicit MirelSidebarBackground(QWidget* parent = nullptr);
    // Whether the wave would be drawn now (light appearance and the image exists).
    bool showsWave() const;

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace sorvane
