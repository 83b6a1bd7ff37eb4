#pragma once

#include "cleanupscreens/CleanupSheetFrame.h"
#include "core/LeftoverGroup.h"

#include <QHash>
#include <QSet>

class QLabel;
class QPushButton;
class QToolButton;

namespace sorvane {

class CleanupButtonLabel;
class ProgressStatusRow;
class ReviewCandidateListView;

// Decides which items of one leftover group go to the Trash. Nothing is checked
// at first, items the policy refuses are locked, and the checked items it allows
// go to the model in the group's order; the sheet closes when that run returns.
class LeftoverCleanupSheet : public CleanupSheetFrame {
    Q_OBJECT
public:
    LeftoverCleanupSheet(AppModel* model, const LeftoverGroup& group, QWidget* parent = nullptr);

    const LeftoverGroup& group() const { return m_group; }
    const QSet<QString>& selectedIDs() const { return m_selectedIDs; }
    // The checked candidates the policy allows (as last judged), in group order.
    QList<CleanupCandidate> selectedCandidates() const;
    qint64 selectedBytes() const;
    bool allows(const QString& candidateID) const { return m_allowed.value(candidateID, false); }

    void setChecked(const QString& candidateID, bool checked);
    void confirm();

    QString summaryText() const;
    QString warningText() const;
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }
    QToolButton* closeButton() const { return m_close; }
    ReviewCandidateListView* list() const { return m_list; }
    QString statusText() const;

protected:
    void refresh() override;
    // The model's run judges each candidate once more.
    void judge() override;

private:

    LeftoverGroup m_group;
    QSet<QString> m_selectedIDs;
    QHash<QString, bool> m_allowed;

    QLabel* m_title;
    QLabel* m_name;
    QToolButton* m_close;
    QLabel* m_warningIcon;
    QLabel* m_warning;
    ReviewCandidateListView* m_list = nullptr;
    QLabel* m_summary;
    QLabel* m_trashNote;
    QPushButton* m_cancel;
    QPushButton* m_confirm;
    CleanupButtonLabel* m_confirmLabel;
    ProgressStatusRow* m_progress;
};

} // namespace sorvane
