#pragma once

#include "core/SorvaneError.h"
#include "platform/Trash.h"
#include "removal/FileEntryIdentity.h"

#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <optional>

namespace sorvane {

// Every removal ends here: one item at a time is moved into the user's Trash and
// nothing is ever deleted. The calls block (the administrator path waits for the
// user), so callers run them off the GUI thread; only the confirmation alert hops
// to the GUI thread.
namespace TrashExecutor {

class TrashError : public SorvaneError {
public:
    enum class Case {
        originalStillExists,
        adminAuthorizationRequired,
        adminMoveFailed,
        adminAuthorizationCancelled,
        adminRemovalCancelled,
        adminMoveTargetChanged,
        itemVanished,
    };

    static TrashError originalStillExists(const QString& path) { return {Case::originalStillExists, path}; }
    static TrashError adminAuthorizationRequired(const QString& name) { return {Case::adminAuthorizationRequired, name}; }
    static TrashError adminMoveFailed(const QString& message) { return {Case::adminMoveFailed, message}; }
    static TrashError adminAuthorizationCancelled() { return {Case::adminAuthorizationCancelled, {}}; }
    static TrashError adminRemovalCancelled() { return {Case::adminRemovalCancelled, {}}; }
    static TrashError adminMoveTargetChanged() { return {Case::adminMoveTargetChanged, {}}; }
    // Every way into the Trash failed and the item is no longer at its place:
    // it went elsewhere, not into the Trash, and cannot be restored from there.
    static TrashError itemVanished(const QString& path) { return {Case::itemVanished, path}; }

    Case errorCase() const { return m_case; }
    // The path, name or message the case carries; empty for the others.
    const QString& payload() const { return m_payload; }
    QString description() const override;

    bool operator==(const TrashError& other) const { return m_case == other.m_case && m_payload == other.m_payload; }

private:
    TrashError(Case c, QString payload) : m_case(c), m_payload(std::move(payload)) {}
    Case m_case;
    QString m_payload;
};

// Moves the item at `path` to the Trash and returns its location there (none when
// it left its place without a reported location). `stillAllowed`, when given, is
// asked just before the item moves; a false answer refuses the move with
// adminMoveTargetChanged, so an item that changed since it was reviewed stays put.
// `claimed`, when given, learns the item's place in the Trash once its .trashinfo
// is written and before the item goes there (the platform Trash and the
// administrator move; a substituted mover reports nothing).
std::optional<QString> moveToTrash(const QString& path,
                                   bool allowAdminAuthorization = false,
                                   bool allowWorkspaceRecycle = true,
                                   const QString& language = QStringLiteral("English"),
                                   const std::function<bool()>& stillAllowed = {},
                                   const platform::Trash::ClaimObserver& claimed = {});

// True when the error, or one of the errors nested under it (at most 8 examined in
// all), is the user's cancellation.
bool isUserCancellation(const std::exception& error);

// Authorise, then ask the user, then commit; a refusal at either step ends the
// action before the commit runs.
void withConfirmedAdminAction(const std::function<void()>& authorize,
                              const std::function<bool()>& confirm,
                              const std::function<void()>& commit);

namespace detail {

// The bundle move with administrator rights, for application bundles in the
// application locations only; none when the item does not qualify.
std::optional<QString> moveAppBundleToUserTrashWithAdminIfAllowed(const QString& path, bool allowAdminAuthorization,
                                                                  const QString& language,
                                                                  const platform::Trash::ClaimObserver& claimed = {});

bool isProtectedAdminMovePath(const QString& path);

// A path in `folder` at which no entry exists (a dangling link counts as an
// entry) and, for a trash "files" folder, whose .trashinfo name is free too; the
// name and its .trashinfo fit in one directory entry.
QString uniqueTrashDestination(const QString& item, const QString& folder);
QString uniqueTrashDestination(const QString& item, const QString& folder, qint64 nowSeconds);

// The fixed script run as administrator: the source and the Trash folder must
// still be the entries that were examined, the destination must be free, and
// only then the source is renamed without replacing anything. It reads every
// path and identity from its positional arguments, never from its own text.
extern const QString privilegedMoveScript;

// The argument vector handed to the administrator runner: the shell, the fixed
// script, then each value as its own argument.
QStringList privilegedMoveArguments(const QString& source, const QString& trash, const QString& destination,
                                    const FileEntryIdentity& sourceIdentity, const FileEntryIdentity& trashIdentity);

// The bundle name as shown in prompts and the alert: no control or format
// characters, at most 120 characters.
QString displayItemName(const QString& name);

// Runs the argument vector as administrator; 126 means the user dismissed the
// dialog.
void runPrivileged(const QStringList& command, const QString& prompt);

// The application's own confirmation alert.
bool confirmAuthorizedRemoval(const QString& itemName, bool chinese);

// The two ordinary ways into the Trash; both end in the platform Trash on Linux.
// Replaceable for tests with ScopedMovers.
using Mover = std::function<std::optional<QString>(const QString& path)>;
// The substitutes in force; empty for the platform Trash.
Mover fileManagerMover();
Mover workspaceMover();
// Moves with the substitute when there is one, else with the platform Trash.
std::optional<QString> moveWith(const Mover& override, const QString& path,
                                const platform::Trash::ClaimObserver& claimed);

class ScopedMovers {
public:
    ScopedMovers(Mover fileManager, Mover workspace);
    ~ScopedMovers();
    ScopedMovers(const ScopedMovers&) = delete;
    ScopedMovers& operator=(const ScopedMovers&) = delete;
private:
    Mover m_previousFileManager;
    Mover m_previousWorkspace;
};

} // namespace detail
} // namespace TrashExecutor
} // namespace sorvane
