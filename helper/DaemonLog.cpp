#include "DaemonLog.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <csignal>
#include <pthread.h>
#include <deque>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace sorvane::helperd::DaemonLog {

namespace {

constexpr size_t heldAtMost = 256 * 1024;

void writeAll(const std::string& text)
{
    size_t at = 0;
    while (at < text.size()) {
        const ssize_t wrote = ::write(STDERR_FILENO, text.data() + at, text.size() - at);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return;
        at += size_t(wrote);
    }
}

struct Queue {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::string> lines;
    size_t bytes = 0;
    unsigned long dropped = 0;
    // Lines taken by the writer and not yet written.
    bool writing = false;
};

// The process whose thread writes (0 before the first line, -1 when no thread
// could start). A process forked from it has no such thread: it writes its
// lines itself, without touching the queue's lock, which the fork may have
// copied held.
std::atomic<pid_t> writer {0};
std::once_flag started;

Queue& queue()
{
    static Queue* const shared = new Queue;
    return *shared;
}

void run(Queue& shared)
{
    std::unique_lock lock(shared.mutex);
    for (;;) {
        shared.changed.wait(lock, [&] { return !shared.lines.empty() || shared.dropped > 0; });
        std::deque<std::string> taken;
        taken.swap(shared.lines);
        shared.bytes = 0;
        if (shared.dropped > 0) {
            taken.push_back(std::to_string(shared.dropped) + " more log lines were not written: the log did not take them in time.\n");
            shared.dropped = 0;
        }
        shared.writing = true;
        lock.unlock();
        for (const std::string& one : taken)
            writeAll(one);
        lock.lock();
        shared.writing = false;
        shared.changed.notify_all();
    }
}

} // namespace

void line(const char* text)
{
    std::string one(text);
    one += '\n';
    const pid_t self = ::getpid();
    if (writer.load() == 0) {
        std::call_once(started, [self] {
            // The writer takes no signal: one meant for the process (a stop's
            // SIGTERM, which the daemon waits for on a thread of its own) must
            // never end it here by its default action.
            sigset_t all;
            sigset_t before;
            sigfillset(&all);
            pthread_sigmask(SIG_BLOCK, &all, &before);
            try {
                std::thread(run, std::ref(queue())).detach();
                writer = self;
            } catch (const std::system_error&) {
                writer = -1;
            }
            pthread_sigmask(SIG_SETMASK, &before, nullptr);
        });
    }
    if (writer.load() != self) {
        writeAll(one);
        return;
    }
    Queue& shared = queue();
    {
        const std::lock_guard lock(shared.mutex);
        if (shared.bytes + one.size() > heldAtMost) {
            ++shared.dropped;
            return;
        }
        shared.bytes += one.size();
        shared.lines.push_back(std::move(one));
    }
    shared.changed.notify_all();
}

void flush(std::chrono::milliseconds within)
{
    if (writer.load() != ::getpid())
        return;
    Queue& shared = queue();
    std::unique_lock lock(shared.mutex);
    shared.changed.wait_for(lock, within, [&] { return shared.lines.empty() && shared.dropped == 0 && !shared.writing; });
}

} // namespace sorvane::helperd::DaemonLog
