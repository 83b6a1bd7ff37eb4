// A process stuck in exec: it holds a close-on-exec file of a file system whose
// server never answers a FLUSH and execs /bin/sleep. The exec then waits in
// that close while holding the process's exec lock, so reads of its /proc
// stat, exe, io and smaps_rollup wait too, for as long as the server is silent.
//
//   sorvane_stuck_exec <own|nobody|user id> <mount point> [count]
//
// This program mounts the file system, serves it from a child, opens its file
// and starts the processes (one, or count) that exec; with "nobody" or a user
// id (run as root; the id need not name an account) each drops to that
// account first, keeping the open file. Prints "stuck <pid> <descriptor>" for
// each; an exec is stuck once /proc/<pid>/fdinfo/<descriptor> is gone. When
// standard input ends it ends the server (which ends every wait on it), then
// the processes, reaps them all and unmounts.
#include "support/StallingFuse.h"

#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <string>
#include <sys/mount.h>
#include <vector>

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
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: sorvane_stuck_exec <own|nobody|user id> <mount point> [count]\n");
        return 2;
    }
    const std::string account = argv[1];
    const bool drops = account != "own";
    const uid_t user = account == "nobody" ? 65534 : uid_t(std::strtoul(account.c_str(), nullptr, 10));
    const int count = argc == 4 ? std::atoi(argv[3]) : 1;
    if (count < 1 || (drops && user == 0)) {
        std::fprintf(stderr, "sorvane_stuck_exec: bad account or count\n");
        return 2;
    }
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
    // Each process's exec closes its own copy of the descriptor, and each close
    // waits on the server.
    std::vector<pid_t> stuck;
    for (int i = 0; i < count; ++i) {
        const pid_t child = held >= 0 && server > 0 ? ::fork() : -1;
        if (child == 0) {
            if (drops && (::setgroups(0, nullptr) != 0 || ::setresgid(user, user, user) != 0
                          || ::setresuid(user, user, user) != 0))
                ::_exit(1);
            ::execl("/bin/sleep", "sleep", "3600", static_cast<char*>(nullptr));
            ::_exit(1);
        }
        if (child < 0) {
            std::printf("error starting: %s\n", std::strerror(errno));
            end(server);
            for (const pid_t pid : stuck)
                end(pid);
            return 1;
        }
        stuck.push_back(child);
        std::printf("stuck %d %d\n", int(child), held);
    }
    std::fflush(stdout);
    for (char byte;;) {
        const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
        if (got == 0 || (got < 0 && errno != EINTR))
            break;
    }
    end(server);
    for (const pid_t pid : stuck)
        end(pid);
    ::umount2(argv[2], MNT_DETACH);
    return 0;
}
