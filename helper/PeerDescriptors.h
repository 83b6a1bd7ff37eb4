#pragma once

#include "FuseConnections.h"

#include <sys/types.h>
#include <utility>
#include <vector>

// Descriptors that reach the daemon from a peer: the connections it accepts
// and whatever is passed over them. A peer chooses what their last close does
// (a TCP socket lingering on a send queue nobody reads, a Unix socket holding
// such sockets in its queue, a file whose FUSE server never answers), so the
// daemon never runs one: a reference to every descriptor it lets go is handed
// to a holder process, which does nothing and is killed and replaced every few
// hundred milliseconds. An exiting process never lingers on a socket.
//
// A file of a FUSE file system is another matter: its flush (every close) and
// its release (the last reference) wait for the file system's dirty pages and
// for the server's answer, beyond any signal, and only aborting the connection
// ends that wait. So no peer's descriptor ever enters the daemon's own table
// (a request's are taken off the connection by the holder, takeCarried), the
// holder receives everything it is given, to any depth within a budget (Unix
// sockets' queues, and the connections waiting on a passed listening socket),
// and tells which FUSE connections it holds files of. A replaced holder is told
// to end (SIGUSR1) and closes what it holds one FUSE connection at a time,
// saying first which: a close of one that lasts past the deadline shows that
// the connection does not answer root, and FuseConnections aborts it whoever
// owns it. What names no connection (a stacking file system's file, a
// socket's queue) it closes last, and there, as for a daemon thread whose close
// of a socket does not return, the connections its senders owned when it
// began, with a request waiting, are aborted. A holder that does not begin to
// end in time is killed, and only what its senders own is aborted for it. A
// holder given more than its budget let it look into is not ended but kept
// alive (two at most; then the current holder keeps what comes). At most two
// holders end at any time: until one has, the current holder is not replaced.
// Stopping the daemon tells every holder to end and follows them, aborting
// sooner, and kills the spawner last.
//
// Where the kernel lets the daemon's sockets refuse descriptors, none of this
// is reached by a peer's choice: the one file a request needs is taken from
// the peer's table through a holder (takeFrom), which keeps it unless it is
// what the daemon checked.
namespace sorvane::helperd::PeerDescriptors {

// Starts the process that makes the holders. Runs before any descriptor of a
// peer is received: its fork must copy none. retire() does so on first use.
void startCloser();

// Makes a socket's last close abortive (SO_LINGER {on, 0}); anything else is
// left as it is. Never blocks.
void disarm(int fd);

// The peer a descriptor came from: its account (SO_PEERCRED). A release
// through a stacking file system (an overlay in the peer's own namespace) can
// wait on any FUSE connection the account owns, though its device number names
// none: where a process of the daemon cannot say which connection it waits
// on, only connections its senders own (as themselves or as ids delegated to
// them) are aborted, and only once it is stuck with a request waiting on them.
struct Sender {
    // -1 while unknown: no connection is anyone's of that number.
    uid_t uid = uid_t(-1);
};

// Hands a reference of `fd` to the holder and closes the caller's copy; a Unix
// socket is shut down first, so its peer can queue nothing more. `fd` is no
// longer the caller's. Closing a FUSE file may wait on the calling thread until
// its connection is aborted; every descriptor of `fds` reaches the holder
// before the first of them is closed.
void retire(int fd, const Sender& sender = {});
void retire(const std::vector<int>& fds, const Sender& sender = {});

// Asks the current holder to take descriptor `number` of the process `pidfd`
// (pidfd_getfd) and hand the copy over only when it is a regular file (not with
// `blockOnly`) or a block device, on the mount `mountId`; the holder keeps any
// other file, so the caller never has one. A take the holder has not begun when
// that holder is replaced goes to the next one; one it has begun and not
// finished within the holder's time (the peer is in an exec) is given up.
struct Taken {
    // The copy, or -1.
    int fd = -1;
    // Whether a holder took what it found there (and kept it unless it is the
    // copy): false when no holder could in time.
    bool answered = false;
};
Taken takeFrom(int pidfd, int number, unsigned long long mountId, bool blockOnly, uid_t owner);

// Where a peer can still send descriptors: takes off the connection's queue,
// through the current holder, the next `bytes` bytes, which descriptors come
// with (the caller has read them with MSG_PEEK, which installs none), so that
// those descriptors reach the holder's table and never this process's.
// Whether the holder took exactly those bytes; otherwise the connection's
// stream can no longer be trusted.
bool takeCarried(int connection, size_t bytes, uid_t sender);

// Async-signal-safe: whether the block device major:minor is one whose I/O is
// served by a file or a network peer (a loop or network block device, or a
// partition of one), as opposed to a disk.
bool isServedBlockDevice(unsigned major, unsigned minor);

// While it lives, a close of the peer's descriptor `fd` on this thread: once
// it has lasted too long, or at shutdown, the FUSE connections it may wait on
// (its own, or the sender's through a stacking file system or a socket's queue
// it releases) that the sender owned as it began, and that have a request
// waiting, are aborted. A socket whose queue is empty and a FUSE file of its
// own connection cost a look at the descriptor only.
class WatchedWait {
public:
    WatchedWait(int fd, const Sender& sender);

private:
    FuseConnections::Wait m_wait;
};

// Ends what the daemon holds of its peers: aborts the FUSE connections of every
// file held or waited on, and kills the holders and the spawner.
void shutDown();

// One descriptor a peer chose, retired when it goes.
class PeerDescriptor {
public:
    PeerDescriptor() = default;
    explicit PeerDescriptor(int fd) : m_fd(fd) {}
    PeerDescriptor(PeerDescriptor&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1)), m_sender(std::move(other.m_sender)) {}
    PeerDescriptor& operator=(PeerDescriptor&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
            m_sender = std::move(other.m_sender);
        }
        return *this;
    }
    PeerDescriptor(const PeerDescriptor&) = delete;
    PeerDescriptor& operator=(const PeerDescriptor&) = delete;
    ~PeerDescriptor() { reset(); }
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }
    // Whose descriptors its queue may hold.
    void setSender(Sender sender) { m_sender = std::move(sender); }
    void reset()
    {
        if (m_fd >= 0)
            retire(std::exchange(m_fd, -1), m_sender);
    }

private:
    int m_fd = -1;
    Sender m_sender;
};

namespace detail {

// The current holder's process id, 0 while there is none (tests).
int holder();

} // namespace detail

} // namespace sorvane::helperd::PeerDescriptors
