// A process stuck in exec: it holds a close-on-exec file of a file system whose
// server never answers a FLUSH and execs /bin/sleep. The exec then waits in
// that close while holding the process's exec lock, so reads of its /proc
// stat, exe, io and smaps_rollup wait too, for as long as the server is silent.
//
//   sorvane_stuck_exec <own|nobody> <mount point>
//
// This program mounts the file system, serves it from a child, opens its file
// and starts the process that execs; with "nobody" (run as root) that process
// drops to that account first, keeping the open file. Prints
// "stuck <pid> <descriptor>"; the exec is stuck once /proc/<pid>/fdinfo/<descriptor>
// is gone. When standard input ends it ends the server (which ends every wait
// on it), then the process, reaps both and unmounts.
#include "support/StallingFuse.h"

#include <fcntl.h>
#include <grp.h>
#include <string>
#include <sys/mount.h>

namespace {

void end(pid_t pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: sorvane_stuck_exec <own|nobody> <mount point>\n");
        return 2;
    }
    const bool dropsToNobody = std::string(argv[1]) == "nobody";
    const int fuse = sorvane::test::StallingFuse::mount(argv[2]);
    if (fuse < 0) {
        std::printf("error mounting\n");
        return 1;
    }
    const pid_t server = ::fork();
    if (server == 0) {
        sorvane::test::StallingFuse::serve(fuse);
        ::_exit(0);
    }
    // Only the server holds the connection: its end must end every wait.
    ::close(fuse);
    const std::string file = std::string(argv[2]) + "/file";
    // Never closed here: a close would wait on the server as the exec does.
    const int held = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    const pid_t stuck = held >= 0 && server > 0 ? ::fork() : -1;
    if (stuck == 0) {
        constexpr uid_t nobody = 65534;
        if (dropsToNobody && (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0
                              || ::setresuid(nobody, nobody, nobody) != 0))
            ::_exit(1);
        ::execl("/bin/sleep", "sleep", "3600", static_cast<char*>(nullptr));
        ::_exit(1);
    }
    if (stuck < 0) {
        std::printf("error starting: %s\n", std::strerror(errno));
        end(server);
        return 1;
    }
    std::printf("stuck %d %d\n", int(stuck), held);
    std::fflush(stdout);
    for (char byte;;) {
        const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
        if (got == 0 || (got < 0 && errno != EINTR))
            break;
    }
    end(server);
    end(stuck);
    ::umount2(argv[2], MNT_DETACH);
    return 0;
}
