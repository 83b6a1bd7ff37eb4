#pragma once

#include "core/SidebarItem.h"
#include "network/ConnectionCheckReport.h"
#include "network/ProxyServiceSnapshot.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace sorvane {

// The few outside operations the model reaches through replaceable functions:
// those whose subsystem is built after the model, and ending the process. Tests
// put their own in place; the application fills in the real ones as their
// subsystems are linked.
struct AppModelServices {
    // The outcome of the network recheck after an uninstall.
    struct NetworkRecheck {
        QString message;
        std::optional<SidebarItem> destination;
        // What the model publishes: the services and the check's report, both
        // absent when the proxy state could not be read.
        std::optional<QList<ProxyServiceSnapshot>> services;
        std::optional<ConnectionCheckReport> report;
    };

    // Removes every installed version of the privileged helper. Blocking; throws
    // a SorvaneError whose description is the text the self-uninstall shows.
    // Without one, no helper can have been installed, so there is nothing to remove.
    std::function<void()> removeAllInstalledHelpers;

    // Inspects the proxy settings and checks the connection after a
    // network-related application was removed; takes the interface language.
    // Blocking, never throws. Without one, no recheck runs.
    std::function<NetworkRecheck(const QString& language)> postUninstallNetworkCheck;

    // Ends the application through its ordinary termination path.
    std::function<void()> terminateApplication;

    // The privileged raw-device reader of the deleted-file lane.
    struct RecoveryReader {
        // Makes raw reads of a drive usable (the engines' device reader) before a
        // deleted-file scan. Blocking; throws a SorvaneError whose description
        // tells the user what to do. Without one, drives cannot be read raw.
        std::function<void()> prepare;
        // The helper's registration waits for the user's approval.
        std::function<bool()> needsApproval;
        // The settings page where the helper is approved.
        std::function<void()> openHelperSettings;
        // The settings page that lets the application read raw devices.
        std::function<void()> openFullDiskAccessSettings;
    };
    RecoveryReader recoveryReader;

    // The services of the running application.
    static AppModelServices standard();
    // The helper client's removal, installed by the application at start (the
    // helper client is built after the model).
    static void setStandardHelperRemoval(std::function<void()> removal);
    // The helper client's raw-device reader, installed by the application at start.
    static void setStandardRecoveryReader(RecoveryReader reader);
};

} // namespace sorvane
