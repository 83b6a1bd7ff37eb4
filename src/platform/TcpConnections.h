#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

#include <cstdint>

namespace sorvane::platform {

// The established TCP connections of this process's network namespace, from
// /proc/net/tcp and /proc/net/tcp6 (which never wait on another process), by
// the inode of their socket; a process's descriptors name those inodes (see
// ProcessTable::sockets).
namespace TcpConnections {

// Socket inode to the remote endpoint, "a.b.c.d:port" or "[v6 address]:port"
// (an IPv4-mapped address as "[::ffff:a.b.c.d]:port"). Absent when a table
// cannot be read; a kernel without IPv6 has no tcp6 table, which is no failure.
std::optional<QHash<std::uint64_t, QString>> established();

namespace detail {
// Tests: the tables read in place of the kernel's, IPv4's then IPv6's (empty:
// the kernel's again).
void setTablesForTesting(const QStringList& tables);
// Adds the established connections of one table's text to `into`; lines that
// do not read as a connection are skipped.
void addEstablished(const QByteArray& table, QHash<std::uint64_t, QString>& into);
} // namespace detail

} // namespace TcpConnections
} // namespace sorvane::platform
