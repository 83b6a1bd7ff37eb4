#pragma once

#include <QHash>
#include <QNetworkProxy>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QThread>

#include <functional>
#include <optional>

namespace sorvane {

// The two steps every outbound probe takes: a name lookup for port 443, then one
// HTTPS HEAD request to the root of the host with the system's certificate
// validation, through the desktop's proxy settings. Each request has its own
// network access manager without cookies or cache, made and dropped in the call.
namespace HttpsProbe {

struct Outcome {
    enum class Kind { httpResponse, otherResponse, timedOut, failed };
    Kind kind = Kind::failed;
    std::optional<int> statusCode; // for httpResponse

    bool operator==(const Outcome&) const = default;
};

// What a probe may be pointed at besides the real thing: tests serve HTTPS on the
// loopback address with a certificate of a test authority made at test time.
struct Settings {
    int port = 443;
    QList<QSslCertificate> extraAuthorities; // added to the system's, never replacing them
    int requestTimeoutMs = 8000;             // without data on the request
    int resourceTimeoutMs = 10000;           // for the whole load
    // Stands in for the system resolver; none uses getaddrinfo.
    std::function<bool(const QString& host)> resolver;
    // Hosts probed in place of others (a loopback name for an outside host).
    QHash<QString, QString> hostAliases;
};

// getaddrinfo of the host for service "443", any family; true when it answers 0.
// Blocks while the resolver works.
bool resolves(const QString& host);

// One HEAD request to "https://<host>/". Blocks (it runs its own event loop), so
// it belongs on a worker thread. The HTTP status is read before any transport
// error, so a 404 or 500 answer is an HTTP response.
Outcome head(const QString& host);

// Runs the work on this pool thread at low priority, then puts the thread back at
// normal (a pool thread reports "inherit", which cannot be set back).
template <typename Work>
auto atLowPriority(Work work)
{
    QThread::currentThread()->setPriority(QThread::LowPriority);
    auto result = work();
    QThread::currentThread()->setPriority(QThread::NormalPriority);
    return result;
}

namespace detail {
// A proxy address of the desktop's resolver ("direct://", "http://host:port",
// "socks5://host:port") as Qt uses it; nothing for a kind Qt cannot use.
std::optional<QNetworkProxy> proxyFromResolverAddress(const QString& address);
} // namespace detail

// Replaces the settings for the lifetime of the object (tests).
class ScopedSettings {
public:
    explicit ScopedSettings(Settings settings);
    ~ScopedSettings();
    ScopedSettings(const ScopedSettings&) = delete;
    ScopedSettings& operator=(const ScopedSettings&) = delete;

private:
    Settings m_previous;
};

} // namespace HttpsProbe
} // namespace sorvane
