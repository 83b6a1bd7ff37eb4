#include "HelperDaemon.h"

#include "ClientCheck.h"
#include "PrivilegedHelper.h"
#include "helperprotocol/HelperLocations.h"
#include "helperprotocol/HelperTransport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace sorvane::helperd::HelperDaemon {

namespace {

// Bounds on what clients can hold: connections at once, and how long an idle
// connection may wait between requests.
constexpr int maximumConnections = 32;
constexpr auto idleLimit = std::chrono::seconds(60);
constexpr auto replyLimit = std::chrono::seconds(60);
std::atomic<int> openConnections {0};

void log(const QString& text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

void serveConnection(int fd)
{
    using namespace HelperTransport;
    const auto peer = HelperTransport::peer(fd);
    if (!peer || !ClientCheck::isAllowedClient(peer->pid, ClientCheck::allowedClients(HelperLocations::allowedClientsPath()))) {
        log(QStringLiteral("Refused a client that is not the installed application (pid %1).").arg(peer ? peer->pid : 0));
        return;
    }
    const PrivilegedHelper helper(Client {peer->uid, peer->gid});
    for (;;) {
        QByteArray frame;
        if (readFrame(fd, frame, Clock::now() + idleLimit) != Status::ok)
            return;
        const auto request = HelperRequestEnvelope::parse(frame);
        if (!request)
            return;
        HelperReplyEnvelope reply;
        try {
            reply = helper.handle(*request);
        } catch (const UndecodableRequest&) {
            return;
        }
        if (writeFrame(fd, reply.serialize(), Clock::now() + replyLimit) != Status::ok)
            return;
    }
}

} // namespace

int activatedSocket()
{
    const QByteArray pid = qgetenv("LISTEN_PID");
    const QByteArray fds = qgetenv("LISTEN_FDS");
    if (pid.isEmpty() || fds.isEmpty() || pid.toLongLong() != ::getpid() || fds.toInt() < 1)
        return -1;
    struct stat info {};
    if (::fstat(3, &info) != 0 || !S_ISSOCK(info.st_mode))
        return -1;
    ::unsetenv("LISTEN_PID");
    ::unsetenv("LISTEN_FDS");
    ::unsetenv("LISTEN_FDNAMES");
    return 3;
}

int bindSocket(const QString& path, QString* error)
{
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address {};
    if (size_t(native.size()) >= sizeof(address.sun_path)) {
        *error = QStringLiteral("The socket path is too long: ") + path;
        return -1;
    }
    const QString folder = QFileInfo(path).path();
    if (!QDir().mkpath(folder) || ::chmod(QFile::encodeName(folder).constData(), 0755) != 0) {
        *error = QStringLiteral("Could not create the socket folder ") + folder;
        return -1;
    }
    struct stat existing {};
    if (::lstat(native.constData(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode)) {
            *error = QStringLiteral("Something other than a socket is at ") + path;
            return -1;
        }
        ::unlink(native.constData());
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::chmod(native.constData(), 0666) != 0 || ::listen(fd, 64) != 0) {
        *error = QStringLiteral("Could not listen on ") + path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

void serve(int listener)
{
    for (;;) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno != EINTR && errno != ECONNABORTED)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        if (openConnections.fetch_add(1) >= maximumConnections) {
            openConnections.fetch_sub(1);
            ::close(fd);
            continue;
        }
        std::thread([fd] {
            serveConnection(fd);
            ::close(fd);
            openConnections.fetch_sub(1);
        }).detach();
    }
}

} // namespace sorvane::helperd::HelperDaemon
