#pragma once

#include "recoveryworkspace/RecoveryCandidateRow.h"
#include "shell/RoundedPanel.h"

#include <QList>
#include <QSet>

class QButtonGroup;
class QLabel;
class QPushButton;
class QWidget;

namespace sorvane {

class AppModel;
class RecoveryCandidateList;
class RecoveryEmptyState;
class RecoveryStatusLine;

// The deleted-file lane's card: scan and cancel, the lane's status with the
// permission row after a failure, the report, the All / Ready filter, "Select
// ready", the candidates and their recovery.
class RecoveryDeepScanCard : public shell::RoundedPanel {
    Q_OBJECT
public:
    // Which candidates the list shows; the card's own choice, starting at all.
    enum class DeletedRecoveryFilter { all, recoverable };

    explicit RecoveryDeepScanCard(AppModel& model, QWidget* parent = nullptr);

    DeletedRecoveryFilter filter() const { return m_filter; }
    void setFilter(DeletedRecoveryFilter filter);

    // Contiguous, free and validated candidates, in list order.
    QList<FATDeletedRecoveryEngine::Candidate> recoverableCandidates() const;
    QList<FATDeletedRecoveryEngine::Candidate> displayedCandidates() const;
    QString scanTitle() const;
    QString recoverTitle() const;
    QString filterTitle(DeletedRecoveryFilter filter) const;
    std::optional<QString> reportSummary() const;
    QString emptyTitle() const;
    QString emptySubtitle() const;

    QPushButton* scanButton() const { return m_scan; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* selectReadyButton() const { return m_selectReady; }
    QPushButton* recoverButton() const { return m_recover; }
    QPushButton* permissionButton() const { return m_permission; }
    QPushButton* filterButton(DeletedRecoveryFilter filter) const;
    QWidget* permissionRow() const { return m_permissionRow; }
    QWidget* controlsRow() const { return m_controls; }
    RecoveryStatusLine* statusLine() const { return m_status; }
    RecoveryEmptyState* emptyState() const { return m_empty; }
    RecoveryCandidateList* list() const { return m_list; }

protected:
    void refreshColors() override;

private:
    void refresh();
    void refreshRows();
    void showRows();
    // Ticked identifiers that name a listed candidate: as many as the selection
    // holds, whatever the length of the list.
    qsizetype selectedCount() const;

    AppModel& m_model;
    DeletedRecoveryFilter m_filter = DeletedRecoveryFilter::all;
    DeletedRecoveryCandidateRows m_rows;
    // Facts of the candidate list, worked out once whenever the list changes.
    QSet<QString> m_candidateIDs;
    QList<int> m_readyRows;
    QLabel* m_symbol;
    QLabel* m_subtitle;
    QPushButton* m_cancel;
    QPushButton* m_scan;
    RecoveryStatusLine* m_status;
    QWidget* m_permissionRow;
    QLabel* m_permissionText;
    QPushButton* m_permission;
    QLabel* m_summary;
    QWidget* m_controls;
    QPushButton* m_allFilter;
    QPushButton* m_readyFilter;
    QPushButton* m_selectReady;
    QPushButton* m_recover;
    RecoveryEmptyState* m_empty;
    shell::RoundedPanel* m_listPanel;
    RecoveryCandidateList* m_list;
};

} // namespace sorvane
