#pragma once

#include <QSet>
#include <QString>
#include <optional>
#include <sys/types.h>

namespace sorvane::helperd::HelperDaemon {

// The listening socket systemd handed over (LISTEN_PID/LISTEN_FDS), or -1.
int activatedSocket();
// Creates the socket folder (root-owned, 0755) and binds the socket (0666) at
// `path`, replacing a stale socket; -1 on failure with the reason in `error`.
int bindSocket(const QString& path, QString* error);

struct Options {
    // Set only for a daemon root started by hand: the users it serves instead
    // of asking polkit.
    std::optional<QSet<uid_t>> servedUids;
};

// The users of a "--serve-uids 0,1000" value; nothing when it is malformed.
std::optional<QSet<uid_t>> parseUidList(const QString& text);

// Accepts connections forever: one thread per connection, each peer
// authorised before any message is read, and every user's connections counted
// against their own limit and the daemon's.
[[noreturn]] void serve(int listener, const Options& options);

} // namespace sorvane::helperd::HelperDaemon
