#pragma once

#include <QList>
#include <QProcess>
#include <QString>

#include <sys/types.h>

namespace sorvane::test {

// A process stuck in exec (see StuckExec.cpp): reads of its /proc stat, exe
// and smaps_rollup wait until it is released. Needs root, /dev/fuse and
// fusermount3. Released, reaped and unmounted when the object goes.
class StuckProcess {
public:
    // Why none can be started here; empty when one can.
    static QString unavailable();
    // Starts one under the folder, as this account ("own") or as nobody
    // ("nobody"), and waits (up to 10 s) until its exec is stuck. Its pid, or
    // -1 with `error` set.
    pid_t start(const QString& folder, const QString& account, QString* error);
    // The same with `count` processes, of "own", "nobody" or a user id (which
    // need not name an account), waiting until every exec is stuck (up to
    // 10 s, and 50 ms more for each); their pids, or none with `error` set.
    QList<pid_t> start(const QString& folder, const QString& account, int count, QString* error);
    // Ends the wait and the process; returns once both are gone.
    void release();
    ~StuckProcess();

private:
    QProcess m_process;
};

} // namespace sorvane::test
