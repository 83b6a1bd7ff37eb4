#pragma once

#include <QString>
#include <QStringList>

namespace sorvane {

// The proxy state of one network service of the current network set.
struct ProxyServiceSnapshot {
    QString id;
    QString name;
    QString interfaceType;
    bool serviceEnabled = false;
    bool isPrimary = false;
    // Labels of the proxy kinds switched on, in the fixed order HTTP, HTTPS,
    // SOCKS, FTP, Gopher, RTSP, PAC, Auto-discovery.
    QStringList activeProxyKinds;
    // A server, port, user name or automatic-configuration value is stored,
    // switched on or not.
    bool hasSavedProxyValues = false;

    // Stored values alone are enough: a disabled service keeps them and would
    // bring the proxy back when it is switched on again.
    bool needsReset() const { return !activeProxyKinds.isEmpty() || hasSavedProxyValues; }

    bool operator==(const ProxyServiceSnapshot&) const = default;
};

} // namespace sorvane
