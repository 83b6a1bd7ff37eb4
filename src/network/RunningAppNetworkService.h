#pragma once

#include "network/RunningAppNetworkReport.h"
#include "network/RunningAppNetworkTarget.h"
#include "platform/SystemTools.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace sorvane {

// Which remote endpoints each running application's process tree is connected to
// right now: the process list with parents ("/bin/ps") and every established TCP
// connection with its owning process ("lsof" field output, never columns split at
// spaces, since a process name may hold any character). Keeps nothing.
namespace RunningAppNetworkService {

// Blocks while the two listings run (up to 5 and 6 seconds): never on the GUI thread.
RunningAppNetworkReport inspect(const QList<RunningAppNetworkTarget>& targets);

namespace detail {
inline const QString connectionListTool = platform::SystemTools::lsof;

// Process identifier to its parent's.
using ParentMap = QHash<qint32, qint32>;
using ConnectionTable = QHash<qint32, QStringList>;

// lsof -F output: "p<pid>" starts a process, "n<local>-><remote>" names a
// connection of it. Endpoints keep the listing's order and duplicates.
ConnectionTable parseConnectionFields(const QByteArray& output);
// The remote side of an lsof name field; none without "->" or with nothing after it.
std::optional<QString> remoteEndpoint(const QString& nameField);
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
