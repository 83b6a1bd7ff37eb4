/*
 * Describes external volumes, scans one for files that can be read through its mount, and copies
 * chosen files into a new folder. Volumes found among the mounts, picked by hand or refreshed are
 * all built by makeVolume, which merges two sources of facts with fallbacks. A scan hands the walk
 * to walkReadableFiles and sorts what comes back. An export first refuses a destination on the
 * source, then copies file by file: a failed copy becomes a warning in the report, unless it shows
 * that the source itself has gone, which ends the export.
 */
#include "recovery/ExternalRecoveryEngine.h"
#include "platform/FileNames.h"

#include "platform/DiskUtility.h"
#include "platform/MountTable.h"
#include "recovery/FATDeletedRecoveryEngine.h"
#include "recovery/ReadableFileWalk.h"
#include "recovery/RecoveryOutput.h"
#include "recovery/RecoveryTexts.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <QTimeZone>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace sorvane::ExternalRecoveryEngine {

namespace VolumeResources = platform::VolumeResources;
namespace DiskUtility = platform::DiskUtility;
namespace MountTable = platform::MountTable;

namespace Limits {
// Both limits are handed to the walk, which reports back whether it reached one of them.
constexpr int maximumCandidateCount = 25'000;
constexpr int maximumVisitedItems = 300'000;
} // namespace Limits

QString RecoveryError::description() const
{
    // Two cases have a fixed text. The others return the message they were created with.
    switch (m_case) {
    case Case::noCandidates: return QStringLiteral("Select at least one readable file to export.");
    case Case::cancelled: return QStringLiteral("Recovery cancelled.");
    default: return m_message;
    }
}

namespace {
QString standardized(const QString& path)
{
    // Makes the path absolute and tidies it as text: "/media/usb/../card/" becomes "/media/card".
    // Symbolic links are not resolved.
    return QDir::cleanPath(QDir(path).absolutePath());
}

bool isFolder(const QString& path)
{
    // False for a missing path as well as for a file. A link to a folder counts as a folder.
    return QFileInfo(path).isDir();
}

std::optional<QString> text(const QVariantMap& info, const QString& key)
{
    const QVariant value = info.value(key);
    // A missing key and a value of another type both give nothing, so callers can go straight to
    // their fallback. The two helpers below keep to the same rule.
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    return std::nullopt;
}

std::optional<bool> flag(const QVariantMap& info, const QString& key)
{
    const QVariant value = info.value(key);
    // Strict on purpose of the type: text such as "true" is not taken for a flag.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    return std::nullopt;
}

std::optional<qint64> number(const QVariantMap& info, const QString& key)
{
    // Numbers may arrive in several numeric types, and all of these are accepted. A number stored
    // as text is not.
    const QVariant value = info.value(key);
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return value.toLongLong();
    default:
        return std::nullopt;
    }
}

QString joinedLower(const QVariantMap& info, std::initializer_list<const char*> keys)
{
    // Absent keys add nothing. The space between parts keeps the end of one value and the start of
    // the next from forming a word that is in neither.
    QStringList parts;
    for (const char* key : keys) {
        if (const auto value = text(info, QString::fromLatin1(key)))
            parts << *value;
    }
    return parts.join(QLatin1Char(' ')).toLower();
}
} // namespace

