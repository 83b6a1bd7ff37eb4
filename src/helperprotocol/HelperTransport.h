#pragma once

#include <QByteArray>
#include <chrono>
#include <optional>
#include <sys/types.h>

// Length-prefixed frames over a Unix-domain stream socket: a 4-byte big-endian
// length, then that many bytes of one CBOR envelope. Both sides cap the length,
// so a peer cannot make the other allocate without bound.
namespace sorvane::HelperTransport {

using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;

// The largest read the daemon serves (64 MiB) plus room for the envelope.
inline constexpr qint64 maximumFrameBytes = 64 * 1024 * 1024 + 64 * 1024;

enum class Status { ok, timedOut, closed, oversized, failed };

// Writes one frame; never raises SIGPIPE.
Status writeFrame(int fd, const QByteArray& payload, Deadline deadline);
// Reads one frame into `payload`.
Status readFrame(int fd, QByteArray& payload, Deadline deadline);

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
