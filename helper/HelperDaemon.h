#pragma once

#include <QString>

namespace sorvane::helperd::HelperDaemon {

// The listening socket systemd handed over (LISTEN_PID/LISTEN_FDS), or -1.
int activatedSocket();
// Creates the socket folder (root-owned, 0755) and binds the socket (0666) at
// `path`, replacing a stale socket; -1 on failure with the reason in `error`.
int bindSocket(const QString& path, QString* error);

// Accepts connections forever: one thread per connection, each checked against
// the allowed clients before any message is read.
[[noreturn]] void serve(int listener);

} // namespace sorvane::helperd::HelperDaemon
