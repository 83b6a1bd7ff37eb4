#pragma once

#include "network/RunningAppNetworkReport.h"
#include "network/RunningAppNetworkTarget.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace sorvane {

// Which remote endpoints each running application's process tree is connected to
// right now: every process's parent from its status, and the established TCP
// connections of the kernel's tables owned through the descriptors of the
// trees' processes (read through ProcessTable's bounded reads, so a process
// stuck in an exec holds nothing). Keeps nothing.
namespace RunningAppNetworkService {

// Reads the process table: never on the GUI thread.
RunningAppNetworkReport inspect(const QList<RunningAppNetworkTarget>& targets);

namespace detail {
// Process identifier to its parent's.
using ParentMap = QHash<qint32, qint32>;
// Process identifier to the remote endpoints of its established connections.
using ConnectionTable = QHash<qint32, QStringList>;

// The root and every process descended from it.
QSet<qint32> descendants(qint32 root, const ParentMap& parents);
// "127.x", "[::1]", "::1:" and the IPv4-mapped "[::ffff:127.x]".
bool isLoopbackEndpoint(const QString& endpoint);
int routeRank(const RunningAppNetworkSnapshot::Route& route);
RunningAppNetworkSnapshot snapshot(const RunningAppNetworkTarget& target, const ParentMap& parents,
                                   const ConnectionTable& connections);
// Mixed first, then external, local service, no visible connection; then by name
// (case-insensitive, in the user's locale).
void sortSnapshots(QList<RunningAppNetworkSnapshot>& snapshots);
// The sorted snapshots of the targets from the two listings.
RunningAppNetworkReport report(const QList<RunningAppNetworkTarget>& targets, const ParentMap& parents,
                               const ConnectionTable& connections);
} // namespace detail

} // namespace RunningAppNetworkService
} // namespace sorvane
