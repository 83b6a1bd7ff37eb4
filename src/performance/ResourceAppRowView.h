#pragma once

#include "core/ResourceAppRow.h"
#include "removalworkspace/ElidedLabel.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;

namespace sorvane {

class ResourceMonitor;

// One application of the performance check list: a checkbox (or a lock with the
// reason when it cannot be quit), name and badge, reason, memory, process count,
// CPU and "Show app". Kept per row id and updated in place between readings.
class ResourceAppRowView : public QWidget {
    Q_OBJECT
public:
    ResourceAppRowView(ResourceMonitor& monitor, QWidget* parent = nullptr);

    void setRow(const ResourceAppRow& row, const QString& language);
    const ResourceAppRow& row() const { return m_row; }

    QCheckBox* checkbox() const { return m_check; }
    QLabel* lock() const { return m_lock; }
    QLabel* nameLabel() const { return m_name; }
    QLabel* badge() const { return m_badge; }
    QLabel* reasonLabel() const { return m_reason; }
    QLabel* memoryLabel() const { return m_memory; }
    QLabel* cpuLabel() const { return m_cpu; }
    QPushButton* showButton() const { return m_show; }

    // Brings the row's first running instance to the front, if it still is the
    // process that was read.
    void showApplication();

protected:
    // The divider under the row, starting past the selection column.
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshColors();

    ResourceMonitor& m_monitor;
    ResourceAppRow m_row;
    QCheckBox* m_check;
    QLabel* m_lock;
    ElidedLabel* m_name;
    QLabel* m_badge;
    ElidedLabel* m_reason;
    QLabel* m_memory;
    QLabel* m_processes;
    QLabel* m_cpu;
    QPushButton* m_show;
};

} // namespace sorvane
