#include "helperclient/HelperConnection.h"
#include "platform/FileNames.h"

#include "helperprotocol/HelperLocations.h"
#include "helperprotocol/HelperTransport.h"

#include <QFile>
#include <QFileInfo>
#include <semaphore>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane::HelperConnection {

namespace {

PlatformError invalidated(const QString& why)
{
    return PlatformError(PlatformError::cocoaDomain, invalidatedCode,
                         QStringLiteral("The connection to service named ") + HelperLocations::serviceName +
                             QStringLiteral(" was invalidated: ") + why);
}

PlatformError interrupted()
{
    return PlatformError(PlatformError::cocoaDomain, interruptedCode,
                         QStringLiteral("The connection to service named ") + HelperLocations::serviceName +
                             QStringLiteral(" was interrupted."));
}

// Only root can have put a socket into a folder that root owns and nobody else
// can write.
bool isTrustedFolder(const QString& folder)
{
    struct stat info {};
    return ::lstat(platform::FileNames::encode(folder).constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == 0 &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

void requireDelivered(HelperTransport::Status status)
{
    if (status == HelperTransport::Status::timedOut)
        throw TimedOut();
    if (status != HelperTransport::Status::ok)
        throw interrupted();
}

struct Socket {
    int fd = -1;
    ~Socket()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// The daemon allows four connections per user; one is left for another
// process of the same user.
std::counting_semaphore<3> connectionTurns(3);

struct Turn {
    ~Turn() { connectionTurns.release(); }
};

} // namespace

QString TimedOut::description() const
{
    return QStringLiteral("The Recovery Reader did not answer in time.");
}

HelperReplyEnvelope send(SVPrivilegedHelperMethod method, const QCborMap& request, std::chrono::milliseconds timeout,
                         int named)
{
    using namespace HelperTransport;
    const Deadline deadline = Clock::now() + timeout;
    if (!connectionTurns.try_acquire_until(deadline))
        throw TimedOut();
    const Turn turn;
    const QString path = HelperLocations::socketPath();
    if (!isTrustedFolder(QFileInfo(path).path()))
        throw invalidated(QStringLiteral("its socket folder is not owned by root."));
    Socket socket;
    socket.fd = connectTo(platform::FileNames::encode(path), deadline);
    if (socket.fd < 0) {
        if (errno == ETIMEDOUT)
            throw TimedOut();
        throw invalidated(QStringLiteral("the service is not running."));
    }
    const auto peer = HelperTransport::peer(socket.fd);
    if (!peer || peer->uid != 0)
        throw invalidated(QStringLiteral("it is not served by root."));
    HelperRequestEnvelope envelope {method, request, std::nullopt};
    if (named >= 0)
        envelope.descriptor = named;
    const Status written = writeFrame(socket.fd, envelope.serialize(), deadline);
    // A daemon that refuses this user says so at once and closes without
    // reading the request, which may then fail to go out: its word still waits.
    if (written != Status::ok && written != Status::closed)
        requireDelivered(written);
    QByteArray frame;
    const Status received = readFrame(socket.fd, frame, deadline);
    if (written != Status::ok) {
        const auto refusal = received == Status::ok ? HelperReplyEnvelope::parse(frame) : std::nullopt;
        // Whatever the daemon said unasked before it closed: a refusal, or why
        // it could not decide.
        if (refusal && refusal->error)
            return *refusal;
        throw interrupted();
    }
    requireDelivered(received);
    const auto reply = HelperReplyEnvelope::parse(frame);
    if (!reply)
        return {};
    return *reply;
}

} // namespace sorvane::HelperConnection
