#pragma once

// A FUSE file system any account can mount by itself (through the setuid
// fusermount3) holding one file, "file", whose server answers everything but
// FLUSH: every close of a descriptor of that file then waits on the server.
// With the write-back cache it also leaves every WRITE unanswered and answers
// only its own account's FLUSH: once a page of the file is dirty, every close
// and every last release of the file waits for good, beyond any signal.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/fuse.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace sorvane::test::StallingFuse {

inline const char* fusermount()
{
    for (const char* path : {"/usr/bin/fusermount3", "/bin/fusermount3"}) {
        if (::access(path, X_OK) == 0)
            return path;
    }
    return nullptr;
}

// Why no account can mount one here; nullptr when it can.
inline const char* unavailable()
{
    if (::access("/dev/fuse", F_OK) != 0)
        return "/dev/fuse is missing";
    if (!fusermount())
        return "fusermount3 is not installed (package fuse3)";
    return nullptr;
}

// Mounts an empty file system at `mountPoint` as the calling account; the
// server's /dev/fuse descriptor, or -1.
inline int mount(const char* mountPoint)
{
    const char* program = fusermount();
    int pair[2];
    if (!program || ::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pair[0]);
        char variable[32];
        std::snprintf(variable, sizeof(variable), "_FUSE_COMMFD=%d", pair[1]);
        char* const environment[] = {variable, nullptr};
        ::execle(program, program, "-o", "rw,nosuid,nodev,fsname=stalling,subtype=stalling", "--", mountPoint,
                 static_cast<char*>(nullptr), environment);
        ::_exit(127);
    }
    ::close(pair[1]);
    int fuse = -1;
    if (child > 0) {
        char byte;
        iovec part {&byte, 1};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
        msghdr message {};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof(control);
        if (::recvmsg(pair[0], &message, MSG_CMSG_CLOEXEC) > 0) {
            const cmsghdr* header = CMSG_FIRSTHDR(&message);
            if (header && header->cmsg_type == SCM_RIGHTS)
                std::memcpy(&fuse, CMSG_DATA(header), sizeof(int));
        }
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    ::close(pair[0]);
    return fuse;
}

// Mounts at `mountPoint` a FUSE file system of account `owner` (as the caller's
// user namespace names it) with no server: the descriptor of `fuseDevice`
// opened for it is closed at once, so its connection answers nothing, waits
// on nothing, and stays listed until it is unmounted. Whether it was mounted.
inline bool mountUnserved(const char* fuseDevice, const char* mountPoint, unsigned owner)
{
    const int fuse = ::open(fuseDevice, O_RDWR | O_CLOEXEC);
    char options[96];
    std::snprintf(options, sizeof(options), "fd=%d,rootmode=40000,user_id=%u,group_id=%u", fuse, owner, owner);
    const bool mounted = fuse >= 0 && ::mount("unserved", mountPoint, "fuse.unserved", MS_NOSUID | MS_NODEV, options) == 0;
    if (fuse >= 0)
        ::close(fuse);
    return mounted;
}

inline void reply(int fuse, const fuse_in_header& request, int error, const void* payload = nullptr, size_t size = 0)
{
    fuse_out_header header {};
    header.len = uint32_t(sizeof(header) + (error ? 0 : size));
    header.error = -error;
    header.unique = request.unique;
    iovec parts[2] = {{&header, sizeof(header)}, {const_cast<void*>(payload), error ? 0 : size}};
    (void)!::writev(fuse, parts, 2);
}

inline fuse_attr attributes(uint64_t node)
{
    fuse_attr attr {};
    attr.ino = node;
    attr.mode = node == FUSE_ROOT_ID ? (S_IFDIR | 0755) : (S_IFREG | 0644);
    attr.nlink = node == FUSE_ROOT_ID ? 2 : 1;
    attr.size = node == FUSE_ROOT_ID ? 0 : 4096;
    attr.uid = ::getuid();
    attr.gid = ::getgid();
    attr.blksize = 4096;
    return attr;
}

// The thread group of process (or thread) `pid`, or 0.
inline pid_t threadGroupOf(pid_t pid)
{
    char path[48];
    std::snprintf(path, sizeof(path), "/proc/%d/status", int(pid));
    FILE* status = std::fopen(path, "re");
    if (!status)
        return 0;
    char line[256];
    pid_t group = 0;
    while (std::fgets(line, sizeof(line), status)) {
        if (std::sscanf(line, "Tgid: %d", &group) == 1)
            break;
    }
    std::fclose(status);
    return group;
}

