/*
 * Decides which applications the performance check may offer to quit, how their rows are ordered,
 * how CPU use is figured and when polling runs. The functions keep no changing state between calls
 * and work from the rows and paths passed in. A quick quit takes two steps: quickQuitCandidates
 * filters one reading, and revalidatedQuickQuitPlan later filters both the displayed and a fresh
 * reading and keeps the rows that still match.
 */
#include "core/ResourcePolicy.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <unistd.h>

namespace sorvane::ResourcePolicy {

// Entries must be lower case, because protection lower-cases the bundle id before looking it up.
const QStringList& systemBundleIDs()
{
    static const QStringList ids = {
        QStringLiteral("com.apple.finder"),          QStringLiteral("com.apple.dock"),
        QStringLiteral("com.apple.loginwindow"),     QStringLiteral("com.apple.systemuiserver"),
        QStringLiteral("com.apple.controlcenter"),   QStringLiteral("com.apple.windowmanager"),
        QStringLiteral("com.apple.spotlight"),
    };
    return ids;
}

// Lower case as well, for a substring search in the lower-cased path and bundle id.
const QStringList& sessionKeywords()
{
    static const QStringList keywords = {
        QStringLiteral("baidunetdisk"), QStringLiteral("dropbox"),     QStringLiteral("onedrive"),
        QStringLiteral("google drive"), QStringLiteral("googledrive"), QStringLiteral("todesk"),
        QStringLiteral("anydesk"),      QStringLiteral("teamviewer"),  QStringLiteral("rustdesk"),
        QStringLiteral("screensharing"), QStringLiteral("tailscale"),  QStringLiteral("wireguard"),
        QStringLiteral("karing"),       QStringLiteral("cucucloud"),   QStringLiteral("clash"),
        QStringLiteral("surge"),        QStringLiteral("shadowsocks"), QStringLiteral("sing-box"),
        QStringLiteral("v2ray"),        QStringLiteral("zerotier"),    QStringLiteral("openvpn"),
        QStringLiteral("tunnelblick"),  QStringLiteral("nordvpn"),     QStringLiteral("expressvpn"),
        QStringLiteral("protonvpn"),    QStringLiteral("mullvad"),
    };
    return keywords;
}

std::optional<QString> appRoot(const QString& path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    // The first match gives the outermost bundle: /Applications/A.app/Contents/B.app/b yields
    // /Applications/A.app, so a nested helper counts towards its host. A path that ends in .app
    // without a slash has no match.
    const qsizetype index = path.indexOf(QLatin1String(".app/"), 0, Qt::CaseSensitive);
    if (index < 0)
        return std::nullopt;
    return path.left(index) + QStringLiteral(".app");
}

std::optional<QString> protection(const QString& path, const QString& bundleID, const QString& selfPath)
{
    if (path == selfPath)
        return QStringLiteral("self");
    if (path.startsWith(QLatin1String("/System/Library/")) || path.startsWith(QLatin1String("/Library/Apple/"))
        || systemBundleIDs().contains(bundleID.toLower()))
        return QStringLiteral("system");
    if (path.contains(QLatin1String("/Input Methods/")) || path.contains(QLatin1String("/InputMethods/")))
        return QStringLiteral("input");
    const QString joined = (path + QLatin1Char(' ') + bundleID).toLower();
    for (const QString& keyword : sessionKeywords()) {
        if (joined.contains(keyword))
            return QStringLiteral("session");
    }
    return std::nullopt;
}

QList<ResourceAppRow> quickQuitCandidates(const QList<ResourceAppRow>& rows, const QString& selfPath)
{
    return quickQuitCandidates(rows, selfPath, static_cast<std::int32_t>(::getpid()));
}

QList<ResourceAppRow> quickQuitCandidates(const QList<ResourceAppRow>& rows, const QString& selfPath,
                                          std::int32_t ownPid)
{
    QList<ResourceAppRow> kept;
    for (const ResourceAppRow& row : rows) {
        if (!row.canQuit() || row.frontmost)
            continue;
        if (std::any_of(row.targets.cbegin(), row.targets.cend(), [](const auto& t) { return t.frontmost; }))
            continue;
        // An absent reading counts as 0, so with a minimum above zero the rows without a figure
        // drop out here. The sort below relies on that, as it dereferences the memory unchecked.
        if (row.memory.value_or(0) < quickQuitMinimumBytes)
            continue;
        // Wider than the path test in protection, which covers /System/Library/ but not, say,
        // /System/Applications/.
        if (row.id.startsWith(QLatin1String("/System/")) || row.id.startsWith(QLatin1String("/Library/Apple/")))
            continue;
        if (protection(row.id, row.bundleID, selfPath))
            continue;
        // canQuit has already ruled out an empty target list, for which all_of would be true. One
        // instance that fails drops the whole row.
        const bool instancesSound = std::all_of(row.targets.cbegin(), row.targets.cend(), [&](const auto& t) {
            return t.path == row.id && t.pid > 0 && t.started > 0 && t.pid != ownPid;
        });
        if (!instancesSound)
            continue;
        kept.append(row);
    }
    std::sort(kept.begin(), kept.end(), [](const ResourceAppRow& a, const ResourceAppRow& b) {
        if (*a.memory != *b.memory)
            return *a.memory > *b.memory;
        return a.id < b.id;
    });
    return kept;
}

namespace {
// A set ignores the order of the instances. The start time tells a reused pid apart: 410 started
// at 1000 and 410 started at 2000 differ.
QSet<QString> identities(const ResourceAppRow& row)
{
    QSet<QString> result;
    for (const ResourceAppTarget& t : row.targets)
        result.insert(QString::number(t.pid) + QLatin1Char(':') + QString::number(t.started) + QLatin1Char(':') + t.path);
    return result;
}
} // namespace

QList<ResourceAppRow> revalidatedQuickQuitPlan(const QList<ResourceAppRow>& displayed,
                                               const QList<ResourceAppRow>& fresh, const QString& selfPath)
{
    QHash<QString, ResourceAppRow> freshCandidates;
    for (const ResourceAppRow& row : quickQuitCandidates(fresh, selfPath))
        freshCandidates.insert(row.id, row);
    QList<ResourceAppRow> plan;
    for (const ResourceAppRow& row : quickQuitCandidates(displayed, selfPath)) {
        const auto found = freshCandidates.constFind(row.id);
        // The instances must match exactly, so one that quit, restarted or was added since drops
        // the row. The fresh row is kept, in the displayed order.
        if (found != freshCandidates.cend() && identities(row) == identities(*found))
            plan.append(*found);
    }
    return plan;
}

std::optional<double> cpuPercent(const std::optional<ResourceProcess>& old, const ResourceProcess& current,
                                 double interval)
{
    if (!old || old->identity() != current.identity())
        return std::nullopt;
    // Written as a negation so that NaN is refused along with zero and negative intervals.
    if (!(interval > 0))
        return std::nullopt;
    if (!old->cpuTime || !current.cpuTime || *current.cpuTime < *old->cpuTime)
        return std::nullopt;
    // CPU time is in nanoseconds and the interval in seconds: 500,000,000 over 2 seconds gives 25
    // percent. Several busy cores can exceed 100.
    return static_cast<double>(*current.cpuTime - *old->cpuTime) / (interval * 1'000'000'000.0) * 100.0;
}

QList<ResourceAppRow> orderedRows(QList<ResourceAppRow> rows, const QStringList& previousIDs, bool byCPU,
                                  bool reorder)
{
    QHash<QString, qsizetype> positions;
    for (qsizetype i = 0; i < previousIDs.size(); ++i)
        positions.insert(previousIDs.at(i), i);
    std::sort(rows.begin(), rows.end(), [&](const ResourceAppRow& a, const ResourceAppRow& b) {
        // With reorder off, known rows keep their old places and new ones follow, sorted by the
        // figures below. If the previous order was B, A, then rows A, B, C come out as B, A, C.
        if (!reorder) {
            const auto pa = positions.constFind(a.id);
            const auto pb = positions.constFind(b.id);
            const bool hasA = pa != positions.cend();
            const bool hasB = pb != positions.cend();
            if (hasA && hasB)
                return *pa < *pb;
            if (hasA != hasB)
                return hasA;
        }
        if (byCPU) {
            // -1 ranks a row without a figure below one at 0 percent.
            const double ca = a.cpu.value_or(-1.0);
            const double cb = b.cpu.value_or(-1.0);
            if (ca != cb)
                return ca > cb;
        }
        const std::uint64_t ma = a.memory.value_or(0);
        const std::uint64_t mb = b.memory.value_or(0);
        if (ma != mb)
            return ma > mb;
        // Ids settle ties, as std::sort keeps no order among equals.
        return a.id < b.id;
    });
    return rows;
}

bool shouldPoll(bool appActive, bool windowVisible, std::optional<SidebarItem> sidebar)
{
    if (!appActive || !windowVisible)
        return false;
    // No selection counts as home, which does not poll.
    switch (sidebar.value_or(SidebarItem::home)) {
    case SidebarItem::overview:
    case SidebarItem::apps:
    case SidebarItem::stubborn:
        return true;
    default:
        return false;
    }
}

} // namespace sorvane::ResourcePolicy
