#pragma once

#include "core/AppInfo.h"
#include "scanner/RemovalGuidance.h"

#include <QDialog>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <optional>

class QLabel;
#include <QPushButton>
class QScrollArea;
#include <QToolButton>
class QVBoxLayout;

namespace sorvane {

// "Can't remove this app?": looks at one application afresh (off the GUI thread)
// and explains in three sections what was found, what to do next and how to
// verify the removal. It changes nothing on the system; it hands control back
// only through its two callbacks, and does not close itself after either.
class RemovalGuidanceSheet : public QDialog {
    Q_OBJECT

public:
    using Inspector = std::function<RemovalGuidanceSnapshot(const AppInfo&)>;

    RemovalGuidanceSheet(AppInfo app, QString language, std::function<void(const AppInfo&)> onReview,
                         std::function<void()> onNetworkRepair, QWidget* parent = nullptr,
                         Inspector inspector = &AppScanner::inspectRemovalGuidance);

    const AppInfo& app() const { return m_app; }
    bool isChecking() const { return m_checking; }
    const std::optional<RemovalGuidanceSnapshot>& snapshot() const { return m_snapshot; }

    // The texts and the action the sections show for a snapshot.
    QString explanation(const RemovalGuidanceSnapshot& snapshot) const;
    QString startupNote(const RemovalGuidanceSnapshot& snapshot) const;
    QString nextInstruction(const RemovalGuidanceSnapshot& snapshot) const;
    QString leftoverText(const RemovalGuidanceSnapshot& snapshot) const;
    // The vendor help page for this application.
    QUrl adobeInstructions() const;

    QPushButton* checkAgainButton() const { return m_checkAgain; }
    QPushButton* closeButton() const { return m_close; }
    // The one action of section 2, the ToDesk button, the network button and the
    // details toggle; null when not shown.
    QPushButton* nextActionButton() const { return m_nextAction; }
    QPushButton* networkButton() const { return m_network; }
    QToolButton* detailsToggle() const { return m_detailsToggle; }
    QWidget* detailsContent() const { return m_details; }

    // Runs the inspection again ("Check again").
    void refresh();
    // Shows or hides the ToDesk button by whether the uninstaller is there now.
    void refreshToDeskUninstaller();

    static QString toDeskUninstallerPath();

    // Tests put their own in place so no browser opens; an empty function
    // restores the desktop's default browser.
    static void setLinkOpenerForTesting(std::function<void(const QUrl&)> opener);

signals:
    void inspectionFinished();

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    void done(int result) override;

private:
    enum class Request { appearance, checkAgain };

    void start(Request request);
    void apply(quint64 generation, Request request, const RemovalGuidanceSnapshot& snapshot);
    void rebuild();
    QWidget* section(const QString& number, const QString& title, const QList<QWidget*>& rows);
    QWidget* nextActions(const RemovalGuidanceSnapshot& snapshot);
    QWidget* evidence(const RemovalGuidanceSnapshot& snapshot);
    QLabel* text(const QString& text, bool secondary = false);
    QString t(const QString& chinese, const QString& english) const;
    bool isAdobeReader() const;
    bool isAdobeAcrobat() const;
    bool isCreativeCloudDesktop() const;

    AppInfo m_app;
    QString m_language;
    std::function<void(const AppInfo&)> m_onReview;
    std::function<void()> m_onNetworkRepair;
    Inspector m_inspector;
    std::optional<RemovalGuidanceSnapshot> m_snapshot;
    bool m_checking = true;
    bool m_started = false;
    bool m_appearanceCancelled = false;
    quint64 m_generation = 0;

    QScrollArea* m_scroll;
    QPushButton* m_checkAgain;
    QPushButton* m_close;
    QPointer<QPushButton> m_nextAction;
    QPointer<QPushButton> m_toDesk;
    QPointer<QPushButton> m_network;
    QPointer<QToolButton> m_detailsToggle;
    QPointer<QWidget> m_details;
};

} // namespace sorvane
