#pragma once

#include "model/AppModel.h"
#include "shell/ApplicationTheme.h"
#include "shell/ScreenTable.h"
#include "shell/SingleInstanceGuard.h"
#include "shell/SorvaneMainWindowController.h"

#include <QObject>

namespace sorvane {

// The windowed application's owner of the one AppModel, the main window and the
// single-copy guard. Made once at launch and kept until the process ends.
class SorvaneApplicationDelegate : public QObject {
    Q_OBJECT
public:
    SorvaneApplicationDelegate(ScreenTable screens, QString instanceName, QObject* parent = nullptr);
    ~SorvaneApplicationDelegate() override;

    // False when another copy runs: it was asked to come forward and this copy
    // must end without showing anything. Otherwise sweeps old repair work
    // folders, turns an interrupted cleanup into a report and a warning, and
    // shows the window.
    bool applicationDidFinishLaunching();
    // Stops repair work and ends the child processes the application started.
    void applicationWillTerminate();
    void showMainWindow();

    // The File menu's actions.
    void rescanFromMenu();
    void chooseRepairFileFromMenu();

    AppModel& model() { return m_model; }
    SorvaneMainWindowController& mainWindowController() { return m_window; }
    SingleInstanceGuard& instanceGuard() { return m_guard; }

    // The name of the single-copy socket of this build.
    static QString defaultInstanceName();

private:
    SorvaneMenus::Target menuTarget();
    void followLanguage();

    // First in, last out: every window is drawn in the theme.
    shell::ApplicationTheme m_theme;
    AppModel m_model;
    SingleInstanceGuard m_guard;
    SorvaneMainWindowController m_window;
};

} // namespace sorvane
