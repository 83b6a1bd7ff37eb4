#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace sorvane::platform {

// Stand-in for the platform's network preferences, over what a Linux desktop
// really keeps:
//  - Services are the machine's network interfaces (/sys/class/net), loopback
//    left out. Each carries a stack of interface types, topmost first, named as
//    the proxy services expect them: "IEEE80211" (wireless), "Ethernet", "Bridge",
//    "PPP", "VPN" (tun, tap, WireGuard), "IPSec" (xfrm, vti, GRE and IP tunnels),
//    "L2TP". NetworkManager's VPN connections run over these same devices.
//  - The primary service is the interface of the IPv4 default route of lowest
//    metric (/proc/net/route), else that of the IPv6 default route
//    (/proc/net/ipv6_route).
//  - The proxy configuration is the desktop's one proxy setting (GSettings schema
//    "org.gnome.system.proxy"), shown for every service, as a dictionary with the
//    keys of the proxy services ("HTTPEnable", "HTTPProxy", "HTTPPort",
//    "HTTPUser", ... "ProxyAutoConfigURLString", "ExceptionsList"). A value key is
//    present only when the user stored a value for it (a GSettings user value).
//  - Lock, commit and apply: an advisory file lock in the runtime folder; commit
//    stores the session's changes (delayed GSettings apply); apply waits until the
//    settings backend has written them.
// When GSETTINGS_BACKEND is "keyfile", the keyfile of $XDG_CONFIG_HOME is used
// directly, so a test's isolated home is honoured on every call. The fixed files
// (/sys/class/net, /proc/net/...) are read through SystemLocations.
namespace NetworkPreferences {

struct Service {
    QString id;                  // the interface name
    QString name;                // user-visible: "Wi-Fi (wlan0)", "Ethernet (eth0)", or the interface name
    QStringList interfaceTypes;  // topmost first; empty when the type is unknown
    bool enabled = false;        // the interface is administratively up

    bool operator==(const Service&) const = default;
};

// The services in interface-name order; none when the interface list cannot be read.
std::optional<QList<Service>> services();
// The identifier of the primary service; none without a default route.
std::optional<QString> primaryServiceID();

// One session on the proxy setting. Changes live in the session until committed.
class Session {
public:
    // None when the desktop proxy schema is not installed.
    static std::unique_ptr<Session> open(const QString& name);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const QString& name() const { return m_name; }
    // The configuration as the session sees it (its own uncommitted changes included).
    QVariantMap proxyConfiguration() const;
    // Replaces the whole configuration in the session; false when a key the
    // change needs is not writable (locked down by the administrator).
    bool setProxyConfiguration(const QVariantMap& configuration);

    // Waits up to `timeoutMs` for the exclusive lock; false when it stayed taken.
    bool lock(int timeoutMs);
    void unlock();
    bool commitChanges();
    bool applyChanges();
    // The text of the last failure, empty when none.
    QString lastError() const { return m_lastError; }

private:
    struct Settings;
    Session(QString name, std::unique_ptr<Settings> settings);
    QString m_name;
    std::unique_ptr<Settings> m_settings;
    int m_lockFile = -1;
    QString m_lastError;
};

// An enable key's value is on: a non-zero number or true; absent, text ("1"
// included) and anything else is off.
bool isSwitchedOn(const QVariant& value);

// The proxy variables of this process's environment ("http_proxy", "https_proxy",
// "all_proxy", "no_proxy", in either case), in that order, as "NAME=value" with
// any user name and password in a value replaced by "***". Read-only.
QStringList environmentProxyVariables();

namespace detail {
// The interface of the default route of lowest metric in /proc/net/route text.
std::optional<QString> defaultRouteInterface(const QByteArray& routeTable);
// The same for /proc/net/ipv6_route text.
std::optional<QString> defaultRouteInterfaceIPv6(const QByteArray& routeTable);
// The value with any "user:password@" hidden.
QString maskCredentials(const QString& value);
} // namespace detail

} // namespace NetworkPreferences
} // namespace sorvane::platform
