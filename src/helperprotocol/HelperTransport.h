#pragma once

#include <QByteArray>
#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <cstring>
#include <sys/socket.h>
#include <sys/types.h>

// Length-prefixed frames over a Unix-domain stream socket: a 4-byte big-endian
// length, then that many bytes of one CBOR envelope. Both sides cap the length,
// so a peer cannot make the other allocate without bound.
namespace sorvane::HelperTransport {

using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;

// The largest reply: the largest read the daemon serves (64 MiB) plus room for
// the envelope. Requests are small; the daemon takes none larger than 64 KiB.
inline constexpr qint64 maximumFrameBytes = 64 * 1024 * 1024 + 64 * 1024;
inline constexpr qint64 maximumRequestFrameBytes = 64 * 1024;

enum class Status { ok, timedOut, closed, oversized, failed };

// An owned descriptor, closed on destruction.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor();
    Descriptor(Descriptor&& other) noexcept : m_fd(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept;
    int get() const { return m_fd; }
    int release() { const int fd = m_fd; m_fd = -1; return fd; }

private:
    int m_fd = -1;
};

// The control data that passes one descriptor with a message (SCM_RIGHTS).
// Plain memory work only, so a forked child may use it too.
struct PassedDescriptor {
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] {};

    // Attaches `fd` to `message`, which then points into this buffer.
    void attachTo(msghdr& message, int fd)
    {
        message.msg_control = control;
        message.msg_controllen = sizeof(control);
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &fd, sizeof(int));
    }
};

// Writes one frame of `head` followed by `tail`; never raises SIGPIPE. A
// `passed` descriptor (not -1) travels with the frame's first bytes.
Status writeFrame(int fd, const QByteArray& payload, Deadline deadline, int passed = -1);
Status writeFrame(int fd, const QByteArray& head, const QByteArray& tail, Deadline deadline);
// The most descriptors the kernel carries with one message (SCM_MAX_FD): a
// control buffer of this size is never truncated for want of room.
inline constexpr int maximumDescriptorsPerMessage = 253;

// Reads one frame into `payload`; a frame longer than `maximumBytes` is refused
// from its length alone, before anything of it is allocated. The first
// descriptor sent with the frame goes to `passed` when given; any other
// descriptor is closed.
Status readFrame(int fd, QByteArray& payload, Deadline deadline, qint64 maximumBytes = maximumFrameBytes,
                 Descriptor* passed = nullptr);
// The same without ever receiving a descriptor into this process: bytes that
// descriptors come with are read with MSG_PEEK (which installs none) and left
// to `carried`, which must take exactly that many bytes off the socket's queue
// elsewhere, descriptors and all; false ends the read as failed.
using CarriedBytes = std::function<bool(qint64 bytes)>;
Status readFrame(int fd, QByteArray& payload, Deadline deadline, qint64 maximumBytes, const CarriedBytes& carried);

// What receiveMessage hands the descriptors that arrive (close-on-exec) to,
// all of one message at once, which owns them from then on.
using ReceivedDescriptor = std::function<void(std::span<const int> fds)>;

// One recvmsg that does not wait, into `data`: every descriptor that arrives
// with it (passed ones, and a process descriptor a socket was told to attach)
// goes to `received`. `truncated` tells whether the kernel dropped any. The
// byte count, or -1 with errno set.
qint64 receiveMessage(int fd, char* data, qint64 size, const ReceivedDescriptor& received, bool* truncated);

// The credentials of the process at the other end of a connected socket.
struct Peer {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
};
std::optional<Peer> peer(int fd);

// Connects to the socket at `path` without blocking past the deadline; -1 with
// errno set on failure.
int connectTo(const QByteArray& path, Deadline deadline);

} // namespace sorvane::HelperTransport
