/*
 * Takes one item to the Trash by trying routes in turn: a first mover, a second one if the caller
 * permits it, and for qualifying .app bundles a move run as administrator. moveToTrash drives the
 * attempts and then looks at the disk itself, so a reported success with the entry still in place
 * counts as a failure. The administrator route fixes a free name and the identities of source and
 * Trash folder, reserves the .trashinfo, then authorises, confirms, commits and checks what
 * landed. The substitute movers are shared state behind moversMutex.
 */
#include "removal/TrashExecutor.h"

#include "platform/AdministratorApproval.h"
#include "platform/AdministratorRunner.h"
#include "platform/AlertPanel.h"
#include "platform/FileNames.h"
#include "platform/SystemTools.h"
#include "platform/Trash.h"
#include "removal/SafetyPolicy.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <sys/stat.h>
#include <system_error>

namespace sorvane::TrashExecutor {

namespace {

const QString osStatusDomain = QStringLiteral("NSOSStatusErrorDomain");
constexpr long long userCancelledCocoaCode = 3072;
constexpr long long userCancelledStatus = -128;
constexpr long long authorizationCancelledStatus = -60006;
const QString chineseLanguage = QStringLiteral("简体中文");

// Guards both overrides below; they are read through currentMover and swapped by ScopedMovers,
// each time with this lock held.
QMutex moversMutex;
detail::Mover fileManagerOverride;
detail::Mover workspaceOverride;

// Returns a copy made under the lock, so the caller runs the mover after the lock is released. A
// long move therefore does not block ScopedMovers, and swapping the override does not disturb a
// call already under way.
detail::Mover currentMover(const detail::Mover& override, detail::Mover fallback)
{
    QMutexLocker lock(&moversMutex);
    return override ? override : std::move(fallback);
}

// Uses lstat so that a symbolic link counts as an entry even when its target is gone; stat would
// follow the link and report nothing there. An lstat failure for whatever reason reads as "no
// entry".
bool entryExists(const QString& path)
{
    struct stat st {};
    return ::lstat(platform::FileNames::encode(path).constData(), &st) == 0;
}

// Makes the path absolute and drops "..", doubled and trailing slashes without resolving links, so
// a link is moved itself and not its target. lastComponent depends on this: for "/Apps/Demo.app/"
// QFileInfo would give an empty file name.
QString standardised(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString lastComponent(const QString& path) { return QFileInfo(path).fileName(); }

// A leading dot starts a hidden name and not an extension, hence dot > 0: "Demo.app" gives "app",
// while ".app" and "Demo" give an empty string and so do not qualify for the administrator move.
QString pathExtension(const QString& path)
{
    const QString name = lastComponent(path);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot + 1) : QString();
}

// The platform Trash reports failures as system errors; callers see them in the
// POSIX domain like every other system failure.
PlatformError platformError(const std::system_error& error)
{
    return PlatformError(PlatformError::posixDomain, error.code().value(), QString::fromStdString(error.what()));
}

// Removes a reserved .trashinfo unless the move it was reserved for happened.
class InfoReservation {
public:
    explicit InfoReservation(QString path) : m_path(std::move(path)) {}
    // Runs during exception unwinding too, so a dismissed authorisation or a declined confirmation
    // releases the reserved name without a catch block.
    ~InfoReservation() { if (!m_kept) QFile::remove(m_path); }
    void keep() { m_kept = true; }
private:
    QString m_path;
    bool m_kept = false;
};

} // namespace

// The switch has no default, so a compiler can warn when a new case lacks its text.
// adminMoveFailed returns its payload unchanged because runPrivileged has already put a readable
// message there.
QString TrashError::description() const
{
    switch (m_case) {
    case Case::originalStillExists:
        return QStringLiteral("The system reported the move completed, but the original app still exists at ") + m_payload
            + QStringLiteral(". This usually means the app requires administrator authorization or is still running.");
    case Case::adminAuthorizationRequired:
        return m_payload + QStringLiteral(" may need administrator permission. Review the selected app and confirm the authorization step before trying again.");
    case Case::adminMoveFailed:
        return m_payload;
    case Case::adminAuthorizationCancelled:
        return QStringLiteral("Administrator authorization was cancelled.");
    case Case::adminRemovalCancelled:
        return QStringLiteral("Removal was cancelled before moving any files.");
    case Case::adminMoveTargetChanged:
        return QStringLiteral("The original item or its Trash destination changed. Review the app again; nothing will be overwritten.");
    case Case::itemVanished:
        return QStringLiteral("The item disappeared from ") + m_payload
            + QStringLiteral(" before it could be moved. It is not in the Trash and cannot be restored from there.");
    }
    return {};
}

// Walks from the error down its underlying() chain, since a cancellation may be wrapped in a more
// general failure. An exception that is not a PlatformError makes the cast null and yields false
// at once; the limit of 8 ends the walk even on a very long or circular chain.
bool isUserCancellation(const std::exception& error)
{
    const auto* current = dynamic_cast<const PlatformError*>(&error);
    for (int examined = 0; current && examined < 8; ++examined, current = current->underlying()) {
        if (current->domain() == PlatformError::cocoaDomain && current->code() == userCancelledCocoaCode)
            return true;
        if (current->domain() == osStatusDomain
            && (current->code() == userCancelledStatus || current->code() == authorizationCancelledStatus))
            return true;
    }
    return false;
}

// Nothing is caught here: if authorize throws, confirm is not asked, and if confirm returns false,
// the exception leaves before commit. Changes on disk that need consent therefore belong in
// commit.
void withConfirmedAdminAction(const std::function<void()>& authorize, const std::function<bool()>& confirm,
                              const std::function<void()>& commit)
{
    authorize();
    if (!confirm())
        throw TrashError::adminRemovalCancelled();
    commit();
}

std::optional<QString> moveToTrash(const QString& path, bool allowAdminAuthorization, bool allowWorkspaceRecycle,
                                   const QString& language, const std::function<bool()>& stillAllowed,
                                   const platform::Trash::ClaimObserver& claimed)
{
    // The later checks and both movers use this one normalised path, so they agree on which entry
    // is meant.
    const QString target = standardised(path);
    if (stillAllowed && !stillAllowed())
        throw TrashError::adminMoveTargetChanged();

    // The desktop's recycle and the file manager's trash are the same
    // freedesktop Trash here, so the second attempt goes the same way.
    std::optional<QString> resulting;
    // A mover may succeed without naming a location, so an empty result does not mean failure;
    // this flag keeps the two apart for the final check.
    bool anyWayWorked = false;
    std::exception_ptr lastError;
    try {
        resulting = detail::moveWith(detail::fileManagerMover(), target, claimed);
        anyWayWorked = true;
    } catch (const std::exception& fileManagerError) {
        // A cancellation ends the whole attempt. Falling through to the next route would ask
        // again, or move the item after the user said no.
        if (isUserCancellation(fileManagerError))
            throw TrashError::adminAuthorizationCancelled();
        if (!allowWorkspaceRecycle)
            throw;
        // Asked here only when administrator rights are allowed, because with false the call
        // throws adminAuthorizationRequired for a qualifying bundle and the second mover would not
        // get its turn. An empty result means the item does not qualify; a failed or cancelled
        // authorisation throws out of this handler.
        if (allowAdminAuthorization) {
            if (auto moved = detail::moveAppBundleToUserTrashWithAdminIfAllowed(target, true, language, claimed))
                return moved;
        }
        // Kept beyond the handler because the error is needed again if the entry turns out to be
        // in place after the second attempt.
        lastError = std::current_exception();
        try {
            resulting = detail::moveWith(detail::workspaceMover(), target, claimed);
            anyWayWorked = true;
        } catch (const std::exception& recycleError) {
            if (isUserCancellation(recycleError))
                throw TrashError::adminAuthorizationCancelled();
            lastError = std::current_exception();
            // With no ordinary route left, the flag is passed as given: a qualifying bundle
            // without permission now ends in adminAuthorizationRequired, which tells the caller
            // what to offer next. Other items return empty and go on to the check below.
            if (auto moved = detail::moveAppBundleToUserTrashWithAdminIfAllowed(target, allowAdminAuthorization, language, claimed))
                return moved;
        }
    }

    // A dangling link left in place is still in place: test the entry itself.
    if (entryExists(target)) {
        if (auto moved = detail::moveAppBundleToUserTrashWithAdminIfAllowed(target, allowAdminAuthorization, language, claimed))
            return moved;
        // A concrete error from an earlier attempt says more than the general one, so
        // originalStillExists is left for a mover that reported success although the entry stayed.
        if (lastError)
            std::rethrow_exception(lastError);
        throw TrashError::originalStillExists(target);
    }
    // Gone although no way into the Trash worked: whatever took it, it is not
    // in the Trash, and reporting it as moved would promise a restore.
    if (!anyWayWorked)
        throw TrashError::itemVanished(target);
    return resulting;
}

namespace detail {

Mover fileManagerMover() { return currentMover(fileManagerOverride, {}); }
Mover workspaceMover() { return currentMover(workspaceOverride, {}); }

// A substitute receives only the path, and its exceptions pass through unchanged, which lets a
// test raise a cancellation that isUserCancellation recognises. Only std::system_error from the
// platform Trash is converted.
std::optional<QString> moveWith(const Mover& override, const QString& path, const platform::Trash::ClaimObserver& claimed)
{
    if (override)
        return override(path);
    try {
        return platform::Trash::moveToTrash(path, claimed).trashedPath;
    } catch (const std::system_error& error) {
        throw platformError(error);
    }
}

// Swaps both movers under one lock, so they change as a pair. An empty mover selects the platform
// Trash. Nested scopes have to end in reverse order, as each one restores what it found.
ScopedMovers::ScopedMovers(Mover fileManager, Mover workspace)
{
    QMutexLocker lock(&moversMutex);
    m_previousFileManager = std::exchange(fileManagerOverride, std::move(fileManager));
    m_previousWorkspace = std::exchange(workspaceOverride, std::move(workspace));
}

ScopedMovers::~ScopedMovers()
{
    QMutexLocker lock(&moversMutex);
    fileManagerOverride = std::move(m_previousFileManager);
    workspaceOverride = std::move(m_previousWorkspace);
}

// A match makes the administrator route return empty instead of throwing, so the caller falls back
// to its own error for these locations.
bool isProtectedAdminMovePath(const QString& path)
{
    return SafetyPolicy::detail::isAtOrUnderSystemLocation(
        path, {QStringLiteral("/System"), QStringLiteral("/bin"), QStringLiteral("/sbin"), QStringLiteral("/Library/Keychains")});
}

QString uniqueTrashDestination(const QString& item, const QString& folder)
{
    return uniqueTrashDestination(item, folder, QDateTime::currentSecsSinceEpoch());
}

// Tries the plain name first, then inserts of the given time: with 1700000000 these are "
// 1700000000", " 1700000000-2", " 1700000000-3" and so on. Passing the time in makes the result
// repeatable. The name is only found free, not claimed; the caller claims it with reserveInfo.
QString uniqueTrashDestination(const QString& item, const QString& folder, qint64 nowSeconds)
{
    const QString name = lastComponent(item);
    // In a trash "files" folder the matching info name must be free as well, or
    // another trash client already claimed it.
    const QFileInfo folderInfo(folder);
    const QString infoFolder = folderInfo.fileName() == QLatin1String("files")
        ? folderInfo.path() + QStringLiteral("/info")
        : QString();
    const auto taken = [&](const QString& candidate) {
        return entryExists(folder + QLatin1Char('/') + candidate)
            || (!infoFolder.isEmpty() && entryExists(infoFolder + QLatin1Char('/') + candidate + QStringLiteral(".trashinfo")));
    };
    // The fitted name is what gets tested, since shortening can turn two different long names into
    // the same one.
    const QString plain = platform::Trash::fittedName(name, {});
    if (!taken(plain))
        return folder + QLatin1Char('/') + plain;
    for (qint64 n = 1;; ++n) {
        QString insert = QLatin1Char(' ') + QString::number(nowSeconds);
        if (n >= 2)
            insert += QLatin1Char('-') + QString::number(n);
        const QString candidate = platform::Trash::fittedName(name, insert);
        if (!taken(candidate))
            return folder + QLatin1Char('/') + candidate;
    }
}

// Both identities are compared again as device:inode just before the move, because time passes
// while the user answers. The -L test catches a dangling link, which -e reports as absent. With -T
// an existing directory at the destination is not entered, and -n refuses to replace an entry that
// appears after the tests.
const QString privilegedMoveScript = QStringLiteral(
    "[ \"$(/usr/bin/stat -c %d:%i -- \"$1\")\" = \"$4\" ] &&\n"
    "[ \"$(/usr/bin/stat -c %d:%i -- \"$2\")\" = \"$5\" ] &&\n"
    "[ ! -e \"$3\" ] && [ ! -L \"$3\" ] && exec /bin/mv -n -T -- \"$1\" \"$3\"");

QStringList privilegedMoveArguments(const QString& source, const QString& trash, const QString& destination,
                                    const FileEntryIdentity& sourceIdentity, const FileEntryIdentity& trashIdentity)
{
    // The "sh" after the script becomes $0, so source, Trash folder and destination are $1 to $3
    // and the identities $4 and $5. The order has to match the script. Separate arguments keep
    // quotes or spaces in a path from being read as shell text.
    return {platform::SystemTools::shell, QStringLiteral("-c"), privilegedMoveScript, QStringLiteral("sh"),
            source, trash, destination, sourceIdentity.token(), trashIdentity.token()};
}

QString displayItemName(const QString& name)
{
    constexpr int limit = 120;
    QString shown;
    for (const QChar c : name) {
        // Dropping format characters removes direction overrides that could make a name read
        // differently in the prompt. Line and paragraph separators have categories of their own,
        // so they are named explicitly.
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Other_Format || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            continue;
        shown.append(c);
    }
    // Counts UTF-16 units: 130 become 119 plus the ellipsis, 120 in all. If unit 119 is the first
    // half of a surrogate pair it goes too, leaving 119, so no broken character is shown.
    if (shown.size() > limit) {
        shown.truncate(limit - 1);
        if (shown.back().isHighSurrogate())
            shown.chop(1);
        shown.append(QChar(0x2026));
    }
    return shown;
}

// Returns only on exit status 0. The order of the checks matters: an unavailable polkit is ruled
// out before the dismissed status is read as the user's choice, and other failures carry the
// trimmed error output or, when that is empty, a fixed sentence.
void runPrivileged(const QStringList& command, const QString& prompt)
{
    platform::AdministratorRunner::Result result;
    try {
        result = platform::AdministratorRunner::run(command, prompt);
    } catch (const std::system_error& error) {
        throw platformError(error);
    }
    if (result.exitStatus == 0)
        return;
    // Without polkit nothing was asked, so nothing was cancelled either.
    if (const auto reason = platform::AdministratorApproval::unavailableReason(result.errorOutput))
        throw TrashError::adminMoveFailed(*reason);
    if (result.exitStatus == platform::AdministratorRunner::dismissedStatus)
        throw TrashError::adminAuthorizationCancelled();
    const QString text = QString::fromUtf8(result.errorOutput).trimmed();
    throw TrashError::adminMoveFailed(text.isEmpty() ? QStringLiteral("Administrator authorization did not complete.") : text);
}

bool confirmAuthorizedRemoval(const QString& itemName, bool chinese)
{
    platform::AlertPanel::Alert alert;
    alert.style = platform::AlertPanel::Style::warning;
    alert.messageText = chinese ? QStringLiteral("确认将 ") + itemName + QStringLiteral(" 移到回收站？")
                                : QStringLiteral("Move ") + itemName + QStringLiteral(" to Trash?");
    alert.informativeText = chinese
        ? QStringLiteral("授权检查已完成，尚未移动文件或停用启动项。只有确认移除后才会按清单继续。")
        : QStringLiteral("Permission was checked. No files have been moved or startup items disabled. Nothing proceeds unless you confirm removal.");
    alert.buttons = {
        {chinese ? QStringLiteral("取消") : QStringLiteral("Cancel"), platform::AlertPanel::escapeKey},
        {chinese ? QStringLiteral("确认移除") : QStringLiteral("Confirm Removal"), QString()},
    };
    // Cancel is the first button and confirmation the second, so only firstButtonReturn + 1 is a
    // yes and other answers count as a refusal. Reordering the buttons means changing this number.
    return platform::AlertPanel::runModal(alert) == platform::AlertPanel::firstButtonReturn + 1;
}

std::optional<QString> moveAppBundleToUserTrashWithAdminIfAllowed(const QString& path, bool allowAdminAuthorization,
                                                                  const QString& language,
                                                                  const platform::Trash::ClaimObserver& claimed)
{
    // These tests come before the permission check, so an item that does not qualify returns empty
    // and is not reported as needing administrator rights.
    if (pathExtension(path) != QLatin1String("app") || isProtectedAdminMovePath(path)
        || !SafetyPolicy::isAllowedAppBundlePath(path))
        return std::nullopt;
    const QString name = lastComponent(path);
    if (!allowAdminAuthorization)
        throw TrashError::adminAuthorizationRequired(name);

    QString trash;
    try {
        trash = platform::Trash::ensureHomeTrash();
    } catch (const std::system_error& error) {
        throw platformError(error);
    }
    const QString trashFiles = trash + QStringLiteral("/files");
    const QString destination = uniqueTrashDestination(path, trashFiles);

    const auto source = FileEntryIdentity::of(path);
    const auto trashIdentity = FileEntryIdentity::of(trashFiles);
    // On one device the move is a plain rename that keeps the inode, which the check after the
    // move relies on; a copy would get a new one. The canonical comparison refuses a Trash folder
    // reached through a link.
    if (!source || !trashIdentity || source->device != trashIdentity->device
        || platform::FileNames::canonical(trashFiles) != trashFiles)
        throw TrashError::adminMoveTargetChanged();

    // Claim the name the way every trash client does before anything is shown;
    // the claim goes again unless the bundle really lands there.
    QString infoPath;
    try {
        infoPath = platform::Trash::reserveInfo(trash, lastComponent(destination), path);
    } catch (const std::system_error&) {
        throw TrashError::adminMoveTargetChanged();
    }
    InfoReservation reservation(infoPath);

    const QStringList command = privilegedMoveArguments(path, trashFiles, destination, *source, *trashIdentity);
    const bool chinese = language == chineseLanguage;
    const QString shown = displayItemName(name);
    const QString verificationPrompt = chinese
        ? QStringLiteral("验证移除 ") + shown + QStringLiteral(" 的权限。验证本身不会移动文件。")
        : QStringLiteral("Check permission to remove ") + shown + QStringLiteral(". Verification alone does not move files.");
    const QString movePrompt = chinese
        ? QStringLiteral("你已确认移除 ") + shown + QStringLiteral("。系统需要授权才能移动它。")
        : QStringLiteral("You confirmed removal of ") + shown + QStringLiteral(". The system needs permission to move it.");

    // The first command only obtains authorisation, so a refusal shows before the user is asked to
    // confirm. The claim is announced inside the commit, hence only after confirmation and just
    // before the move.
    withConfirmedAdminAction(
        [&] { runPrivileged({platform::SystemTools::truePath}, verificationPrompt); },
        [&] { return confirmAuthorizedRemoval(shown, chinese); },
        [&] {
            if (claimed)
                claimed({destination, infoPath});
            runPrivileged(command, movePrompt);
        });

    const auto landed = FileEntryIdentity::of(destination);
    if (landed)
        reservation.keep(); // whatever the command moved is in the Trash now; keep it visible there
    // Exit status 0 is not proof, as mv -n may leave the source alone. Success needs the old path
    // empty and the same device and inode at the destination; an empty landed also differs from
    // source and throws.
    if (FileEntryIdentity::of(path) || landed != source)
        throw TrashError::adminMoveTargetChanged();
    return destination;
}

} // namespace detail
} // namespace sorvane::TrashExecutor
