#pragma once

#include "cleanupscreens/CleanupSheetFrame.h"
#include "core/SafeCleanupItem.h"

#include <QHash>
#include <QSet>

class QLabel;
class QPushButton;

namespace sorvane {

class CleanupButtonLabel;
class ProgressStatusRow;
class SafeCleanupItemListView;

// The confirmation of a cache and installer cleanup: the items the screen
// showed, every one checked at first; the checked items the policy allows move
// to the Trash through the model, and the sheet closes when that run returns.
class SafeCleanupReviewSheet : public CleanupSheetFrame {
    Q_OBJECT
public:
    SafeCleanupReviewSheet(AppModel* model, const QList<SafeCleanupItem>& items, QWidget* parent = nullptr);

    const QList<SafeCleanupItem>& items() const { return m_items; }
    const QSet<QString>& selectedIDs() const { return m_selectedIDs; }
    // The checked items the policy allows (as last judged), in list order.
    QList<SafeCleanupItem> selectedItems() const;
    qint64 totalBytes() const;

    void setChecked(const QString& id, bool checked);
    void selectAll();
    void deselectAll();
    void confirm();

    QString totalText() const;
    QString countText() const;
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* selectAllButton() const { return m_selectAll; }
    QPushButton* deselectAllButton() const { return m_deselectAll; }
    SafeCleanupItemListView* list() const { return m_list; }
    QString statusText() const;

protected:
    void refresh() override;
    // The model's run judges every item again before it moves it.
    void judge() override;

private:

    QList<SafeCleanupItem> m_items;
    QSet<QString> m_selectedIDs;
    QHash<QString, bool> m_allowed;
    // Refused because the file is no longer there.
    QSet<QString> m_gone;

    QLabel* m_title;
    QLabel* m_subtitle;
    QLabel* m_total;
    QLabel* m_count;
    QPushButton* m_selectAll;
    QPushButton* m_deselectAll;
    QLabel* m_itemCount;
    SafeCleanupItemListView* m_list = nullptr;
    QLabel* m_scopeNote;
    QPushButton* m_cancel;
    QPushButton* m_confirm;
    CleanupButtonLabel* m_confirmLabel;
    ProgressStatusRow* m_progress;
};

} // namespace sorvane
