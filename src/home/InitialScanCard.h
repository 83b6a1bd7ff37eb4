#pragma once

#include <QWidget>

namespace sorvane {

class AppModel;

// Stands where the overview's figures go until the first inventory has
// completed: what the scan does, without a button.
class InitialScanCard : public QWidget {
    Q_OBJECT
public:
    explicit InitialScanCard(const AppModel& model, QWidget* parent = nullptr);
};

} // namespace sorvane
