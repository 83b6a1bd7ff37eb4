#pragma once

#include <QWidget>

namespace sorvane {

// A titled value on a small card.
class DirectMetricTile : public QWidget {
    Q_OBJECT
public:
    DirectMetricTile(const QString& title, const QString& value, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace sorvane
