#pragma once

#include "ClientCheck.h"

#include <QByteArray>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <sys/types.h>
#include <utility>

namespace sorvane::helperd {

// The process at the other end of one connection, and all the daemon reads of
// it. It is pinned on the accepting thread from the socket alone (SO_PEERCRED
// and a pidfd), which nothing the peer does can make wait. Some of /proc waits
// while the process is in an exec (its stat, its exe and fd/<n> links): those
// are read on the connection's own thread, where a wait costs that connection
// only, and count only when they came before the connection's deadline. Every
// read goes through the process's own /proc directory, opened while the pidfd
// showed it alive: once the process is gone it fails rather than reading
// another that was given the same number. Once identified, that directory is
// all the daemon holds of it.
class Peer {
public:
    using Clock = std::chrono::steady_clock;

    Peer() = default;
    ~Peer();
    Peer(Peer&& other) noexcept;
    Peer& operator=(Peer&& other) noexcept;
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // The connected socket's peer, from the socket only: its credentials and a
    // pidfd (from the socket where the kernel gives one, else opened by its
    // number). Nothing when either cannot be had.
    static std::optional<Peer> pin(int socketFd);

    pid_t pid() const { return m_identity.pid; }
    uid_t uid() const { return m_identity.uid; }
    // A new pidfd of the identified peer (the caller's to close), or -1 when
    // it is gone.
    int openPidfd() const;

    // On the connection's thread: confirms that the pidfd names the peer, that
    // it still runs as the peer's user and, with `startTime` (polkit names a
    // process by it), reads when it started. False when any of it fails or the
    // answers came after `deadline`.
    bool identify(bool startTime, Clock::time_point deadline);
    // What identify() found; the start time is 0 when it was not asked for.
    const ClientCheck::PeerIdentity& identity() const { return m_identity; }
    bool alive() const;

    // Whether the process runs one of the executables `allowed` (compared by
    // file identity; each must be root-controlled). Its exe link waits while
    // the process is in an exec: no later than `deadline` counts.
    bool runsOneOf(const QStringList& allowed, Clock::time_point deadline) const;

    // What the peer's descriptor `number` is (type, device, mount id; with
    // `uniqueMount` the mount's id that is never given to another, where the
    // kernel has one), through its fd/<number> link without asking any file
    // system's server. Waits while the process is in an exec. Nothing when it
    // has no such descriptor.
    std::optional<struct statx> descriptor(int number, bool uniqueMount = false) const;

    // The id of the peer's mount namespace (Linux 6.11 and later), or nothing.
    std::optional<quint64> mountNamespace() const;

    // Each line of the peer's mount table (which never waits on the process)
    // until `line` says to stop; lines longer than a mount's line can be are
    // left out, and at most `limit` bytes are read in all. Whether the table
    // could be read.
    bool eachMount(const std::function<bool(QByteArrayView line)>& line, qint64 limit = 64LL * 1024 * 1024) const;

private:
    Peer(ClientCheck::PeerIdentity identity, int pidfd, bool fromSocket, quint64 acceptedTicks);
    ClientCheck::PeerIdentity m_identity;
    int m_pidfd = -1;
    int m_procDirectory = -1;
    // Whether the pidfd came from the socket (names exactly the connecting
    // process) or was opened by number (then checked by its start time). Closed
    // once the peer is identified.
    bool m_fromSocket = false;
    // Clock ticks since boot when the connection was accepted.
    quint64 m_acceptedTicks = 0;
};

} // namespace sorvane::helperd
