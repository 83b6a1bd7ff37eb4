#pragma once

#include "core/AppInfo.h"
#include "core/CleanupCandidate.h"
#include "core/LaunchAgentInfo.h"
#include "core/LeftoverGroup.h"
#include "core/PostUninstallCheck.h"
#include "core/RunningProcessEntry.h"
#include "core/SafeCleanupItem.h"
#include "core/StartupInspectionProgress.h"

#include <QDateTime>
#include <QIcon>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <chrono>
#include <functional>
#include <optional>

// The scanner of the whole system: synchronous functions without state that read
// the file system, property lists and the process list, and write nothing.
namespace sorvane::AppScanner {

// The bundle identifier recorded for a bundle that declares none (or a blank one).
inline const QString unknownBundleID = QStringLiteral("Unknown Bundle ID");

// ---- Disk measurement -------------------------------------------------------
// Allocated bytes on disk. Hidden files and package contents count, links are not
// followed, a file with several hard links counts once.
struct DiskMeasurement {
    qint64 bytes = 0;
    bool complete = false;
    bool operator==(const DiskMeasurement&) const = default;
};

// A file or a whole tree, with whether everything in it could be read.
DiskMeasurement directoryMeasurement(const QString& path);
qint64 directorySize(const QString& path);
// 0 when nothing exists at the path (a dangling link is nothing), else directorySize.
qint64 sizeIfExists(const QString& path);
// The entry's own allocated size, never descending; 0 when unreadable.
qint64 fileSize(const QString& path);
// 0 when nothing exists at the path, else fileSize.
qint64 shallowSizeIfExists(const QString& path);

// ---- Names and tokens -------------------------------------------------------
// Lower case, letters and numbers only: "Photo Lab 2" -> "photolab2".
QString normalizedToken(const QString& text);

// ---- Inventory --------------------------------------------------------------
struct UsageDates {
    std::optional<QDateTime> lastUsed;
    std::optional<QDateTime> installed;
};

// The installed applications, one record each, unprotected ones first, by name.
QList<AppInfo> scan(bool includePermissionSensitive = false, bool includeStartupItems = false,
                    const std::optional<QString>& onlyAppPath = std::nullopt,
                    const std::optional<QStringList>& applicationRoots = std::nullopt,
                    bool includeInstallers = true, bool measureDiskSize = true);

// The current user's processes as (pid, executable path, resident bytes).
QList<RunningProcessEntry> runningProcessSnapshot();

// A link to an application bundle stands for that bundle; anything else is kept.
QString resolvedAppURL(const QString& entryPath);
UsageDates usageDates(const QString& bundlePath);
qint64 memoryForApp(const QString& bundlePath, const std::optional<QString>& executablePath,
                    const QList<RunningProcessEntry>& running);

// ---- Related Library files and the removal plan -----------------------------
struct RelatedUsage {
    qint64 cache = 0;
    qint64 support = 0;
    qint64 supportReview = 0;
    qint64 preferences = 0;
    qint64 savedState = 0;
    qint64 logs = 0;
    QList<CleanupCandidate> candidates;

