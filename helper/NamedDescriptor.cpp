#include "NamedDescriptor.h"

#include "PeerDescriptors.h"
#include "platform/AdministratorApproval.h"

#include <QFile>
#include <QSet>
#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace sorvane::helperd::NamedDescriptor {

namespace {

// A mount table of many thousand mounts (a person's own namespaces) is still
// read whole; past this the file is refused rather than read on.
constexpr qint64 mountTableLimit = 16 * 1024 * 1024;

std::optional<QByteArray> readBounded(const QString& path, qint64 limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return std::nullopt;
    QByteArray text;
    for (;;) {
        const QByteArray part = file.read(1 << 16);
        if (part.isEmpty())
            break;
        text += part;
        if (text.size() > limit)
            return std::nullopt;
    }
    return text;
}

// Mountinfo escapes spaces and the like as \ooo.
QByteArray unescaped(const QByteArray& field)
{
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int value = field.mid(i + 1, 3).toInt(&ok, 8);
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

// The process a pidfd names, as this daemon's namespace numbers it.
pid_t pidOf(int pidfd)
{
    const auto info = readBounded(QStringLiteral("/proc/self/fdinfo/%1").arg(pidfd), 4096);
    if (!info)
        return 0;
    for (const QByteArray& line : info->split('\n')) {
        if (line.startsWith("Pid:"))
            return pid_t(line.mid(4).trimmed().toInt());
    }
    return 0;
}

bool alive(int pidfd)
{
    return ::syscall(SYS_pidfd_send_signal, pidfd, 0, nullptr, 0) == 0;
}

const QSet<QByteArray>& diskFileSystems()
{
    static const QSet<QByteArray> names {"ext2", "ext3", "ext4", "xfs", "btrfs", "vfat", "msdos", "exfat", "f2fs",
                                         "ntfs3", "jfs", "reiserfs", "hfsplus", "nilfs2", "udf", "iso9660"};
    return names;
}

} // namespace

std::optional<Mount> find(const QByteArray& mountTable, quint64 id)
{
    const QByteArray prefix = QByteArray::number(id) + ' ';
    qsizetype start = 0;
    while (start < mountTable.size()) {
        qsizetype end = mountTable.indexOf('\n', start);
        if (end < 0)
            end = mountTable.size();
        if (mountTable.mid(start, prefix.size()) == prefix) {
            const QList<QByteArray> fields = mountTable.mid(start, end - start).split(' ');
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
        start = end + 1;
    }
    return std::nullopt;
}

std::optional<quint64> mountIdOf(const QByteArray& fdinfo)
{
    for (const QByteArray& line : fdinfo.split('\n')) {
        if (line.startsWith("mnt_id:")) {
            bool ok = false;
            const quint64 id = line.mid(7).trimmed().toULongLong(&ok);
            return ok ? std::optional<quint64>(id) : std::nullopt;
        }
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

QString notOnLocalDisk()
{
    return QStringLiteral("Sorvane reads a disk image only from a file on a local disk, not from a network, FUSE or "
                          "overlay file system: copy the image to a local disk, attach the copy and scan again.");
}

Taken take(int connection, const ClientCheck::PeerIdentity& peer, int number)
{
    Taken taken;
    const int pidfd = ClientCheck::pinProcess(connection, peer.pid);
    if (pidfd < 0)
        return taken;
    std::optional<Mount> mount;
    // Read while the process is pinned: the same process before and after,
    // started when the connection's peer started.
    if (pidOf(pidfd) == peer.pid && platform::AdministratorApproval::detail::startTicks(peer.pid) == peer.startTicks) {
        const auto fdinfo = readBounded(QStringLiteral("/proc/%1/fdinfo/%2").arg(peer.pid).arg(number), 64 * 1024);
        const auto id = fdinfo ? mountIdOf(*fdinfo) : std::nullopt;
        const auto table = id ? readBounded(QStringLiteral("/proc/%1/mountinfo").arg(peer.pid), mountTableLimit) : std::nullopt;
        if (table && alive(pidfd))
            mount = find(*table, *id);
    }
    if (!mount) {
        ::close(pidfd);
        return taken;
    }
    const bool deviceNodes = mount->fileSystem == "devtmpfs";
    if (!deviceNodes && !isLocalDisk(*mount)) {
        ::close(pidfd);
        taken.refusal = notOnLocalDisk();
        return taken;
    }
    const int copy = PeerDescriptors::takeFrom(pidfd, number, mount->id, deviceNodes, peer.uid);
    ::close(pidfd);
    if (copy < 0)
        return taken;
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
