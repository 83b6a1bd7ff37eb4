#include "model/AppModelServices.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace sorvane {

AppModelServices AppModelServices::standard()
{
    AppModelServices services;
    services.terminateApplication = [] {
        if (QCoreApplication* application = QCoreApplication::instance())
            QMetaObject::invokeMethod(application, &QCoreApplication::quit, Qt::QueuedConnection);
    };
    return services;
}

} // namespace sorvane
