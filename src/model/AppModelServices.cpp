/*
 * Puts together the outside operations the model calls. Two of them, the helper removal and the
 * raw-device reader, sit in static slots that the application fills through the setters;
 * standard() copies both slots under the lock and adds its own functions for quitting and for the
 * network recheck. A setter called later does not reach a copy already handed out.
 */
#include "model/AppModelServices.h"

#include "model/AppModel.h"
#include "network/ConnectionCheckService.h"
#include "network/NetworkHosts.h"
#include "network/ProxyResetService.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutex>

namespace sorvane {

namespace {
QMutex helperRemovalLock;
std::function<void()>& standardHelperRemoval()
{
    static std::function<void()> removal;
    return removal;
}
AppModelServices::RecoveryReader& standardRecoveryReader()
{
    static AppModelServices::RecoveryReader reader;
    return reader;
}
} // namespace

void AppModelServices::setStandardHelperRemoval(std::function<void()> removal)
{
    QMutexLocker locker(&helperRemovalLock);
    standardHelperRemoval() = std::move(removal);
}

void AppModelServices::setStandardRecoveryReader(RecoveryReader reader)
{
    QMutexLocker locker(&helperRemovalLock);
    standardRecoveryReader() = std::move(reader);
}

AppModelServices AppModelServices::standard()
{
    AppModelServices services;
    {
        QMutexLocker locker(&helperRemovalLock);
        services.removeAllInstalledHelpers = standardHelperRemoval();
        services.recoveryReader = standardRecoveryReader();
    }
    services.terminateApplication = [] {
        // Queued, so the call returns at once and the quit runs when the application's event loop
        // gets to it.
        if (QCoreApplication* application = QCoreApplication::instance())
            QMetaObject::invokeMethod(application, &QCoreApplication::quit, Qt::QueuedConnection);
    };
    // Runs on a worker thread: the proxy inspection first, then the connection check.
    services.postUninstallNetworkCheck = [](const QString& language) {
        // Stays empty when the inspection throws ProxyResetError; the connection check still runs,
        // and networkRecheck() receives the empty value.
        std::optional<QList<ProxyServiceSnapshot>> proxies;
        try {
            proxies = ProxyResetService::inspectCurrentLocation();
        } catch (const ProxyResetError&) {
        }
        const ConnectionCheckReport report = ConnectionCheckService::detail::check(NetworkHosts::productWebSite());
        return AppModel::networkRecheck(proxies, report, language);
    };
    return services;
}

} // namespace sorvane
