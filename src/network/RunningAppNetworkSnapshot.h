#pragma once

#include <QString>
#include <QStringList>

namespace sorvane {

// The network view of one running application.
struct RunningAppNetworkSnapshot {
    // Where the application's established connections lead. Endpoints are remote
    // address and port texts.
    struct Route {
        enum class Case { localService, external, mixed, noVisibleConnection };

        Case kind = Case::noVisibleConnection;
        QStringList localEndpoints;    // loopback: localService, and mixed's `local`
        QStringList externalEndpoints; // elsewhere: external, and mixed's `external`

        // Every visible endpoint is on this machine, typically a local proxy.
        static Route localService(QStringList endpoints) { return {Case::localService, std::move(endpoints), {}}; }
        static Route external(QStringList endpoints) { return {Case::external, {}, std::move(endpoints)}; }
        static Route mixed(QStringList local, QStringList external)
        {
            return {Case::mixed, std::move(local), std::move(external)};
        }
        static Route noVisibleConnection() { return {Case::noVisibleConnection, {}, {}}; }

        bool operator==(const Route&) const = default;
    };

    QString id;
    QString name;
    QString bundleIdentifier;
    QString bundlePath;
    qint64 processCount = 0; // processes in the application's process tree
    Route route;

    // The route's endpoints, loopback ones first.
    QStringList endpoints() const { return route.localEndpoints + route.externalEndpoints; }

    bool operator==(const RunningAppNetworkSnapshot&) const = default;
};

} // namespace sorvane
