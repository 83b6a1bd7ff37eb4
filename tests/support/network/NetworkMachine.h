#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace sorvane::test {

// A machine's network as the proxy services read it, laid out under the isolated
// system root: interfaces in sys/class/net and the IPv4 routes in proc/net/route.
// The desktop proxy settings go through the gsettings command, which writes the
// isolated home's keyfile (the isolated environment selects that backend).
namespace NetworkMachine {

// eth0 (wired), wlan0 (wireless), tun0 (a VPN tunnel) and lo, default route on eth0.
void layOut(const QString& systemRoot);
void addInterface(const QString& systemRoot, const QString& name, const QByteArray& type, const QByteArray& uevent,
                  bool tunnel = false);
// The default route's interface; empty for none.
void setDefaultRoute(const QString& systemRoot, const QString& interface);

// Runs gsettings with the arguments; false (with the error text) when it failed.
bool gsettings(const QStringList& arguments, QString* error = nullptr);
QString gsettingsGet(const QString& schema, const QString& key);
// A manual HTTPS proxy with stored host, port and exceptions.
bool setManualHttpsProxy();

} // namespace NetworkMachine
} // namespace sorvane::test
