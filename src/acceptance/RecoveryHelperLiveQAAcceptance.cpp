#include "acceptance/RecoveryHelperLiveQAAcceptance.h"

#include "acceptance/AcceptanceArguments.h"
#include "core/SorvaneError.h"
#include "helperclient/PrivilegedDeviceRead.h"
#include "helperclient/RecoveryHelperLifecycle.h"

namespace sorvane::RecoveryHelperLiveQAAcceptance {

namespace {

QString describe(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const SorvaneError*>(&error))
        return own->description();
    return QString::fromLocal8Bit(error.what());
}

} // namespace

std::optional<int> runIfRequested(const QStringList& arguments)
{
    const bool unregister = arguments.contains(QStringLiteral("--recovery-helper-unregister-qa"));
    if (!unregister && !arguments.contains(QStringLiteral("--recovery-helper-register-qa")))
        return std::nullopt;
    using AcceptanceArguments::printLine;
    using AcceptanceArguments::writeError;
    if (RecoveryHelperLifecycle::currentServiceState() == RecoveryHelperServiceState::notFound) {
        writeError(QStringLiteral("SKIP: systemd is not running on this system, so the Recovery Reader cannot be "
                                  "registered or unregistered here.\n"));
        return 77;
    }
    try {
        if (unregister) {
            RecoveryHelperLifecycle::removeAllInstalledHelpers();
            if (RecoveryHelperLifecycle::currentServiceState() == RecoveryHelperServiceState::notRegistered) {
                printLine(QStringLiteral("PASS: Recovery Reader unregistered and legacy helpers removed."));
                return 0;
            }
            writeError(QStringLiteral("FAIL: Recovery Reader remains registered.\n"));
            return 1;
        }
        PrivilegedDeviceRead::prepareRecoveryReader();
        if (RecoveryHelperLifecycle::currentServiceState() == RecoveryHelperServiceState::enabled) {
            printLine(QStringLiteral("PASS: Recovery Reader registered, enabled, and answered its signed XPC probe."));
            return 0;
        }
        writeError(QStringLiteral("FAIL: Recovery Reader did not reach the enabled state.\n"));
        return 1;
    } catch (const std::exception& error) {
        if (PrivilegedDeviceRead::helperNeedsApproval()) {
            writeError(QStringLiteral("NEEDS_APPROVAL: Allow Sorvane in System Settings > General > Login Items & "
                                      "Extensions, then rerun this check.\n"));
            return 77;
        }
        writeError(QStringLiteral("FAIL: ") + describe(error) + QLatin1Char('\n'));
        return 1;
    }
}

} // namespace sorvane::RecoveryHelperLiveQAAcceptance
