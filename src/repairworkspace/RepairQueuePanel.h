#pragma once

#include "repairworkspace/FileDropCard.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QListView;
class QVBoxLayout;

namespace sorvane {

class AppModel;
class RepairQueueListModel;
namespace RepairViewParts { class Pill; }

// The left column of the File Repair screen: the drop card, the queue heading
// with its count, then the empty state or the list of queued files.
class RepairQueuePanel : public QWidget {
    Q_OBJECT
public:
    explicit RepairQueuePanel(AppModel& model, QWidget* parent = nullptr);

    FileDropCard* dropCard() const { return m_dropCard; }
    QListView* list() const { return m_list; }
    QWidget* emptyState() const { return m_empty; }
    QString countText() const;
    // Acts on a click at a point of the list's viewport: the remove control or the row.
    void clickRow(const QPoint& viewportPoint);

    // Rebuilds what follows the language and the busy flags.
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void syncQueue();

    AppModel& m_model;
    QVBoxLayout* m_column;
    QPointer<FileDropCard> m_dropCard;
    QPointer<QWidget> m_heading;
    RepairViewParts::Pill* m_count = nullptr;
    QWidget* m_empty = nullptr;
    QListView* m_list;
    RepairQueueListModel* m_listModel;
};

} // namespace sorvane
