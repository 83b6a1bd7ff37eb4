#pragma once

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QString>

namespace sorvane::test {

// Whether a file manager would answer ShowItems on this session bus (a test
// about its absence skips, rather than open a window on a real desktop).
inline bool fileManagerOnTheSessionBus()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QString name = QStringLiteral("org.freedesktop.FileManager1");
    return bus.interface()->isServiceRegistered(name).value()
        || bus.interface()->activatableServiceNames().value().contains(name);
}

} // namespace sorvane::test
