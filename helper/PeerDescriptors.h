#pragma once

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
// ends that wait. So the holder receives everything it is given, Unix sockets'
// queues included, and tells which FUSE connections it holds files of; a killed
// holder that has not ended soon after has those connections aborted, as has a
// daemon thread whose close of a peer's FUSE file does not return. At most two
// killed holders wait to end at any time: until one has, the current holder is
// not replaced. Stopping the daemon aborts every connection it knows of.
namespace sorvane::helperd::PeerDescriptors {

// Starts the process that makes the holders. Runs before any descriptor of a
// peer is received: its fork must copy none. retire() does so on first use.
void startCloser();

// Makes a socket's last close abortive (SO_LINGER {on, 0}); anything else is
// left as it is. Never blocks.
void disarm(int fd);

// Hands a reference of `fd` to the holder and closes the caller's copy; a Unix
// socket is shut down first, so its peer can queue nothing more. `fd` is no
// longer the caller's. Closing a FUSE file may wait on the calling thread until
// its connection is aborted; every descriptor of `fds` reaches the holder
// before the first of them is closed.
void retire(int fd);
void retire(const std::vector<int>& fds);

// Whether `fd` is a regular file or a block device, asked without making a
// remote file system answer.
bool isFileOrBlockDevice(int fd);

// The FUSE connection (its number under /sys/fs/fuse/connections) of the file
// system `fd` is on, or 0; asked without making its server answer.
unsigned fuseConnection(int fd);

// While it lives, a wait on the peer's descriptor `fd`; at shutdown its FUSE
// connection is aborted, and for a close (`abortWhenLate`) also once the wait
// has lasted too long.
class WatchedWait {
public:
    WatchedWait(int fd, bool abortWhenLate);
    ~WatchedWait();
    WatchedWait(const WatchedWait&) = delete;
    WatchedWait& operator=(const WatchedWait&) = delete;

private:
    unsigned m_connection = 0;
    unsigned long m_token = 0;
};

// Ends what the daemon holds of its peers: aborts the FUSE connections of every
// file held or waited on, and kills the holders and the spawner.
void shutDown();

// One descriptor a peer chose, retired when it goes.
class PeerDescriptor {
public:
    PeerDescriptor() = default;
    explicit PeerDescriptor(int fd) : m_fd(fd) {}
    PeerDescriptor(PeerDescriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    PeerDescriptor& operator=(PeerDescriptor&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    PeerDescriptor(const PeerDescriptor&) = delete;
    PeerDescriptor& operator=(const PeerDescriptor&) = delete;
    ~PeerDescriptor() { reset(); }
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }
    void reset()
    {
        if (m_fd >= 0)
            retire(std::exchange(m_fd, -1));
    }

private:
    int m_fd = -1;
};

namespace detail {

// The current holder's process id, 0 while there is none (tests).
int holder();

// Writes "1" to the abort file of FUSE connection `connection`.
bool abortFuseConnection(unsigned connection);

} // namespace detail

} // namespace sorvane::helperd::PeerDescriptors
