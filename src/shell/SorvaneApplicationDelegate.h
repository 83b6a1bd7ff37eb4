#pragma once

#include "shell/SingleInstanceGuard.h"
#include "shell/SorvaneMainWindowController.h"

#include <QObject>

namespace sorvane {

// The windowed application's owner of the main window and the single-copy guard.
class SorvaneApplicationDelegate : public QObject {
    Q_OBJECT
public:
    SorvaneApplicationDelegate(SorvaneMainWindowController::ContentFactory content, SorvaneMenus::Target menus,
                               QString instanceName, QObject* parent = nullptr);

    // False when another copy runs: it was asked to come forward and this copy
    // must end without showing anything.
    bool applicationDidFinishLaunching();
    void showMainWindow();
    SorvaneMainWindowController& mainWindowController() { return m_window; }

    // The name of the single-copy socket of this build.
    static QString defaultInstanceName();

private:
    SingleInstanceGuard m_guard;
    SorvaneMainWindowController m_window;
};

} // namespace sorvane