    qint64 total() const;
};

struct InstallerCandidate {
    QString name;
    QString path;
    qint64 sizeBytes = 0;
    bool operator==(const InstallerCandidate&) const = default;
};

// Without a home folder the current user's is used.
RelatedUsage relatedUsage(const QString& bundleID, const QString& appName,
                          const std::optional<QString>& homeURL = std::nullopt);
RelatedUsage emptyRelatedUsage();
QList<CleanupCandidate> matchingLogCandidates(const QString& logsFolder, const QString& bundleID,
                                              const QString& appName);
void appendCandidate(QList<CleanupCandidate>& list, CleanupCandidate::Kind kind, const QString& label,
                     const QString& path, qint64 size, CleanupCandidate::SafetyLevel safetyLevel,
                     const QString& evidence, bool defaultSelected, const QString& note,
                     bool includeEmptyExisting = false);
QList<CleanupCandidate> cleanupCandidates(const QString& appURL, const std::optional<QString>& appLinkURL,
                                          const QString& appName, const QString& bundleID, qint64 appSize,
                                          const RelatedUsage& related,
                                          const QList<InstallerCandidate>& installers,
                                          const QList<LaunchAgentInfo>& launchAgents, bool isProtected);

// ---- Installers -------------------------------------------------------------
QList<InstallerCandidate> installerCandidates();
bool installerMatches(const InstallerCandidate& installer, const QString& appName, const QString& bundleID);

// ---- Launch items -----------------------------------------------------------
QList<LaunchAgentInfo> launchAgentCandidates();
// `complete`: every process that could run a program was read; where some
// were not, a program not among runningPaths has an unknown state.
QList<LaunchAgentInfo> launchItems(const QString& folder, bool requiresAdmin,
                                   const std::optional<QSet<QString>>& runningPaths, bool complete = true);
QString programPath(const QVariantMap& definition);
// Standardised executable paths of every readable process; nothing when the
// process table gives none.
std::optional<QSet<QString>> allProcessExecutablePaths();
// The same, with whether every process it looks at was read. An ordinary user
// looks at their own processes only (the kernel shows no one else's
// executable, and reading another account's can wait on its exec); root at
// every process, each account's stuck ones holding only their share of the
// reader threads (see BoundedReads).
struct RunningExecutables {
    std::optional<QSet<QString>> paths;
    bool complete = true;
};
RunningExecutables runningExecutables();
bool launchItemMatches(const LaunchAgentInfo& item, const QString& appPath,
                       const std::optional<QString>& executablePath, const QString& bundleID,
                       const QString& appName);

// ---- Startup-item inspection ------------------------------------------------
// How long an inspection may run, counted from its start.
inline constexpr std::chrono::seconds startupInspectionDeadline {30};

struct InspectionControl {
    // Polled at every checkpoint; a true result ends the inspection with CancellationError.
    std::function<bool()> isCancelled;
    // The clock the deadline is measured on; the steady clock unless replaced.
    std::function<std::chrono::steady_clock::time_point()> now;
};

// Throws CancellationError, StartupInspectionError (deadline) or PlatformError
// (a launchd folder that exists but cannot be listed).
QList<AppInfo> inspectStartupItems(const QList<AppInfo>& cachedApps,
                                   const std::function<void(const StartupInspectionProgress&)>& progress,
                                   const InspectionControl& control = {});

// ---- Safe cleanup -----------------------------------------------------------
QList<SafeCleanupItem> scanSafeCleanup();
QList<SafeCleanupItem> scanInstallers(const QString& folder);
QList<SafeCleanupItem> scanDirectChildren(const QString& folder, SafeCleanupItem::Category category,
                                          const QString& note, int minimumAgeDays);
// Whether the entry's modification (else creation) date lies strictly before now
// minus the given days; an entry without dates is old.
bool isOlderThan(const std::optional<QDateTime>& modified, const std::optional<QDateTime>& created,
                 int days, const QDateTime& now = QDateTime::currentDateTime());

// ---- Leftovers --------------------------------------------------------------
struct LeftoverMatch {
    QString groupID;
    QString displayName;
    QString evidence;
    bool operator==(const LeftoverMatch&) const = default;
};

inline constexpr int installedComponentBudget = 200000;
inline constexpr int installedComponentLimitPerApp = 40000;

QList<LeftoverGroup> scanLeftovers(const QList<AppInfo>& installedApps,
                                   const std::optional<QString>& homeURL = std::nullopt);
QSet<QString> installedComponentIDs(const QStringList& appURLs, int maximumEntries = installedComponentBudget);
std::optional<LeftoverMatch> leftoverMatch(const QString& fileName, const QSet<QString>& installedBundleIDs,
                                           const QSet<QString>& installedNameTokens);
// The reverse-DNS identifier a file name carries (case kept), or nothing.
std::optional<QString> bundleIdentifierCandidate(const QString& fileName);
QString displayNameFromBundleLike(const QString& identifier);

// ---- Post-uninstall recheck -------------------------------------------------
PostUninstallCheck recheckLeftovers(const AppInfo& app);

namespace detail {
// True when the text may stand as exactly one path component: not empty, not "."
// or "..", and without "/" or NUL.
bool isSinglePathComponent(const QString& text);
// Case-insensitive substring test in which an empty or blank needle matches nothing.
bool containsIgnoringCase(const QString& haystack, const QString& needle);
// Number of user-perceived characters.
qsizetype characterCount(const QString& text);
// Locale-aware, case-insensitive comparison: negative, 0 or positive.
int compareNames(const QString& a, const QString& b);
// Absolute path with "." and ".." removed, as a standardised file location.
QString standardized(const QString& path);

// An application bundle opened for reading: its Info dictionary, if any.
struct Bundle {
    QString path;
    std::optional<QVariantMap> info;
};
// Opens the bundle folder at the path (links followed); nothing when no folder is there.
std::optional<Bundle> openBundle(const QString& path);
// Top-level dictionary of a property-list file; nothing when it cannot be read.
std::optional<QVariantMap> readPropertyListDictionary(const QString& path);
// The identifier, or the placeholder when there is none or it is blank.
QString bundleIdentifier(const std::optional<Bundle>& bundle);
QString displayName(const QString& bundlePath, const std::optional<Bundle>& bundle);
std::optional<QString> executablePath(const std::optional<Bundle>& bundle);
std::optional<QIcon> applicationIcon(const std::optional<Bundle>& bundle);

// The raw executable paths behind allProcessExecutablePaths: one per readable
// process, nothing when the process table cannot be read. Tests replace it; an
// empty function restores the machine's process table.
using ProcessExecutableSource = std::function<std::optional<QStringList>()>;
void setProcessExecutableSourceForTesting(ProcessExecutableSource source);
// The running-executable set of a list of raw paths: absolute ones, standardised;
// nothing when none is left.
std::optional<QSet<QString>> runningExecutableSet(const std::optional<QStringList>& rawPaths);
} // namespace detail

} // namespace sorvane::AppScanner