namespace detail {

bool isVirtualDiskImage(const QVariantMap& info)
{
    // Either sign is enough: a kind that contains "virtual", or the words "disk image" in the
    // protocol or media name.
    if (const auto kind = text(info, QStringLiteral("VirtualOrPhysical")); kind && kind->contains(QLatin1String("virtual"), Qt::CaseInsensitive))
        return true;
    return joinedLower(info, {"BusProtocol", "Protocol", "MediaName"}).contains(QLatin1String("disk image"));
}

bool isExternalVolume(const VolumeResources::Values& values, const QVariantMap& info)
{
    // Any one sign makes the volume external, and the tests run until the first that holds. A
    // missing fact counts as no, so a volume about which nothing is known is not external.
    if (values.volumeIsRemovable.value_or(false))
        return true;
    if (flag(info, QStringLiteral("Ejectable")).value_or(false) || flag(info, QStringLiteral("RemovableMedia")).value_or(false))
        return true;
    if (const auto location = text(info, QStringLiteral("DeviceLocation")); location && location->contains(QLatin1String("external"), Qt::CaseInsensitive))
        return true;
    const QString bus = joinedLower(info, {"BusProtocol", "Protocol", "DeviceTreePath"});
    for (const char* word : {"usb", "sd", "thunderbolt", "firewire"}) {
        if (bus.contains(QLatin1String(word)))
            return true;
    }
    return false;
}

// Judges the bytes alone, without touching a device. Fewer than 512 bytes give no answer, since
// the end mark would lie outside the array.
std::optional<QString> fileSystemInBootSector(const QByteArray& boot)
{
    if (boot.size() < 512)
        return std::nullopt;
    // exFAT is recognised by its name at byte 3, before the end mark is looked at. The FAT labels
    // further down count only if the sector also ends in 55 AA.
    if (boot.mid(3, 8) == QByteArray("EXFAT   "))
        return QStringLiteral("exfat");
    if (uchar(boot[510]) != 0x55 || uchar(boot[511]) != 0xAA)
        return std::nullopt;
    // The label sits at byte 82 on FAT32 and at byte 54 on FAT12 and FAT16, padded with spaces to
    // 8 bytes. All three are reported under the one name "vfat".
    if (boot.mid(82, 8) == QByteArray("FAT32   ") || boot.mid(54, 8) == QByteArray("FAT16   ") ||
        boot.mid(54, 8) == QByteArray("FAT12   "))
        return QStringLiteral("vfat");
    return std::nullopt;
}

std::optional<QString> fileSystemOnDevice(const QString& deviceIdentifier)
{
    const auto reader = FATDeletedRecoveryEngine::makeDeviceReader(deviceIdentifier);
    if (const auto type = fileSystemInBootSector(reader->read(0, 512)))
        return type;
    // Without the informational type label, a sound FAT32 geometry still tells.
    try {
        // The layout itself is not used. What matters is whether reading it throws.
        FATDeletedRecoveryEngine::detail::readLayout(*reader);
    } catch (const FATDeletedRecoveryEngine::RecoveryError& error) {
        // An unsupported layout means that this is not a FAT volume, which is an answer. Other
        // errors are passed on, so a device that could not be read is not mistaken for one with an
        // unknown file system.
        if (error.kind() == FATDeletedRecoveryEngine::RecoveryError::Case::unsupportedSource)
            return std::nullopt;
        throw;
    }
    return QStringLiteral("vfat");
}

// Merges the disk information with the volume's own values. For sizes and flags the disk
// information comes first, then the values, then a default; for the name the values come first.
ExternalRecoveryVolume makeVolume(const QString& path, const VolumeResources::Values& values,
                                  const std::optional<QVariantMap>& givenInfo, bool manuallySelected)
{
    // A caller that has already looked up the information passes it in, which saves a second
    // lookup.
    const QVariantMap info = givenInfo ? *givenInfo : DiskUtility::info(path);
    const QString location = standardized(path);
    ExternalRecoveryVolume volume;
    // A name made only of slashes (the root's) names nothing, not even its export folder.
    const auto named = [](const std::optional<QString>& name) {
        return name && !name->trimmed().isEmpty() && !QString(*name).remove(QLatin1Char('/')).trimmed().isEmpty();
    };
    // The first usable name wins: the volume's own, then the one in the disk information, then a
    // fixed text for "/", and last the name of the mount folder.
    if (named(values.volumeName))
        volume.name = *values.volumeName;
    else if (const auto name = text(info, QStringLiteral("VolumeName")); named(name))
        volume.name = *name;
    else if (location == QLatin1String("/"))
        volume.name = QStringLiteral("Root file system");
    else
        volume.name = QFileInfo(location).fileName();
    volume.deviceIdentifier = text(info, QStringLiteral("DeviceIdentifier"));
    if (const auto type = text(info, QStringLiteral("FilesystemType")))
        volume.fileSystem = *type;
    else if (const auto name = text(info, QStringLiteral("FilesystemName")))
        volume.fileSystem = *name;
    else
        volume.fileSystem = unnamedFileSystem;
    volume.totalBytes = number(info, QStringLiteral("TotalSize")).value_or(values.volumeTotalCapacity.value_or(0));
    volume.availableBytes = number(info, QStringLiteral("VolumeFreeSpace")).value_or(values.volumeAvailableCapacity.value_or(0));
    // If neither source says whether the volume is removable, one picked by hand is taken to be.
    volume.isRemovable = flag(info, QStringLiteral("RemovableMedia")).value_or(values.volumeIsRemovable.value_or(manuallySelected));
    volume.isReadOnly = flag(info, QStringLiteral("ReadOnlyVolume")).value_or(values.volumeIsReadOnly.value_or(false));
    volume.mountURL = location;
    // Mount path and device together, such as "/media/card#sdb1". Another device mounted at the
    // same path therefore gets another id.
    volume.id = location + QLatin1Char('#') + volume.deviceIdentifier.value_or(QStringLiteral("manual"));
    volume.isManuallySelected = manuallySelected;
    return volume;
}

// Orders by kind, then dated before undated, then newest first, then by name, and last by the
// order of the walk. Small keys are sorted first, and the candidates themselves are moved once at
// the end.
void sortCandidates(QList<RecoveryCandidate>& candidates)
{
    // Kinds rank by their raw value. Names are collated (the costly part) only
    // among candidates that tie on kind and date.
    const QList<RecoveryCandidateKind>& kinds = allRecoveryCandidateKinds();
    // Indexed by the numeric value of the kind, so those values must run from 0 without gaps. A
    // kind's rank is the number of kinds whose raw value is smaller: raw values "a", "b" and "c"
    // would get 0, 1 and 2.
    std::vector<int> kindRank(size_t(kinds.size()));
    for (qsizetype i = 0; i < kinds.size(); ++i) {
        kindRank[size_t(kinds[i])] = int(std::count_if(kinds.begin(), kinds.end(), [&](RecoveryCandidateKind other) {
            return rawValue(other) < rawValue(kinds[i]);
        }));
    }
    // The date is 0 when there is none. The separate flag keeps such a candidate apart from one
    // really dated to the start of 1970.
    struct Keyed {
        int kind;
        bool dated;
        qint64 date;
        qsizetype index;
        bool tiesWith(const Keyed& other) const { return kind == other.kind && dated == other.dated && date == other.date; }
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(candidates.size()));
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const RecoveryCandidate& c = candidates[i];
        keyed.push_back({kindRank[size_t(c.kind)], c.modifiedDate.has_value(),
                         c.modifiedDate ? c.modifiedDate->toMSecsSinceEpoch() : 0, i});
    }
    // The index as last key leaves no two elements equal, so the result is fixed although
    // std::sort is not stable. Candidates that tie on kind and date end up side by side, as the
    // grouping below requires.
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.kind != b.kind)
            return a.kind < b.kind;
        if (a.dated != b.dated)
            return a.dated;
        if (a.date != b.date)
            return a.date > b.date;
        return a.index < b.index;
    });
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // A candidate's name is the last part of its path: read in place, without
    // a copy, unless the path is not in its clean form.
    std::vector<QString> cleaned;
    const auto nameOf = [&](qsizetype index) -> QStringView {
        // Read through a const reference because the plain index operator could detach the list
        // and copy its contents, which would leave earlier views pointing at the old strings.
        const QString& path = std::as_const(candidates)[index].sourceURL;
        const QStringView last = QStringView(path).mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        // A path that ends in a slash, "." or ".." has no usable last part, so its name is worked
        // out and stored in the vector for the view to point to.
        if (!last.isEmpty() && last != QLatin1String(".") && last != QLatin1String(".."))
            return last;
        // The view stays valid when the vector grows: a moved string keeps its buffer.
        cleaned.push_back(std::as_const(candidates)[index].name());
        return cleaned.back();
    };
    // Names are compared in place: no copy and no collation key per name (keys
    // of the C locale would also keep case apart).
    std::vector<std::pair<QStringView, qsizetype>> views;
    // Takes one group of ties at a time, from first up to but not including end. If the first two
    // of three elements tie, end becomes 2, those two are sorted by name, and the next round
    // starts at 2.
    for (size_t first = 0; first < keyed.size();) {
        size_t end = first + 1;
        while (end < keyed.size() && keyed[end].tiesWith(keyed[first]))
            ++end;
        if (end - first > 1) {
            // Views may point into the cleaned names, so both are emptied together before the next
            // group is collected.
            cleaned.clear();
            views.clear();
            for (size_t i = first; i < end; ++i)
                views.emplace_back(nameOf(keyed[i].index), keyed[i].index);
            // Equal names keep the walk's order.
            std::stable_sort(views.begin(), views.end(),
                             [&collator](const auto& a, const auto& b) { return collator.compare(a.first, b.first) < 0; });
            // Writing back the index is enough: within a group the kind and date are the same, so
            // the keys still fit their places.
            for (size_t i = first; i < end; ++i)
                keyed[i].index = views[i - first].second;
        }
        first = end;
    }
    QList<RecoveryCandidate> sorted;
    sorted.reserve(candidates.size());
    // Each index occurs once, so no candidate is moved from twice. The name views are not used
    // after this point, because their strings move away with the candidates.
    for (const Keyed& k : keyed)
        sorted.append(std::move(candidates[k.index]));
    candidates = std::move(sorted);
}

} // namespace detail

