#pragma once

#include "shell/RoundedPanel.h"

#include <QList>

class QComboBox;
class QHBoxLayout;
class QLabel;

namespace sorvane {

class AppModel;
class RecoverySourceMetric;

// The card where the user picks the recovery source among the listed ones, with
// the chosen source's facts. The picker stays usable in every lane state.
class RecoverySourceCard : public shell::RoundedPanel {
    Q_OBJECT
public:
    explicit RecoverySourceCard(AppModel& model, QWidget* parent = nullptr);

    QComboBox* picker() const { return m_picker; }
    QString title() const;
    QString countText() const;
    QList<RecoverySourceMetric*> metrics() const { return m_metrics; }
    QString pathText() const;

protected:
    void refreshColors() override;

private:
    void refresh();

    AppModel& m_model;
    QLabel* m_title;
    QLabel* m_count;
    QComboBox* m_picker;
    QWidget* m_facts;
    QHBoxLayout* m_firstRow;
    QHBoxLayout* m_secondRow;
    QLabel* m_path;
    QList<RecoverySourceMetric*> m_metrics;
    bool m_filling = false;
};

} // namespace sorvane
