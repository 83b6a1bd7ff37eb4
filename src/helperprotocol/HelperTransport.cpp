#include "helperprotocol/HelperTransport.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace sorvane::HelperTransport {

namespace {

int remainingMs(Deadline deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0)
        return 0;
    return left > 1'000'000'000 ? 1'000'000'000 : int(left);
}

// Waits until the socket is ready for `events`.
Status waitFor(int fd, short events, Deadline deadline)
{
    for (;;) {
        pollfd entry {fd, events, 0};
        const int ready = ::poll(&entry, 1, remainingMs(deadline));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return Status::failed;
        }
        if (ready == 0)
            return Status::timedOut;
        if (entry.revents & events)
            return Status::ok;
        if (entry.revents & (POLLHUP | POLLERR | POLLNVAL))
            return Status::closed;
    }
}

Status sendAll(int fd, const char* data, qint64 size, Deadline deadline)
{
    qint64 done = 0;
    while (done < size) {
        const Status ready = waitFor(fd, POLLOUT, deadline);
        if (ready != Status::ok)
            return ready;
        const ssize_t sent = ::send(fd, data + done, size_t(size - done), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            return errno == EPIPE || errno == ECONNRESET ? Status::closed : Status::failed;
        }
        done += sent;
    }
    return Status::ok;
}

Status receiveAll(int fd, char* data, qint64 size, Deadline deadline)
{
    qint64 done = 0;
    while (done < size) {
        const Status ready = waitFor(fd, POLLIN, deadline);
        if (ready != Status::ok)
            return ready;
        const ssize_t got = ::recv(fd, data + done, size_t(size - done), MSG_DONTWAIT);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            return errno == ECONNRESET ? Status::closed : Status::failed;
        }
        if (got == 0)
            return Status::closed;
        done += got;
    }
    return Status::ok;
}

} // namespace

Status writeFrame(int fd, const QByteArray& payload, Deadline deadline)
{
    if (payload.size() > maximumFrameBytes)
        return Status::oversized;
    const quint32 size = quint32(payload.size());
    const unsigned char header[4] = {uchar(size >> 24), uchar(size >> 16), uchar(size >> 8), uchar(size)};
    const Status status = sendAll(fd, reinterpret_cast<const char*>(header), 4, deadline);
    if (status != Status::ok)
        return status;
    return sendAll(fd, payload.constData(), payload.size(), deadline);
}

Status readFrame(int fd, QByteArray& payload, Deadline deadline)
{
    unsigned char header[4];
    const Status status = receiveAll(fd, reinterpret_cast<char*>(header), 4, deadline);
    if (status != Status::ok)
        return status;
    const quint32 size = (quint32(header[0]) << 24) | (quint32(header[1]) << 16) | (quint32(header[2]) << 8) | header[3];
    if (qint64(size) > maximumFrameBytes)
        return Status::oversized;
    payload.resize(qsizetype(size));
    return receiveAll(fd, payload.data(), size, deadline);
}

std::optional<Peer> peer(int fd)
{
    ucred credentials {};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof(credentials))
        return std::nullopt;
    return Peer {credentials.pid, credentials.uid, credentials.gid};
}

int connectTo(const QByteArray& path, Deadline deadline)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || size_t(path.size()) >= sizeof(address.sun_path)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
        return fd;
    if (errno != EINPROGRESS && errno != EAGAIN) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    const Status ready = waitFor(fd, POLLOUT, deadline);
    int error = 0;
    socklen_t length = sizeof(error);
    if (ready != Status::ok || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
        ::close(fd);
        errno = ready == Status::timedOut ? ETIMEDOUT : (error ? error : ECONNREFUSED);
        return -1;
    }
    return fd;
}

} // namespace sorvane::HelperTransport
