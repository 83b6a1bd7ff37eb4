#pragma once

#include "repairworkspace/RepairViewParts.h"

class QPushButton;

namespace sorvane {

class AppModel;

// The card files are dropped on (or chosen from), at the head of the queue.
// It accepts drops of local files at all times, also while work runs.
class FileDropCard : public RepairViewParts::Card {
    Q_OBJECT
public:
    explicit FileDropCard(AppModel& model, QWidget* parent = nullptr);

    bool isDropTargeted() const { return m_targeted; }
    QPushButton* chooseButton() const { return m_choose; }
    // Hands each local file of a drop to the model, one call per file, after the
    // drop has returned.
    void loadDroppedFiles(const QList<QUrl>& urls);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setTargeted(bool targeted);

    AppModel& m_model;
    QPushButton* m_choose;
    bool m_targeted = false;
};

} // namespace sorvane
