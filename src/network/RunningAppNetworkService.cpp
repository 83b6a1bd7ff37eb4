#include "network/RunningAppNetworkService.h"

#include "core/CommandRunner.h"
#include "core/SorvaneError.h"
#include "network/ProxyResetError.h"
#include "platform/ProcessTable.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>

namespace sorvane::RunningAppNetworkService {

namespace detail {

namespace {
std::optional<qint32> readInt32(QByteArrayView text)
{
    bool ok = false;
    const qint64 value = QByteArray(text.data(), text.size()).toLongLong(&ok, 10);
    if (!ok || value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(value);
}
} // namespace

std::optional<QString> remoteEndpoint(const QString& nameField)
{
    const qsizetype arrow = nameField.indexOf(QStringLiteral("->"));
    if (arrow < 0)
        return std::nullopt;
    QString remote = nameField.mid(arrow + 2);
    remote.remove(QStringLiteral(" (ESTABLISHED)"));
    remote = remote.trimmed();
    if (remote.isEmpty())
        return std::nullopt;
    return remote;
}

ConnectionTable parseConnectionFields(const QByteArray& output)
{
    ConnectionTable table;
    std::optional<qint32> current;
    for (const QByteArray& line : output.split('\n')) {
        if (line.isEmpty())
            continue;
        const QByteArrayView value = QByteArrayView(line).sliced(1);
        switch (line.at(0)) {
        case 'p': current = readInt32(value); break;
        case 'n':
            if (current) {
                if (const auto endpoint = remoteEndpoint(QString::fromUtf8(value)))
                    table[*current].append(*endpoint);
            }
            break;
        default: break; // descriptors, types and whatever else the listing adds
        }
    }
    return table;
}

QSet<qint32> descendants(qint32 root, const ParentMap& parents)
{
    QSet<qint32> tree {root};
    bool added = true;
    while (added) {
        added = false;
        for (auto it = parents.cbegin(); it != parents.cend(); ++it) {
            if (tree.contains(it.value()) && !tree.contains(it.key())) {
                tree.insert(it.key());
                added = true;
            }
        }
    }
    return tree;
}

bool isLoopbackEndpoint(const QString& endpoint)
{
    return endpoint.startsWith(QLatin1String("127.")) || endpoint.startsWith(QLatin1String("[::1]"))
        || endpoint.startsWith(QLatin1String("::1:"))
        || endpoint.startsWith(QLatin1String("[::ffff:127."), Qt::CaseInsensitive);
}

int routeRank(const RunningAppNetworkSnapshot::Route& route)
{
    using Case = RunningAppNetworkSnapshot::Route::Case;
    switch (route.kind) {
    case Case::mixed: return 0;
    case Case::external: return 1;
    case Case::localService: return 2;
    case Case::noVisibleConnection: return 3;
    }
    return 3;
}

RunningAppNetworkSnapshot snapshot(const RunningAppNetworkTarget& target, const ParentMap& parents,
                                   const ConnectionTable& connections)
{
    using Route = RunningAppNetworkSnapshot::Route;
    const QSet<qint32> tree = descendants(target.processID, parents);
    QSet<QString> local;
    QSet<QString> external;
    for (const qint32 pid : tree) {
        for (const QString& endpoint : connections.value(pid))
            (isLoopbackEndpoint(endpoint) ? local : external).insert(endpoint);
    }
    QStringList localList(local.cbegin(), local.cend());
    QStringList externalList(external.cbegin(), external.cend());
    std::sort(localList.begin(), localList.end());
    std::sort(externalList.begin(), externalList.end());
    Route route = Route::noVisibleConnection();
    if (!localList.isEmpty() && !externalList.isEmpty())
        route = Route::mixed(localList, externalList);
    else if (!localList.isEmpty())
        route = Route::localService(localList);
    else if (!externalList.isEmpty())
        route = Route::external(externalList);
    return {target.id, target.name, target.bundleIdentifier, target.bundlePath, qint64(tree.size()), route};
}

void sortSnapshots(QList<RunningAppNetworkSnapshot>& snapshots)
{
    QCollator collator {QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(snapshots.begin(), snapshots.end(),
                     [&](const RunningAppNetworkSnapshot& a, const RunningAppNetworkSnapshot& b) {
                         const int rankA = routeRank(a.route);
                         const int rankB = routeRank(b.route);
                         if (rankA != rankB)
                             return rankA < rankB;
                         return collator.compare(a.name, b.name) < 0;
                     });
}

RunningAppNetworkReport report(const QList<RunningAppNetworkTarget>& targets, const ParentMap& parents,
                               const ConnectionTable& connections)
{
    QList<RunningAppNetworkSnapshot> snapshots;
    for (const RunningAppNetworkTarget& target : targets)
        snapshots.append(snapshot(target, parents, connections));
    sortSnapshots(snapshots);
    return {snapshots, std::nullopt};
}

} // namespace detail

namespace {

// A listing that runs out of time is told as the listing's failure: the
// runner's own time-out text speaks of repair tools and whole minutes.
template <typename Run>
CommandOutput listing(const QString& failure, Run run)
{
    try {
        return run();
    } catch (const CommandRunner::CommandError&) {
        throw ProxyResetError::unavailable(failure);
    }
}

// Each process's parent from its status, which never waits: a process list
// tool reads every process's stat, which waits for as long as a process sits in
// an exec whose close waits on a silent file system.
detail::ParentMap processParentMap()
{
    namespace table = platform::ProcessTable;
    const QList<pid_t> pids = table::allProcessIdentifiers();
    if (pids.isEmpty())
        throw ProxyResetError::unavailable(QStringLiteral("Sorvane could not inspect running app processes."));
    detail::ParentMap parents;
    parents.reserve(pids.size());
    for (const pid_t pid : pids) {
        if (const auto status = table::status(pid))
            parents.insert(qint32(pid), qint32(status->parent));
    }
    return parents;
}

detail::ConnectionTable activeConnectionsByProcess()
{
    const QString failure = QStringLiteral("lsof did not return the current app connection list.");
    const CommandOutput output = listing(failure, [] {
        return CommandRunner::run(detail::connectionListTool,
                                  {QStringLiteral("-nP"), QStringLiteral("-w"), QStringLiteral("-iTCP"),
                                   QStringLiteral("-sTCP:ESTABLISHED"), QStringLiteral("-Fpn")},
                                  std::nullopt, std::nullopt, nullptr, 6);
    });
    // The listing also ends with 1 when no process has an established connection.
    if (output.status == 1 && output.stdout.trimmed().isEmpty())
        return {};
    if (output.status != 0)
        throw ProxyResetError::unavailable(failure);
    return detail::parseConnectionFields(output.stdout.toUtf8());
}

} // namespace

RunningAppNetworkReport inspect(const QList<RunningAppNetworkTarget>& targets)
{
    if (targets.isEmpty())
        return {{}, std::nullopt};
    try {
        const detail::ParentMap parents = processParentMap();
        const detail::ConnectionTable connections = activeConnectionsByProcess();
        return detail::report(targets, parents, connections);
    } catch (const SorvaneError& error) {
        return {{}, error.description()};
    } catch (const std::exception& error) {
        return {{}, QString::fromLocal8Bit(error.what())};
    }
}

} // namespace sorvane::RunningAppNetworkService