QList<ExternalRecoveryVolume> mountedExternalVolumes()
{
    QList<ExternalRecoveryVolume> volumes;
    for (const QString& path : VolumeResources::mountedVolumePaths()) {
        const auto values = VolumeResources::values(path);
        // Tested before the disk information is fetched. A volume that does not state that it is
        // local is left out.
        if (!values || !values->volumeIsLocal.value_or(false))
            continue;
        const QVariantMap info = DiskUtility::info(path);
        if (detail::isVirtualDiskImage(info) || !detail::isExternalVolume(*values, info))
            continue;
        volumes << detail::makeVolume(path, *values, info, false);
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The stable sort keeps volumes with equal names in the order in which the mounts were listed.
    std::stable_sort(volumes.begin(), volumes.end(), [&collator](const auto& a, const auto& b) {
        return collator.compare(a.name, b.name) < 0;
    });
    return volumes;
}

ExternalRecoveryVolume manuallySelectedVolume(const QString& path)
{
    if (!isFolder(path))
        throw RecoveryError::sourceUnavailable(QStringLiteral("Choose a mounted folder or drive, not a file."));
    // Unlike the automatic list, a hand-picked folder does not have to look external. Missing
    // values are replaced by empty ones, so makeVolume uses its fallbacks.
    const auto values = VolumeResources::values(path).value_or(VolumeResources::Values{});
    return detail::makeVolume(path, values, std::nullopt, true);
}

// Builds the volume anew from its mount path, or returns nothing when the folder is gone or the
// device can no longer be identified.
std::optional<ExternalRecoveryVolume> refreshedVolume(const ExternalRecoveryVolume& volume)
{
    const QString location = standardized(volume.mountURL);
    if (!isFolder(location))
        return std::nullopt;
    const auto values = VolumeResources::values(location).value_or(VolumeResources::Values{});
    const QVariantMap info = DiskUtility::info(location);
    // The mount folder can outlast its mount, so a volume that had a device must still have one.
    // The old and new identifiers are not compared here; a change shows in the id of the returned
    // volume.
    if (volume.deviceIdentifier) {
        const auto identifier = text(info, QStringLiteral("DeviceIdentifier"));
        if (!identifier || identifier->isEmpty())
            return std::nullopt;
    }
    return detail::makeVolume(location, values, info, volume.isManuallySelected);
}

bool rawDeviceIsAvailable(const ExternalRecoveryVolume& volume)
{
    // The order matters: the identifier must exist and have the form of one before it is put into
    // a path under /dev.
    return volume.deviceIdentifier && DiskUtility::isDeviceIdentifier(*volume.deviceIdentifier) &&
           DiskUtility::isBlockDevice(QStringLiteral("/dev/") + *volume.deviceIdentifier);
}

MountKind mountKind(const ExternalRecoveryVolume& volume)
{
    // The lookup is by the mount that contains the path, so a folder deep inside a volume is
    // judged by that volume's mount.
    const auto mount = MountTable::mountContaining(standardized(volume.mountURL), MountTable::current());
    if (!mount)
        return MountKind::other;
    // Network file systems served through FUSE (sshfs) count as network.
    if (mount->isNetwork())
        return MountKind::network;
    // The prefix includes the dot, so "fuse.exfat" matches while the unrelated "fusectl" does not.
    if (mount->fileSystemType == QLatin1String("fuse") || mount->fileSystemType == QLatin1String("fuseblk") ||
        mount->fileSystemType.startsWith(QLatin1String("fuse.")))
        return MountKind::userSpaceDriver;
    return MountKind::other;
}

namespace {

// Copies a regular file (never through a link) under a temporary name and moves it into place.
QString copyFile(const QString& source, const QString& folder, const QString& target, RecoveryOutput::TakenNames& taken)
{
    // O_NOFOLLOW makes the open fail if the last part of the path is a symbolic link, so the copy
    // cannot be led to a file elsewhere.
    const int input = ::open(platform::FileNames::encode(source).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (input < 0)
        throw PlatformError::fromErrno(errno, source);
    // Closes the input on every way out, including the exceptions thrown by reading and writing
    // below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{input};
    RecoveryOutput::ExclusiveFile output(folder);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    while (true) {
        const ssize_t got = ::read(input, buffer.data(), size_t(buffer.size()));
        // A read interrupted by a signal is simply repeated. Other errors end the copy before
        // commitUnique, so nothing is moved to the target name.
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw PlatformError::fromErrno(errno, source);
        }
        if (got == 0)
            break;
        output.write(buffer.constData(), got);
    }
    // Comes after the last write, which would otherwise set the modification time again.
    output.copyTimesFrom(input);
    // Returns the path really used, which can differ from the target if that name is already
    // taken.
    return output.commitUnique(target, taken);
}

// What shows, during an export, that its source is still the one it started
// from: the folder, the mount that holds it and the device under that mount.
struct SourcePresence {
    // The defaults stand for a source that is gone: no folder, no mount and no device.
    bool folder = false;
    quint64 mountID = 0;
    QString device;
    bool operator==(const SourcePresence&) const = default;
};

SourcePresence presenceOf(const QString& root)
{
    // Called once before the first copy and again after a doubtful error. Both calls must get the
    // same root path for the comparison to mean anything.
    SourcePresence presence;
    presence.folder = isFolder(root);
    if (const auto mount = MountTable::mountContaining(root, MountTable::current())) {
        presence.mountID = mount->mountID;
        presence.device = DiskUtility::kernelName(mount->major, mount->minor);
    }
    return presence;
}

// Whether a failed copy shows that the source itself went away: its driver or
// device is gone outright, or the file is missing, or unreadable, and the
// source no longer stands as it did (cached facts of a dead driver can).
bool sourceIsGone(const SorvaneError& error, const QString& root, const SourcePresence& present)
{
    // Only system errors carry an errno value. Any other failure is taken to concern the one file.
    const auto* platformError = dynamic_cast<const PlatformError*>(&error);
    if (!platformError || platformError->domain() != PlatformError::posixDomain)
        return false;
    switch (platformError->code()) {
    // These three are conclusive by themselves. ENOTCONN is what a FUSE mount returns once its
    // driver has died.
    case ENODEV:
    case ENXIO:
    case ENOTCONN:
        return true;
    // These can also come from a single deleted file or one bad spot on the medium, so they count
    // only if the folder, mount or device has changed since the export began.
    case ENOENT:
    case ESTALE:
    case EIO:
        return presenceOf(root) != present;
    // Codes such as EACCES or ENOSPC leave the source standing and end up as a warning for the
    // file.
    default:
        return false;
    }
}

} // namespace

ScanResult scan(const ExternalRecoveryVolume& volume, const RecoveryCancellationToken* token, const Progress& progress)
{
    const QString root = standardized(volume.mountURL);
    if (!isFolder(root))
        throw RecoveryError::sourceUnavailable(volume.name + QStringLiteral(" is no longer available. Reconnect it and try again."));
    const QDateTime startedAt = QDateTime::currentDateTimeUtc();
    // The root directory is passed as an empty string. The access test below leaves it out,
    // because access fails on an empty path.
    const QByteArray rootBytes = platform::FileNames::encode(root == QLatin1String("/") ? QString() : root);
    // Listing a folder takes read permission and reaching the files in it takes search permission,
    // so both are tested before the walk starts.
    if (root != QLatin1String("/") && ::access(rootBytes.constData(), R_OK | X_OK) != 0)
        throw RecoveryError::sourceUnavailable(QStringLiteral("Sorvane could not read ") + volume.name + QStringLiteral("."));
    detail::ReadableWalkResult walk = detail::walkReadableFiles(
        rootBytes, {Limits::maximumVisitedItems, Limits::maximumCandidateCount}, token, progress);
    detail::sortCandidates(walk.candidates);
    if (progress)
        progress(1.0, QStringLiteral("Found %1 readable files").arg(walk.candidates.size()));
    RecoveryScanReport report{volume.name, startedAt, QDateTime::currentDateTimeUtc(), walk.visited,
                              int(walk.candidates.size()), walk.skipped, walk.reachedLimit};
    return {walk.candidates, report};
}

QStringList exportCandidates(const QList<RecoveryCandidate>& candidates, const ExternalRecoveryVolume& volume,
                             const QString& destination, const RecoveryCancellationToken* token, const Progress& progress)
{
    // This check and the next come before the folder is created, so a refused export leaves no
    // empty folder behind.
    if (candidates.isEmpty())
        throw RecoveryError::noCandidates();
    if (RecoveryOutput::liesOnSource(volume.mountURL, destination))
        throw RecoveryError::unsafeDestination(QStringLiteral(
            "Choose a different drive or folder. Sorvane never exports recovered files back onto the source media."));
    // A slash in the volume name would split the folder name into two levels: "A/B" becomes "A-B".
    QString base = volume.name;
    base.replace(QLatin1Char('/'), QLatin1Char('-'));
    const QString folder = RecoveryOutput::createUniqueFolder(standardized(destination), QStringLiteral("Sorvane-Recovered-") + base);
    QStringList outputs;
    // Shared by all copies and the report, so that names already given out in this export are
    // known to each of them.
    RecoveryOutput::TakenNames taken;
    QStringList warnings;
    const QString root = standardized(volume.mountURL);
    // Taken before the first copy, as the state that sourceIsGone compares against later.
    const SourcePresence present = presenceOf(root);
    // Captures by reference and is run when a report is written, so the number of exported files
    // is the one reached by then. Both the early stop and the normal end use it.
    const auto reportLines = [&] {
        return QStringList{
            QStringLiteral("Sorvane External Recovery Report"),
            QStringLiteral("Source: ") + volume.name,
            QStringLiteral("Source path: ") + root,
            QStringLiteral("Exported: %1 readable files").arg(outputs.size()),
            QStringLiteral("Date: ") + RecoveryTexts::isoNow(),
            QString(),
            QStringLiteral("This export copied files that were readable from the mounted source. It did not scan deleted "
                           "disk blocks, alter the source device, or guarantee recovery of deleted files."),
            QString(),
        };
    };
    const QString reportPath = folder + QStringLiteral("/Sorvane-Recovery-Report.txt");
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const RecoveryCandidate& candidate = candidates[i];
        // Tested between files, so a copy under way is finished first. Files already copied stay
        // in the folder, and no report is written.
        if (token && token->isCancelled())
            throw RecoveryError::cancelled();
        QStringList pieces;
        // Rebuilds the folder structure under the export folder. Dropping "." and ".." keeps a
        // path from climbing out of it: "../DCIM//a.jpg" leaves the pieces "DCIM" and "a.jpg".
        for (const QString& piece : candidate.relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            if (piece != QLatin1String(".") && piece != QLatin1String(".."))
                pieces << RecoveryOutput::safeFilename(piece);
        }
        // If nothing is left of the relative path, the file goes directly into the export folder
        // under its own name.
        const QString relative = pieces.isEmpty() ? RecoveryOutput::safeFilename(candidate.name()) : pieces.join(QLatin1Char('/'));
        const QString target = folder + QLatin1Char('/') + relative;
        const QString parent = QFileInfo(target).path();
        try {
            // The failed call may leave errno at 0, which would read as success, so EACCES takes
            // its place.
            if (!QDir().mkpath(parent))
                throw PlatformError::fromErrno(errno ? errno : EACCES, QStringLiteral("Could not create ") + parent);
            // The temporary file is created in the target's own folder. The list records the path
            // that copyFile returns, not the one asked for.
            outputs << copyFile(candidate.sourceURL, parent, target, taken);
        } catch (const SorvaneError& error) {
            // Once the source is gone every further file fails the same way:
            // the export ends here and says so once.
            if (sourceIsGone(error, root, present)) {
                const QString gone = volume.name + QStringLiteral(" is no longer mounted.");
                // Warnings from earlier files go into this report too, since the normal one at the
                // end is not reached.
                QStringList lines = reportLines() << warnings;
                lines << QStringLiteral("Export stopped: ") + gone +
                             QStringLiteral(" %1 of %2 selected files had been copied; the others were not.")
                                 .arg(outputs.size())
                                 .arg(candidates.size());
                // Written before the throw, so the folder explains itself even though the export
                // ends with an error.
                RecoveryOutput::writeReport(reportPath, lines, taken);
                throw RecoveryError::sourceLost(gone, outputs.size(), folder);
            }
            // The failure concerns this file alone, so the loop goes on with the next one.
            warnings << QStringLiteral("Could not export ") + candidate.name() + QStringLiteral(": ") + error.description();
        }
        // The fraction counts files attempted and the text counts files copied. With 4 files of
        // which one failed, the last call gives 1.0 and "Exported 3 of 4 files".
        if (progress)
            progress(double(i + 1) / double(candidates.size()),
                     QStringLiteral("Exported %1 of %2 files").arg(outputs.size()).arg(candidates.size()));
    }
    QStringList lines = reportLines();
    if (warnings.isEmpty())
        lines << QStringLiteral("No export warnings.");
    else
        lines << warnings;
    // The report comes last, when all warnings are known. Its path is not among the returned
    // outputs, which list just the recovered files.
    RecoveryOutput::writeReport(reportPath, lines, taken);
    return outputs;
}

} // namespace sorvane::ExternalRecoveryEngine
