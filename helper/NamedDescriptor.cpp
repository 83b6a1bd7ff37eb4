#include "NamedDescriptor.h"

#include "KeptCopies.h"
#include "Peer.h"
#include "PeerDescriptors.h"

#include <QSet>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace sorvane::helperd::NamedDescriptor {

namespace {

// Mountinfo escapes spaces and the like as \ooo.
QByteArray unescaped(QByteArrayView field)
{
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int value = field.sliced(i + 1, 3).toByteArray().toInt(&ok, 8);
            if (ok) {
                out += char(value);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

const QSet<QByteArray>& diskFileSystems()
{
    static const QSet<QByteArray> names {"ext2", "ext3", "ext4", "xfs", "btrfs", "vfat", "msdos", "exfat", "f2fs",
                                         "ntfs3", "jfs", "reiserfs", "hfsplus", "nilfs2", "udf", "iso9660"};
    return names;
}

// The mount `id` if `line` of a mount table is its line.
std::optional<Mount> mountLine(QByteArrayView line, quint64 id)
{
    // Most lines are another mount's: told from the first field alone.
    quint64 number = 0;
    qsizetype digits = 0;
    for (; digits < line.size() && digits < 20 && line[digits] >= '0' && line[digits] <= '9'; ++digits)
        number = number * 10 + quint64(line[digits] - '0');
    if (digits == 0 || digits >= line.size() || line[digits] != ' ' || number != id)
        return std::nullopt;
    const QList<QByteArray> fields = line.toByteArray().split(' ');
    const qsizetype separator = fields.indexOf("-");
    if (fields.size() < 6 || separator < 6 || separator + 2 >= fields.size())
        return std::nullopt;
    const QList<QByteArray> numbers = fields[2].split(':');
    bool majorOk = false;
    bool minorOk = false;
    Mount mount;
    mount.id = id;
    mount.major = numbers.value(0).toUInt(&majorOk);
    mount.minor = numbers.value(1).toUInt(&minorOk);
    mount.fileSystem = unescaped(fields[separator + 1]);
    mount.source = unescaped(fields[separator + 2]);
    if (numbers.size() != 2 || !majorOk || !minorOk)
        return std::nullopt;
    return mount;
}

// What the kernel says of the mount `uniqueId` of the mount namespace `space`
// (statmount, Linux 6.11 and later for another namespace than the daemon's):
// the same as its mount table line, at the cost of one call however many
// mounts there are. Nothing where the kernel cannot tell.
std::optional<Mount> askKernel(quint64 uniqueId, quint64 space)
{
    struct Request {
        quint32 size = 32;
        quint32 spare = 0;
        quint64 mountId = 0;
        quint64 wanted = 0;
        quint64 space = 0;
    };
    // The fixed part of the answer, up to the fields read here; its strings
    // follow at 512 bytes.
    struct Answer {
        quint32 size;
        quint32 options;
        quint64 mask;
        quint32 deviceMajor;
        quint32 deviceMinor;
        quint64 magic;
        quint32 flags;
        quint32 fileSystem;
        quint64 mountId;
        quint64 parentId;
        quint32 oldMountId;
        quint32 oldParentId;
        quint64 attributes;
        quint64 propagation;
        quint64 peerGroup;
        quint64 master;
        quint64 propagateFrom;
        quint32 root;
        quint32 mountPoint;
        quint64 namespaceId;
        quint32 subtype;
        quint32 source;
    };
    constexpr quint64 basics = 0x1 | 0x2;   // STATMOUNT_SB_BASIC | STATMOUNT_MNT_BASIC
    constexpr quint64 typeAndSource = 0x20 | 0x200; // STATMOUNT_FS_TYPE | STATMOUNT_SB_SOURCE
    constexpr size_t strings = 512;
    constexpr long statmountCall = 457;
    Request request;
    request.mountId = uniqueId;
    request.wanted = basics | typeAndSource;
    request.space = space;
    alignas(8) char answer[strings + 2 * 4096];
    if (::syscall(statmountCall, &request, answer, sizeof(answer), 0) != 0)
        return std::nullopt;
    Answer head;
    std::memcpy(&head, answer, sizeof(head));
    if ((head.mask & (basics | typeAndSource)) != (basics | typeAndSource) || head.size > sizeof(answer) ||
        head.mountId != uniqueId)
        return std::nullopt;
    const auto text = [&](quint32 offset) {
        const size_t at = strings + offset;
        return at < head.size ? QByteArray(answer + at, qstrnlen(answer + at, head.size - at)) : QByteArray();
    };
    Mount mount;
    mount.id = head.oldMountId;
    mount.major = head.deviceMajor;
    mount.minor = head.deviceMinor;
    mount.fileSystem = text(head.fileSystem);
    mount.source = text(head.source);
    return mount;
}


} // namespace

std::optional<Mount> find(QByteArrayView mountTable, quint64 id)
{
    for (qsizetype start = 0; start < mountTable.size();) {
        qsizetype end = mountTable.indexOf('\n', start);
        if (end < 0)
            end = mountTable.size();
        if (const auto mount = mountLine(mountTable.sliced(start, end - start), id))
            return mount;
        start = end + 1;
    }
    return std::nullopt;
}

bool isLocalDisk(const Mount& mount)
{
    // Memory file systems (a /tmp on tmpfs) have no server a close could wait on.
    if (mount.fileSystem == "tmpfs" || mount.fileSystem == "ramfs")
        return true;
    if (!diskFileSystems().contains(mount.fileSystem))
        return false;
    if (mount.major != 0)
        return !PeerDescriptors::isServedBlockDevice(mount.major, mount.minor);
    // A file system of several devices (btrfs) has a number of its own: its
    // source names the first device.
    struct stat device {};
    return mount.source.startsWith("/dev/") && ::stat(mount.source.constData(), &device) == 0 && S_ISBLK(device.st_mode) &&
           !PeerDescriptors::isServedBlockDevice(major(device.st_rdev), minor(device.st_rdev));
}

QString notTakenInTime()
{
    return QStringLiteral("Sorvane's Recovery Reader could not take the image's file in time, as it is busy or your "
                          "process was changing programs. Nothing was refused; try again in a moment.");
}

QString notOnLocalDisk()
{
    return QStringLiteral("Sorvane reads a disk image only from a file on a local disk, not from a network, FUSE or "
                          "overlay file system: copy the image to a local disk, attach the copy and scan again.");
}

Taken take(const Peer& peer, int number)
{
    Taken taken;
    if ((taken.fd = KeptCopies::reuse(peer, number)) >= 0)
        return taken;
    // Told from the file's type alone: anything but a regular file or block
    // device (an epoll whose listing would run to megabytes, a socket) is
    // refused before the mount table is read.
    auto file = peer.descriptor(number, true);
    const bool unique = file.has_value();
    if (!unique)
        file = peer.descriptor(number);
    if (!file || !(S_ISREG(file->stx_mode) || S_ISBLK(file->stx_mode)))
        return taken;
    // Asked of the kernel where it can tell; else the peer's mount table, read
    // up to the file's mount and no further.
    std::optional<Mount> mount;
    if (unique) {
        if (const auto space = peer.mountNamespace())
            mount = askKernel(file->stx_mnt_id, *space);
        // The table names mounts by their other number.
        if (!mount && !(file = peer.descriptor(number)))
            return taken;
    }
    if (!mount) {
        peer.eachMount([&](QByteArrayView line) {
            mount = mountLine(line, file->stx_mnt_id);
            return !mount;
        });
    }
    if (!mount)
        return taken;
    const bool deviceNodes = mount->fileSystem == "devtmpfs";
    if (!deviceNodes && !isLocalDisk(*mount)) {
        taken.refusal = notOnLocalDisk();
        return taken;
    }
    const int pidfd = peer.openPidfd();
    if (pidfd < 0)
        return taken;
    const auto [copy, answered] = PeerDescriptors::takeFrom(pidfd, number, mount->id, deviceNodes, peer.uid());
    ::close(pidfd);
    if (copy < 0) {
        // No holder could take it in time: said so, not as a refusal of the file.
        if (!answered)
            taken.refusal = notTakenInTime();
        return taken;
    }
    struct statx info {};
    if (::statx(copy, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_TYPE | STATX_MNT_ID, &info) != 0 ||
        (info.stx_mask & STATX_MNT_ID) == 0 || info.stx_mnt_id != mount->id) {
        // The holder checked it already: a local disk's file, closed here.
        ::close(copy);
        return taken;
    }
    taken.fd = copy;
    return taken;
}

} // namespace sorvane::helperd::NamedDescriptor
