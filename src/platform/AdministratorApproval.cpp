#include "platform/AdministratorApproval.h"

#include "platform/ProcessTable.h"

#include <QCoreApplication>
#include <QMutex>
#include <QProcess>

#include <unistd.h>

namespace sorvane::platform::AdministratorApproval {

namespace {
QMutex overrideMutex;
Authorizer currentOverride;

bool askPolkit(const QString& actionId)
{
    const qint64 pid = QCoreApplication::applicationPid();
    const quint64 ticks = detail::startTicks(pid);
    if (ticks == 0)
        return false;
    QProcess process;
    process.setProgram(QStringLiteral("/usr/bin/pkcheck"));
    process.setArguments(detail::pkcheckArguments(actionId, pid, ticks, ::getuid()));
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start();
    if (!process.waitForStarted(-1))
        return false;
    // No time limit: the user may take as long as they like in the dialog.
    process.waitForFinished(-1);
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}
} // namespace

bool authorize(const QString& actionId)
{
    Authorizer authorizer;
    {
        QMutexLocker lock(&overrideMutex);
        authorizer = currentOverride;
    }
    if (authorizer)
        return authorizer(actionId);
    return askPolkit(actionId);
}

namespace detail {

QStringList pkcheckArguments(const QString& actionId, qint64 pid, quint64 startTicks, uint uid, bool allowUserInteraction)
{
    QStringList arguments {QStringLiteral("--action-id"), actionId, QStringLiteral("--process"),
                           QStringLiteral("%1,%2,%3").arg(pid).arg(startTicks).arg(uid)};
    if (allowUserInteraction)
        arguments << QStringLiteral("--allow-user-interaction");
    return arguments;
}

quint64 startTicks(qint64 pid)
{
    const auto stat = ProcessTable::detail::readProcFile("/proc/" + QByteArray::number(pid) + "/stat");
    if (!stat)
        return 0;
    const auto fields = ProcessTable::detail::parseStat(*stat);
    return fields ? fields->startTicks : 0;
}

} // namespace detail

ScopedOverride::ScopedOverride(Authorizer authorizer)
{
    QMutexLocker lock(&overrideMutex);
    m_previous = std::move(currentOverride);
    currentOverride = std::move(authorizer);
}

ScopedOverride::~ScopedOverride()
{
    QMutexLocker lock(&overrideMutex);
    currentOverride = std::move(m_previous);
}

} // namespace sorvane::platform::AdministratorApproval
