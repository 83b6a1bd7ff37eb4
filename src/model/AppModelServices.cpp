#include "model/AppModelServices.h"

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
} // namespace

void AppModelServices::setStandardHelperRemoval(std::function<void()> removal)
{
    QMutexLocker locker(&helperRemovalLock);
    standardHelperRemoval() = std::move(removal);
}

AppModelServices AppModelServices::standard()
{
    AppModelServices services;
    {
        QMutexLocker locker(&helperRemovalLock);
        services.removeAllInstalledHelpers = standardHelperRemoval();
    }
    services.terminateApplication = [] {
        if (QCoreApplication* application = QCoreApplication::instance())
            QMetaObject::invokeMethod(application, &QCoreApplication::quit, Qt::QueuedConnection);
    };
    return services;
}

} // namespace sorvane