// Serves `fuse` until it is unmounted or its connection aborted, never
// answering a FLUSH (with `writeback`: but its own account's; `healthy`:
// answering every one; `answeredGroup`: but those of that process's threads,
// whoever's credentials a stacking file system gives them; `allButRoot`: but
// root's) or a WRITE. Each FLUSH left unanswered is told on `notice` as a
// line, when given.
inline void serve(int fuse, bool writeback = false, bool healthy = false, pid_t answeredGroup = 0, int notice = -1,
                  bool allButRoot = false)
{
    std::vector<char> buffer(FUSE_MIN_READ_BUFFER + (1 << 20));
    constexpr uint64_t file = 2;
    for (;;) {
        const ssize_t got = ::read(fuse, buffer.data(), buffer.size());
        if (got < 0 && (errno == EINTR || errno == ENOENT || errno == EAGAIN))
            continue;
        if (got < ssize_t(sizeof(fuse_in_header)))
            return;
        fuse_in_header request;
        std::memcpy(&request, buffer.data(), sizeof(request));
        const char* argument = buffer.data() + sizeof(fuse_in_header);
        switch (request.opcode) {
        case FUSE_INIT: {
            fuse_init_in in {};
            std::memcpy(&in, argument, std::min(sizeof(in), size_t(got) - sizeof(fuse_in_header)));
            fuse_init_out out {};
            out.major = FUSE_KERNEL_VERSION;
            out.minor = FUSE_KERNEL_MINOR_VERSION;
            out.max_readahead = in.max_readahead;
            out.max_background = 16;
            out.congestion_threshold = 12;
            out.max_write = 4096;
            out.time_gran = 1;
            if (writeback)
                out.flags = in.flags & FUSE_WRITEBACK_CACHE;
            reply(fuse, request, 0, &out, sizeof(out));
            break;
        }
        case FUSE_LOOKUP: {
            if (std::strcmp(argument, "file") != 0) {
                reply(fuse, request, ENOENT);
                break;
            }
            fuse_entry_out out {};
            out.nodeid = file;
            out.entry_valid = out.attr_valid = 3600;
            out.attr = attributes(file);
            reply(fuse, request, 0, &out, sizeof(out));
            break;
        }
        case FUSE_GETATTR: {
            fuse_attr_out out {};
            out.attr_valid = 3600;
            out.attr = attributes(request.nodeid);
            reply(fuse, request, 0, &out, sizeof(out));
            break;
        }
        case FUSE_OPEN: {
            fuse_open_out out {};
            out.fh = 1;
            reply(fuse, request, 0, &out, sizeof(out));
            break;
        }
        case FUSE_READ: {
            fuse_read_in in {};
            std::memcpy(&in, argument, sizeof(in));
            const std::vector<char> zeros(in.offset >= 4096 ? 0 : std::min<uint64_t>(in.size, 4096 - in.offset));
            reply(fuse, request, 0, zeros.data(), zeros.size());
            break;
        }
        case FUSE_STATFS: {
            // An overlay asks before it takes the file system as a layer.
            fuse_statfs_out out {};
            out.st.bsize = out.st.frsize = 4096;
            out.st.namelen = 255;
            reply(fuse, request, 0, &out, sizeof(out));
            break;
        }
        case FUSE_RELEASE:
        case FUSE_RELEASEDIR:
            reply(fuse, request, 0);
            break;
        case FUSE_FLUSH:
            if (healthy || (writeback && request.uid == ::getuid()) || (allButRoot && request.uid != 0) ||
                (answeredGroup > 0 && threadGroupOf(pid_t(request.pid)) == answeredGroup))
                reply(fuse, request, 0);
            else if (notice >= 0)
                (void)!::write(notice, "flush unanswered\n", 17);
            break;
        case FUSE_WRITE:
            if (!writeback)
                reply(fuse, request, ENOSYS);
            break;
        case FUSE_FORGET:
        case FUSE_BATCH_FORGET:
        case FUSE_INTERRUPT:
            break;
        default:
            reply(fuse, request, ENOSYS);
            break;
        }
    }
}

} // namespace sorvane::test::StallingFuse
