#pragma once

#include "core/AppInfo.h"
#include "core/LaunchAgentInfo.h"
#include "core/PostUninstallCheck.h"
#include "core/RawValue.h"

#include <QList>
#include <QString>
#include <optional>

namespace sorvane {

// The makers whose applications get their own removal advice.
enum class RemovalGuidanceVendor { adobe, toDesk, none };

template <>
const QList<RemovalGuidanceVendor>& allCases<RemovalGuidanceVendor>();

namespace RemovalGuidanceVendors {
// "com.adobe." in any letter case is Adobe; exactly "com.youqu.todesk.mac" (any
// case) is ToDesk; everything else has no vendor advice.
RemovalGuidanceVendor identify(const QString& bundleIdentifier);
} // namespace RemovalGuidanceVendors

// What one look at an application that resists removal found, and the one step
// recommended from it. Only the inspection builds it.
class RemovalGuidanceSnapshot {
public:
    enum class AppStatus { present, absent, unverified };
    enum class NextStep { stopAndCheck, vendor, review, verify, unavailable };

    RemovalGuidanceSnapshot(AppStatus status, bool running, QList<LaunchAgentInfo> startupItems,
                            std::optional<PostUninstallCheck> leftovers, RemovalGuidanceVendor vendor,
                            bool protectedApp, bool isSorvaneItself = false);

    AppStatus status() const { return m_status; }
    // A matched startup item runs, or a process runs from inside the bundle.
    bool running() const { return m_running; }
    const QList<LaunchAgentInfo>& startupItems() const { return m_startupItems; }
    // Present only for an absent application.
    const std::optional<PostUninstallCheck>& leftovers() const { return m_leftovers; }
    RemovalGuidanceVendor vendor() const { return m_vendor; }
    bool protectedApp() const { return m_protectedApp; }

    bool isSorvaneItself = false;

    // Definitions in the system-wide folders, which need administrator rights.
    int lockedStartupCount() const;
    NextStep nextStep() const;

private:
    AppStatus m_status;
    bool m_running;
    QList<LaunchAgentInfo> m_startupItems;
    std::optional<PostUninstallCheck> m_leftovers;
    RemovalGuidanceVendor m_vendor;
    bool m_protectedApp;
};

template <>
const QList<RemovalGuidanceSnapshot::AppStatus>& allCases<RemovalGuidanceSnapshot::AppStatus>();
template <>
const QList<RemovalGuidanceSnapshot::NextStep>& allCases<RemovalGuidanceSnapshot::NextStep>();

namespace AppScanner {
// Looks at the application as it is now: its bundle (never following a link at
// its location), its startup items, its processes and, when it is gone, what it
// left behind. Synchronous and slow; never call it on the GUI thread.
RemovalGuidanceSnapshot inspectRemovalGuidance(const AppInfo& app);
} // namespace AppScanner

} // namespace sorvane
