#pragma once

#include "core/AppInfo.h"

#include <QDialog>
#include <QHash>
#include <functional>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace sorvane {

class AppModel;
class ReviewCandidateListView;
namespace shell { class ActivitySpinner; }

// The removal plan of one application: the user checks, item by item, what
// moves to the Trash, sees what the removal will change and confirms. The sheet
// moves nothing itself; it hands the checked items to the model's removal run
// and closes when the run returns.
class CleanupPlanSheet : public QDialog {
    Q_OBJECT
public:
    CleanupPlanSheet(AppModel* model, const AppInfo& app, QWidget* parent = nullptr);

    // The candidates checked when a sheet opens on this application.
    static QSet<QString> preselection(const AppInfo& app);
    static QSet<QString> preselection(const AppInfo& app, const std::function<bool(const CleanupCandidate&)>& allowed);

    const AppInfo& app() const { return m_app; }
    const QSet<QString>& selectedIDs() const { return m_selectedIDs; }
    bool appIsRunning() const { return m_appIsRunning; }
    bool allowForceQuit() const { return m_allowForceQuit; }
    bool showAdvanced() const { return m_showAdvanced; }

    // Derived, worked out afresh at every read.
    bool chinese() const;
    QList<CleanupCandidate> selectedCandidates() const;
    qint64 selectedBytes() const;
    bool selectedIncludesAppBundle() const;
    int adminSelectionCount() const;
    bool selectedNeedsAdminAuthorization() const;
    bool mustQuitManually() const;
    QString confirmationTitle() const;
    int startupCount() const;
    int lockedCount() const;
    bool confirmationBlocked() const;
    // Whether the running state is being polled.
    bool isPolling() const;

    // The checkbox callback of the rows.
    void setChecked(const QString& candidateID, bool checked);
    void setAllowForceQuit(bool allow);
    void setShowAdvanced(bool show);
    // The two actions.
    void confirm();
    void cancel();

    // Texts on view, for tests.
    QStringList noteTexts() const;
    QString summaryLockText() const;
    QString selectionTotalText() const;
    QString statusLineText() const;
    bool showsAdvancedOptions() const;
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }
    QCheckBox* forceQuitToggle() const { return m_forceQuit; }
    ReviewCandidateListView* candidateList() const { return m_list; }

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* event) override;

private:
    // Every figure of one redraw, worked out in one pass over the plan.
    struct Figures {
        QList<CleanupCandidate> selected;
        qint64 selectedBytes = 0;
        bool includesBundle = false;
        int adminCount = 0;
        int startupCount = 0;
        int lockedCount = 0;
    };
    Figures figures() const;
    // The policy's verdict for a candidate, as last read (see refreshVerdicts).
    bool allowed(const CleanupCandidate& candidate) const;
    // Reads the policy for every candidate again. A verdict costs file-system
    // reads, so a long plan is judged when the sheet opens, when the inventory
    // changes and when the user confirms, not at every redraw; the removal run
    // judges every item again itself.
    void refreshVerdicts();
    QString confirmationTitle(const Figures& figures) const;
    bool confirmationBlocked(const Figures& figures) const;
    bool mustQuitManually(const Figures& figures) const;
    QString pair(const QString& english, const QString& chinese) const;
    void refresh();
    // The poll runs while approval is needed; a change of that need restarts it.
    void updatePoll(bool needsApproval);
    void pollOnce();
    bool runInProgress() const;

    QPointer<AppModel> m_model;
    AppInfo m_app;
    QSet<QString> m_selectedIDs;
    bool m_appIsRunning;
    // Not seen running, but some of the user's processes could not be read.
    bool m_runningUnknown;
    bool m_allowForceQuit = false;
    bool m_showAdvanced = false;
    bool m_confirmed = false;

    QHash<QString, bool> m_verdicts;
    QTimer m_pollTimer;
    std::optional<bool> m_pollKey;
    QTimer m_refreshTimer;

    QLabel* m_title;
    QLabel* m_name;
    QVBoxLayout* m_notes;
    QVBoxLayout* m_previewHolder;
    ReviewCandidateListView* m_list;
    QLabel* m_reminder;
    QWidget* m_lockBox;
    QLabel* m_lockText;
    QWidget* m_advanced;
    QToolButton* m_advancedToggle;
    QCheckBox* m_forceQuit;
    QWidget* m_advancedGap;
    QLabel* m_total;
    QLabel* m_trashNote;
    QPushButton* m_cancel;
    QPushButton* m_confirm;
    QLabel* m_confirmLabel;
    shell::ActivitySpinner* m_confirmSpinner;
    QLabel* m_status;
};

} // namespace sorvane
