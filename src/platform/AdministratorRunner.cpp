#include "platform/AdministratorRunner.h"

#include <QMutex>
#include <QProcess>

#include <cerrno>
#include <system_error>

namespace sorvane::platform::AdministratorRunner {

namespace {
QMutex overrideMutex;
Runner currentOverride;

Result runPkexec(const QStringList& arguments)
{
    const QString program = detail::programSlot().get().value_or(QStringLiteral("/usr/bin/pkexec"));
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    process.start();
    if (!process.waitForStarted(-1))
        throw std::system_error(ENOENT, std::generic_category(),
                                ("Cannot start " + program + ": " + process.errorString()).toStdString());
    // No time limit: the user may take as long as they like in the dialog.
    process.waitForFinished(-1);
    Result result;
    result.errorOutput = process.readAllStandardError();
    result.exitStatus = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}
} // namespace

Result run(const QStringList& arguments, const QString& prompt)
{
    Runner runner;
    {
        QMutexLocker lock(&overrideMutex);
        runner = currentOverride;
    }
    if (runner)
        return runner(arguments, prompt);
    return runPkexec(arguments);
}

ScopedOverride::ScopedOverride(Runner runner)
{
    QMutexLocker lock(&overrideMutex);
    m_previous = std::move(currentOverride);
    currentOverride = std::move(runner);
}

ScopedOverride::~ScopedOverride()
{
    QMutexLocker lock(&overrideMutex);
    currentOverride = std::move(m_previous);
}

Substitutable<QString>& detail::programSlot()
{
    static Substitutable<QString> slot;
    return slot;
}

} // namespace sorvane::platform::AdministratorRunner
