/*
 * Builds the inventory of installed applications from the application folders. scan first takes
 * the process snapshot, installers and launch items that all applications share, then collects the
 * distinct bundles in folder order. Each bundle is examined through the task pool and its record
 * stored under its own index, so the workers share only data they read. Afterwards the records are
 * gathered in folder order, an error is rethrown if there was one, and the list is sorted.
 */
#include "scanner/AppScanner.h"
#include "platform/FileNames.h"
#include "scanner/FileFacts.h"

#include "core/ProcessSnapshot.h"
#include "core/RunningAppMatch.h"
#include "platform/Locations.h"
#include "platform/SystemLocations.h"
#include "platform/TaskPool.h"

#include <QFileInfo>

#include <algorithm>
#include <exception>
#include <vector>

namespace sorvane::AppScanner {

namespace {

QStringList standardRoots()
{
    // The order matters: when several entries lead to the same bundle, scan keeps the first one it
    // meets.
    return {platform::SystemLocations::path(QStringLiteral("/Applications")),
            platform::Locations::inHome(QStringLiteral("Applications")),
            platform::SystemLocations::path(QStringLiteral("/System/Applications"))};
}

bool isProtectedPath(const QString& bundlePath)
{
    // The closing slash keeps a folder such as "/SystemTools" from counting as protected.
    return platform::SystemLocations::systemForm(bundlePath).startsWith(QStringLiteral("/System/"));
}

} // namespace

QList<RunningProcessEntry> runningProcessSnapshot()
{
    return ProcessSnapshot::running();
}

// Follows a link only when it ends at a directory with the suffix "app". A link to "/opt/Foo.app"
// gives that path, while a link to "/opt/foo-1.2" gives back the entry itself, as does a link with
// no canonical path.
QString resolvedAppURL(const QString& entryPath)
{
    const auto facts = detail::entryFacts(entryPath);
    if (!facts || !facts->isSymlink())
        return entryPath;
    const QString target = platform::FileNames::canonical(entryPath);
    if (target.isEmpty())
        return entryPath;
    const QString resolved = detail::standardized(target);
    const auto targetFacts = detail::entryFacts(resolved);
    if (QFileInfo(resolved).suffix() == QLatin1String("app") && targetFacts && targetFacts->isDirectory())
        return resolved;
    return entryPath;
}

UsageDates usageDates(const QString& bundlePath)
{
    const auto facts = detail::targetFacts(bundlePath);
    if (!facts)
        return {};
    UsageDates dates;
    // The access time of the bundle folder stands in for the last use, so it is only as current as
    // the file system keeps access times.
    dates.lastUsed = facts->accessed;
    // Linux keeps no "added to folder" date; the birth time, else the content change.
    dates.installed = facts->created ? facts->created : facts->modified;
    return dates;
}

qint64 memoryForApp(const QString& bundlePath, const std::optional<QString>& executablePath,
                    const QList<RunningProcessEntry>& running)
{
    return ProcessSnapshot::memoryForApp(bundlePath, executablePath, running);
}

QList<AppInfo> scan(bool includePermissionSensitive, bool includeStartupItems,
                    const std::optional<QString>& onlyAppPath,
                    const std::optional<QStringList>& applicationRoots, bool includeInstallers,
                    bool measureDiskSize)
{
    const QStringList roots = applicationRoots ? *applicationRoots : standardRoots();

    // One snapshot serves every application, so memory and running state come from the same
    // moment.
    const ProcessSnapshot::Snapshot snapshot = ProcessSnapshot::snapshot();
    const QList<RunningProcessEntry>& running = snapshot.entries;
    // Installers need both flags; without them the empty list leaves each application's installer
    // count and bytes at 0.
    const QList<InstallerCandidate> installers = includePermissionSensitive && includeInstallers
        ? installerCandidates()
        : QList<InstallerCandidate>();
    // Either flag is enough here, so startup items can be requested without the
    // permission-sensitive folders.
    const QList<LaunchAgentInfo> launchAgents = includePermissionSensitive || includeStartupItems
        ? launchAgentCandidates()
        : QList<LaunchAgentInfo>();

    // The bundles in folder order, each once.
    struct Found {
        QString entry;
        QString bundlePath;
    };
    std::vector<Found> found;
    QSet<QString> seen;
    for (const QString& root : roots) {
        const auto names = detail::listDirectory(root);
        // A root that cannot be listed is passed over, and the remaining roots are still scanned.
        if (!names)
            continue;
        for (const QString& name : *names) {
            if (QFileInfo(name).suffix() != QLatin1String("app"))
                continue;
            const QString entry = detail::standardized(root + QLatin1Char('/') + name);
            const QString bundlePath = resolvedAppURL(entry);
            // The comparison uses the resolved bundle path. A caller that passes the path of a
            // link to a bundle elsewhere gets an empty list.
            if (onlyAppPath && *onlyAppPath != bundlePath)
                continue;
            // A bundle and a link to it in another root resolve to the same path and give one
            // record. This also keeps AppInfo::id, which is that path, unique in the list.
            if (seen.contains(bundlePath))
                continue;
            seen.insert(bundlePath);
            found.push_back({entry, bundlePath});
        }
    }

    // Each application is read and measured on its own; several at a time, on
    // this thread and helpers of the scan's own, never on the pool this scan may run on.
    std::vector<AppInfo> examined(found.size());
    // Both vectors have their full size before the work starts and do not grow during it, so each
    // worker can write to its own index without a lock.
    std::vector<std::exception_ptr> errors(found.size());
    platform::TaskPool::forEachIndex(found.size(), [&](size_t index) {
        try {
            const QString& entry = found[index].entry;
            const QString& bundlePath = found[index].bundlePath;
            const std::optional<detail::Bundle> bundle = detail::openBundle(bundlePath);
            const QString bundleID = detail::bundleIdentifier(bundle);
            const QString appName = detail::displayName(bundlePath, bundle);
            // The dash stays when the key is missing or its value is not a string.
            QString version = QStringLiteral("-");
            if (bundle && bundle->info) {
                const QVariant value = bundle->info->value(QStringLiteral("CFBundleShortVersionString"));
                if (value.typeId() == QMetaType::QString)
                    version = value.toString();
            }
            const std::optional<QString> executable = detail::executablePath(bundle);
            const qint64 memory = memoryForApp(bundlePath, executable, running);
            // A process's executable path has every link resolved (a linked
            // ~/Applications among them): the bundle's is resolved to match.
            const QString runningBundle = RunningAppMatch::resolvedPath(bundlePath);
            const bool isRunning = std::any_of(running.begin(), running.end(), [&](const RunningProcessEntry& p) {
                return RunningAppMatch::contains(p.path, runningBundle);
            });
            const bool isProtected = isProtectedPath(bundlePath);
            const UsageDates dates = usageDates(bundlePath);
            // An unmeasured bundle gets 0 bytes marked as incomplete, so that the zero can be told
            // from a measured size.
            const DiskMeasurement measurement = measureDiskSize ? directoryMeasurement(bundlePath) : DiskMeasurement {0, false};
            const RelatedUsage related = includePermissionSensitive
                ? relatedUsage(bundleID, appName)
                : emptyRelatedUsage();

            QList<InstallerCandidate> matchedInstallers;
            qint64 installerBytes = 0;
            // A match does not use up the installer: one file may be listed, and its bytes
            // counted, under several applications.
            for (const InstallerCandidate& candidate : installers) {
                if (installerMatches(candidate, appName, bundleID)) {
                    matchedInstallers.append(candidate);
                    installerBytes += candidate.sizeBytes;
                }
            }
            QList<LaunchAgentInfo> matchedAgents;
            for (const LaunchAgentInfo& agent : launchAgents) {
                if (launchItemMatches(agent, bundlePath, executable, bundleID, appName))
                    matchedAgents.append(agent);
            }
            // The entry is already standardised, so a difference from the bundle path means that
            // the bundle was reached through a link. cleanupCandidates then receives the link as
            // well as the bundle.
            const std::optional<QString> appLink = bundlePath != entry ? std::optional<QString>(entry) : std::nullopt;

            AppInfo info;
            info.id = bundlePath;
            info.name = appName;
            info.bundleIdentifier = bundleID;
            info.version = version;
            info.path = bundlePath;
            info.sizeBytes = measurement.bytes;
            info.relatedBytes = related.total();
            info.cacheBytes = related.cache;
            info.supportBytes = related.support;
            info.preferenceBytes = related.preferences;
            info.savedStateBytes = related.savedState;
            info.logBytes = related.logs;
            info.installerBytes = installerBytes;
            info.installerCount = matchedInstallers.size();
            info.memoryBytes = memory;
            info.lastUsedDate = dates.lastUsed;
            info.installedDate = dates.installed;
            info.isRunning = isRunning;
            // Not finding a process proves little when some could not be read. With one unread
            // process and no match, isRunning is false and runningUnknown is true; a match found
            // makes runningUnknown false whatever was unread.
            info.runningUnknown = !isRunning && (snapshot.unread > 0 || RunningAppMatch::mayRunAmong(snapshot.unreadNames, bundlePath));
            info.isProtected = isProtected;
            info.launchAgents = matchedAgents;
            info.cleanupCandidates = cleanupCandidates(bundlePath, appLink, appName, bundleID, measurement.bytes,
                                                       related, matchedInstallers, matchedAgents, isProtected);
            info.icon = detail::applicationIcon(bundle);
            info.diskSizeComplete = measureDiskSize && measurement.complete;
            examined[index] = std::move(info);
        } catch (...) {
            // The exception is kept in the application's slot, so it does not leave the worker and
            // the other applications are still examined.
            errors[index] = std::current_exception();
        }
    });
    QList<AppInfo> apps;
    apps.reserve(qsizetype(examined.size()));
    for (size_t i = 0; i < examined.size(); ++i) {
        // The first error in folder order is the one thrown, whichever worker failed first, and no
        // partial list is returned.
        if (errors[i])
            std::rethrow_exception(errors[i]);
        apps.append(std::move(examined[i]));
    }

    // An unprotected "Zed" comes before a protected "Calc", because names are compared only within
    // the same protection state. The stable sort leaves applications with equal names in folder
    // order.
    std::stable_sort(apps.begin(), apps.end(), [](const AppInfo& a, const AppInfo& b) {
        if (a.isProtected != b.isProtected)
            return !a.isProtected;
        return detail::compareNames(a.name, b.name) < 0;
    });
    return apps;
}

} // namespace sorvane::AppScanner
