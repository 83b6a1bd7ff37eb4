#include "support/FixtureApp.h"

#include "platform/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <stdexcept>
#include <unistd.h>

namespace sorvane::test {

QString makeFixtureApp(const QString& bundlePath, const QString& executableName, const QVariantMap& infoPlist,
                       const QString& program)
{
    const QString macOS = bundlePath + QStringLiteral("/Contents/MacOS");
    if (!QDir().mkpath(macOS))
        throw std::runtime_error("cannot create the fixture bundle");
    const QString executable = macOS + QLatin1Char('/') + executableName;
    if (!QFile::copy(QFileInfo(program).canonicalFilePath(), executable))
        throw std::runtime_error("cannot copy the fixture executable");
    QFile::setPermissions(executable, QFile::permissions(executable) | QFileDevice::ExeOwner);
    if (!infoPlist.isEmpty()
        && !platform::PropertyList::writeFile(bundlePath + QStringLiteral("/Contents/Info.plist"), infoPlist,
                                              platform::PropertyList::Format::Xml))
        throw std::runtime_error("cannot write the fixture Info.plist");
    return executable;
}

OwnedProcesses::~OwnedProcesses()
{
    for (auto& process : m_processes) {
        if (process->state() != QProcess::NotRunning) {
            // The whole group the test started, helpers the fixture spawned included.
            ::kill(-pid_t(process->processId()), SIGKILL);
            process->kill();
            process->waitForFinished(10000);
        }
    }
}

QProcess& OwnedProcesses::add()
{
    m_processes.push_back(std::make_unique<QProcess>());
    return *m_processes.back();
}

qint64 OwnedProcesses::start(const QString& program, const QStringList& arguments)
{
    auto process = std::make_unique<QProcess>();
    process->setProgram(program);
    process->setArguments(arguments);
    // Each fixture leads a process group of its own, so that whatever it starts
    // can be ended with it.
    process->setChildProcessModifier([] { ::setpgid(0, 0); });
    process->start();
    if (!process->waitForStarted(10000))
        throw std::runtime_error("cannot start the fixture process");
    const qint64 pid = process->processId();
    m_processes.push_back(std::move(process));
    return pid;
}

bool OwnedProcesses::waitForLineFromLast()
{
    QProcess& process = last();
    return process.canReadLine() || (process.waitForReadyRead(10000) && process.canReadLine());
}

} // namespace sorvane::test
