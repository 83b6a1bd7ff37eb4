#pragma once

#include "shell/RoundedPanel.h"

class QLabel;

namespace sorvane {

class AppModel;

// The fixed notice at the top of the recovery screen: the first scan only
// reads the source, and exports go elsewhere.
class RecoverySafetyBanner : public shell::RoundedPanel {
    Q_OBJECT
public:
    explicit RecoverySafetyBanner(AppModel& model, QWidget* parent = nullptr);

    QString title() const;
    QString body() const;

protected:
    void refreshColors() override;

private:
    void applyLanguage();

    AppModel& m_model;
    QLabel* m_symbol;
    QLabel* m_title;
    QLabel* m_body;
};

} // namespace sorvane
