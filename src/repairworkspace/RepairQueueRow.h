#pragma once

#include "repair/FileRepairJob.h"

#include <QAbstractListModel>
#include <QList>
#include <QStyledItemDelegate>

namespace sorvane {

class AppModel;

// One queued file in the repair queue list, drawn by a delegate so that a long
// queue costs only its visible rows.
namespace RepairQueueRow {

// The row's second line and its badge word, in the interface language.
QString statusLine(const FileRepairJob& job, const QString& language);
QString badgeWord(const FileRepairJob& job, const QString& language);
// Whether the row shows a progress bar.
bool showsProgress(const FileRepairJob& job);

inline constexpr int rowHeight = 76;
inline constexpr int rowGap = 8;

// Where the remove control sits in a row's rectangle.
QRect removeButtonRect(const QRect& rowRect);

} // namespace RepairQueueRow

// The queue as a list model: one row per job, kept in step with the model's
// queue with as small a change as the new queue allows.
class RepairQueueListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { JobRole = Qt::UserRole + 1, SelectedRole };

    explicit RepairQueueListModel(AppModel& model, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const FileRepairJob& job(int row) const { return m_jobs.at(row); }
    void sync();

private:
    AppModel& m_model;
    QList<FileRepairJob> m_jobs;
    std::optional<QUuid> m_selected;
};

class RepairQueueRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    RepairQueueRowDelegate(AppModel& model, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    AppModel& m_model;
};

} // namespace sorvane
