#pragma once

#include "core/ActionResultKind.h"
#include "core/PostUninstallCheck.h"
#include "core/SidebarItem.h"
#include "removal/AppTrashRecovery.h"

#include <QDialog>
#include <functional>
#include <optional>

class QVBoxLayout;
class QPushButton;

namespace sorvane {

// The modal sheet that reports the outcome of an operation: its kind, the
// message, and up to three follow-ups (the leftovers found again after an
// uninstall, the removed application in the Trash, a suggested screen).
class ActionResultSheet : public QDialog {
    Q_OBJECT
public:
    // The application moved to the Trash, while the item there is still the same file.
    struct TrashFollowUp {
        QString originalPath;
        std::function<bool()> canReveal;
        // Asks the file manager; `done` hears whether one answered.
        std::function<void(std::function<void(bool shown)> done)> reveal;
        // Where the item lies in the Trash, named when no file manager shows it.
        QString trashPath = {};
    };
    // The follow-up of a bundle moved to the Trash: revealed in the file manager.
    static TrashFollowUp trashFollowUp(const AppTrashRecovery& recovery);

    struct Values {
        ActionResultKind kind = ActionResultKind::info;
        QString message;
        QString language;
        std::optional<PostUninstallCheck> postUninstallCheck;
        std::optional<TrashFollowUp> appRecovery;
        std::optional<SidebarItem> suggestedSidebarItem;
    };

    struct Actions {
        // Closing the sheet: the presenter clears its "show result" flag.
        std::function<void()> onDismiss;
        std::function<void(SidebarItem)> selectSidebarItem;
        std::function<void()> scanLeftovers;
        std::function<void()> runFullNetworkCheck;
    };

    static constexpr int listedCandidateLimit = 5;

    ActionResultSheet(Values values, Actions actions, QWidget* parent = nullptr);

    // New values (a language change, a newer outcome): the sheet is rebuilt.
    void setValues(Values values);
    const Values& values() const { return m_values; }
    // Whether the Trash block is on view (checked again at every refresh).
    bool showsTrashBlock() const { return m_trashShown; }

    // The texts built from a post-uninstall check, for the block and for tests.
    static QString leftoverSummary(const PostUninstallCheck& check, const QString& language);

public slots:
    void refresh();

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    void dismiss();
    void build();
    QWidget* buildCheckBlock(const PostUninstallCheck& check);
    QWidget* buildTrashBlock(const TrashFollowUp& recovery);

    Values m_values;
    Actions m_actions;
    QVBoxLayout* m_layout;
    bool m_trashShown = false;
    bool m_dismissed = false;
    // Why the last "Show app in Trash" showed nothing; kept through rebuilds.
    QString m_revealFailure;
};

} // namespace sorvane
