#include "platform/TerminationSignals.h"

#include <QObject>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace sorvane::platform::TerminationSignals {

namespace {

constexpr std::array<int, 3> endingSignals {SIGTERM, SIGINT, SIGHUP};

// The handler may only write: the signal's number goes down a pipe that the
// event loop reads. Kept for the life of the process once made.
int wakeWrite = -1;

void onSignal(int number)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(wakeWrite, &byte, 1);
    errno = saved;
}

// Reads the pipe and calls `quit`; puts the replaced handlers back when it goes.
class Watcher : public QObject {
public:
    Watcher(QObject* context, int readEnd, std::function<void()> quit)
        : QObject(context), m_read(readEnd), m_quit(std::move(quit)), m_notifier(readEnd, QSocketNotifier::Read, this)
    {
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        // The next one of the same kind gets the default again.
        action.sa_flags = SA_RESTART | SA_RESETHAND;
        for (size_t i = 0; i < endingSignals.size(); ++i)
            ::sigaction(endingSignals[i], &action, &m_replaced[i]);
        connect(&m_notifier, &QSocketNotifier::activated, this, [this] {
            unsigned char byte = 0;
            bool any = false;
            while (::read(m_read, &byte, 1) == 1)
                any = true;
            if (any && m_quit)
                m_quit();
        });
    }
    ~Watcher() override
    {
        for (size_t i = 0; i < endingSignals.size(); ++i)
            ::sigaction(endingSignals[i], &m_replaced[i], nullptr);
    }

private:
    int m_read;
    std::function<void()> m_quit;
    QSocketNotifier m_notifier;
    std::array<struct sigaction, endingSignals.size()> m_replaced {};
};

int readEnd()
{
    static const int end = [] {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
            return -1;
        wakeWrite = ends[1];
        return ends[0];
    }();
    return end;
}

} // namespace

void quitOn(QObject* context, std::function<void()> quit)
{
    const int end = readEnd();
    if (end < 0 || !context)
        return;
    new Watcher(context, end, std::move(quit));
}

} // namespace sorvane::platform::TerminationSignals
