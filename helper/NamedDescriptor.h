#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The one file of a peer's that a request needs (a disk image's backing file),
// taken from the peer's own table by the number the request names, instead of
// being received: nothing the peer chooses enters the daemon unasked. Only a
// regular file or block device on a local disk's file system is taken, so the
// daemon never holds a file whose close could wait on a server someone runs.
namespace sorvane::helperd {
class Peer;
}

namespace sorvane::helperd::NamedDescriptor {

// What the peer's mount table says of one mount.
struct Mount {
    quint64 id = 0;
    unsigned major = 0;
    unsigned minor = 0;
    QByteArray fileSystem;
    QByteArray source;
};

// The mount `id` in the text of a /proc/<pid>/mountinfo, or nothing.
std::optional<Mount> find(QByteArrayView mountTable, quint64 id);

// A file system on a local disk: one of the kernel's disk file systems, on a
// block device that is not a loop or network block device. FUSE, overlay and
// other stacking, network and memory file systems are not.
bool isLocalDisk(const Mount& mount);

// What asking for a peer's descriptor found.
struct Taken {
    // The daemon's own copy (close-on-exec), or -1.
    int fd = -1;
    // Set when the file is not on a local disk: the peer is told so.
    QString refusal;
};

// Takes descriptor `number` of `peer`: only a regular file or block device
// (told from its type, before anything else is read), whose mount, looked up
// in the peer's mount table, is a local disk. The copy is made by the process
// that holds what peers leave, which keeps it unless it is a regular file or
// block device on that very mount (the number may name another file by then);
// the copy's mount is checked again here. A copy KeptCopies kept of that very
// open file, from a read it served, is used instead of a take.
Taken take(const Peer& peer, int number);

// What a peer is told when its file is on no local disk, and when no holder
// could take it in time.
QString notOnLocalDisk();
QString notTakenInTime();

} // namespace sorvane::helperd::NamedDescriptor
