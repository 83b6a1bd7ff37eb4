/*
 * Drives a helper program over its standard streams: start passes it the account, mount point and
 * count, reads one line for each process, then polls /proc until each is inside its exec. The
 * helper keeps them stuck until its standard input ends, which is how release stops it. The
 * destructor releases too, so a start that failed halfway is also cleaned up.
 */
#include "support/StuckProcess.h"

#include "support/StallingFuse.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

namespace sorvane::test {

QString StuckProcess::unavailable()
{
    if (::geteuid() != 0)
        return QStringLiteral("needs root, to mount a file system and start a process of another account");
    if (const char* reason = StallingFuse::unavailable())
        return QString::fromUtf8(reason);
    return {};
}

pid_t StuckProcess::start(const QString& folder, const QString& account, QString* error)
{
    const QList<pid_t> pids = start(folder, account, 1, error);
    return pids.isEmpty() ? -1 : pids.first();
}

QList<pid_t> StuckProcess::start(const QString& folder, const QString& account, int count, QString* error)
{
    const QString mountPoint = folder + QStringLiteral("/stuck-") + account;
    QDir().mkpath(mountPoint);
    m_process.setProgram(QStringLiteral(SORVANE_STUCK_EXEC));
    m_process.setArguments({account, mountPoint, QString::number(count)});
    m_process.start();
    // One deadline covers both reading the lines and the polling below: 100 processes get 10 s
    // plus 5 s.
    const QDeadlineTimer limit(10000 + 50 * qint64(count));
    QList<pid_t> pids;
    QStringList fdSlots;
    while (pids.size() < count) {
        // Output may arrive in pieces, so this waits for a whole line. A timeout or the helper's
        // end also leaves the loop, and the check below then rejects the empty or short line.
        while (!m_process.canReadLine() && m_process.waitForReadyRead(int(std::max<qint64>(1, limit.remainingTime())))) {
        }
        const QList<QByteArray> words = m_process.readLine().trimmed().split(' ');
        // "stuck 4711 5" gives pid 4711 and descriptor 5; "error mounting" has two words and gives
        // -1.
        const pid_t pid = words.size() == 3 && words[0] == "stuck" ? pid_t(words[1].toInt()) : -1;
        if (pid <= 0) {
            *error = QStringLiteral("the stuck process did not start: ") + QString::fromUtf8(words.join(' '))
                + QString::fromUtf8(m_process.readAllStandardError());
            return {};
        }
        pids.append(pid);
        fdSlots.append(QStringLiteral("/proc/%1/fdinfo/%2").arg(pid).arg(QString::fromUtf8(words[2])));
    }
    // Each exec has closed the descriptor's slot and waits in its close.
    for (const QString& slot : std::as_const(fdSlots)) {
        while (QFile::exists(slot) && !limit.hasExpired())
            QThread::msleep(10);
        if (QFile::exists(slot)) {
            *error = QStringLiteral("a process did not reach its exec");
            return {};
        }
    }
    return pids;
}

void StuckProcess::release()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // End of input makes the helper end its server, then the processes, and unmount. Killing it
    // skips those steps, so that comes only after 10 s.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

StuckProcess::~StuckProcess()
{
    release();
}

} // namespace sorvane::test
