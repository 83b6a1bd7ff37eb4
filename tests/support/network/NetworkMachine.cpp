/*
 * Lays out a fake /sys/class/net and /proc/net/route tree under a given root, and changes desktop
 * proxy settings by running the gsettings command. layOut writes its interfaces through
 * addInterface and then the routes through setDefaultRoute. Both end in write, which replaces old
 * contents, so either can be called again later to change one part.
 */
#include "support/network/NetworkMachine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace sorvane::test::NetworkMachine {

namespace {
void write(const QString& path, const QByteArray& bytes)
{
    // QFile does not create missing parent folders, so they are made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}
} // namespace

void addInterface(const QString& systemRoot, const QString& name, const QByteArray& type, const QByteArray& uevent,
                  bool tunnel)
{
    const QString folder = systemRoot + QStringLiteral("/sys/class/net/") + name;
    write(folder + QStringLiteral("/type"), type + '\n');
    write(folder + QStringLiteral("/flags"), "0x1003\n");
    write(folder + QStringLiteral("/uevent"), uevent);
    if (tunnel)
        write(folder + QStringLiteral("/tun_flags"), "0x1001\n");
}

void setDefaultRoute(const QString& systemRoot, const QString& interface)
{
    QByteArray table = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
    // The table prints addresses as little-endian hex: 0100000A is 10.0.0.1. Destination and mask
    // of zero make this row the default route.
    if (!interface.isEmpty())
        table += interface.toUtf8() + "\t00000000\t0100000A\t0003\t0\t0\t100\t00000000\t0\t0\t0\n";
    table += "eth0\t0000000A\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n";
    write(systemRoot + QStringLiteral("/proc/net/route"), table);
}

void layOut(const QString& systemRoot)
{
    // Wired and wireless share hardware type 1, so DEVTYPE is what tells eth0 and wlan0 apart.
    addInterface(systemRoot, QStringLiteral("eth0"), "1", "DEVTYPE=\n");
    addInterface(systemRoot, QStringLiteral("wlan0"), "1", "DEVTYPE=wlan\n");
    addInterface(systemRoot, QStringLiteral("tun0"), "65534", "DEVTYPE=\n", true);
    addInterface(systemRoot, QStringLiteral("lo"), "772", "");
    setDefaultRoute(systemRoot, QStringLiteral("eth0"));
}

bool gsettings(const QStringList& arguments, QString* error)
{
    QProcess process;
    process.start(QStringLiteral("gsettings"), arguments);
    const bool ok = process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
    if (!ok && error)
        *error = QString::fromLocal8Bit(process.readAllStandardError()) + process.errorString();
    return ok;
}

// A string comes back with the single quotes gsettings prints, as in 'manual'.
QString gsettingsGet(const QString& schema, const QString& key)
{
    QProcess process;
    process.start(QStringLiteral("gsettings"), {QStringLiteral("get"), schema, key});
    process.waitForFinished(20000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Stops at the first failing command; settings already written stay.
bool setManualHttpsProxy()
{
    return gsettings({"set", "org.gnome.system.proxy", "mode", "manual"})
        && gsettings({"set", "org.gnome.system.proxy.https", "host", "proxy.example.test"})
        && gsettings({"set", "org.gnome.system.proxy.https", "port", "3128"})
        && gsettings({"set", "org.gnome.system.proxy", "ignore-hosts", "['localhost', 'intranet.test']"});
}

} // namespace sorvane::test::NetworkMachine
