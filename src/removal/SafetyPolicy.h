#pragma once

#include <QString>
#include <QStringList>

namespace sorvane {

struct AppInfo;
struct CleanupCandidate;
struct SafeCleanupItem;

// What the system allows itself to move to the Trash, and when a removal may ask
// for administrator approval. Stateless; every answer looks at the file system
// afresh. Fixed system locations go through SystemLocations.
//
// The gates judge an item where it really is: the item must lie strictly inside an
// allowed folder both by the path as given and by its real location (the parent
// folder with its links resolved, the item itself not followed), a ".." component
// in the path as given refuses it, and a protected location refuses it in either
// form. An allowed folder itself is never a removable item.
namespace SafetyPolicy {

// The plan gate: may this item of the application's removal plan be moved?
bool canMoveCandidateToTrash(const CleanupCandidate& candidate, const AppInfo& app);
// The approval test: may moving this item need administrator approval?
bool mayRequestAdminForRemoval(const CleanupCandidate& candidate);
// The leftover gate.
bool canMoveStandaloneCandidateToTrash(const CleanupCandidate& candidate);
// The safe-cleanup gate.
bool canMoveSafeCleanupItemToTrash(const SafeCleanupItem& item);
// The bundle gate.
bool canMoveAppBundleToTrash(const AppInfo& app);
// The path as given lies at or under an application location.
bool isAllowedAppBundlePath(const QString& path);
// The path as given does not lie at or under the user Applications folder.
bool needsAdminAuthorizationForAppBundlePath(const QString& path);

namespace detail {

// P equals L or begins with L followed by "/"; exact, case-sensitive text.
bool isAtOrUnder(const QString& path, const QString& location);
// P begins with L followed by "/".
bool isStrictlyUnder(const QString& path, const QString& location);
// At or under one of the system locations, in their SystemLocations form or as
// they stand (protecting both forms never allows more).
bool isAtOrUnderSystemLocation(const QString& path, const QStringList& systemLocations);
// Absolute, "." and ".." removed, nothing resolved.
QString standardisedPath(const QString& path);
// Every symbolic link resolved; the standardised path when it cannot be resolved.
QString resolvedPath(const QString& path);
// The parent folder with its links resolved, followed by the item's own name;
// empty when the parent cannot be resolved.
QString realLocation(const QString& path);
// The path as given has a ".." component.
bool hasParentComponent(const QString& path);
bool isProtectedPath(const QString& path);
bool canMoveAppLinkToTrash(const CleanupCandidate& candidate);

QString homePath();
QString userApplicationsFolder();
QString userLaunchAgentFolder();
QStringList protectedLocations();
QStringList applicationLocations();
QStringList linkLocations();
QStringList planLocations();
QStringList leftoverLocations();
QStringList safeCleanupLocations();

} // namespace detail
} // namespace SafetyPolicy
} // namespace sorvane
