/*
 * Decides whether an administrative action is granted, by running pkcheck on this process and
 * reading its exit code and error output. An installed override answers instead, and then no
 * program is started. When approval is refused, the error output is searched for signs that polkit
 * or its agent was missing, which become a message for the user. The override is shared by the
 * whole process and guarded by a mutex.
 */
#include "platform/AdministratorApproval.h"

#include "platform/ProcessTable.h"
#include "platform/SystemTools.h"

#include <QCoreApplication>
#include <QMutex>
#include <QProcess>

#include <utility>

#include <unistd.h>

namespace sorvane::platform::AdministratorApproval {

namespace {
QMutex overrideMutex;
Authorizer currentOverride;

Decision askPolkit(const QString& actionId)
{
    const qint64 pid = QCoreApplication::applicationPid();
    const quint64 ticks = detail::startTicks(pid);
    // Without a start time the process cannot be named to polkit, so the answer is not granted,
    // with no reason given.
    if (ticks == 0)
        return {};
    QProcess process;
    process.setProgram(detail::programSlot().get().value_or(SystemTools::pkcheck));
    process.setArguments(detail::pkcheckArguments(actionId, pid, ticks, ::getuid()));
    // Keeps standard error apart from standard output, since the reason is looked for in the error
    // text alone.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start();
    if (!process.waitForStarted(-1))
        return {false, QStringLiteral("Approval could not be asked: polkit's pkcheck is not installed on this system.")};
    // No time limit: the user may take as long as they like in the dialog.
    process.waitForFinished(-1);
    // The exit code means something only after a normal exit; a crashed pkcheck counts as a
    // refusal.
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return {true, std::nullopt};
    return {false, unavailableReason(process.readAllStandardError())};
}
} // namespace

Decision decide(const QString& actionId)
{
    Authorizer authorizer;
    {
        // The override is copied under the lock and called after it is released, so a slow one
        // does not hold up other threads, and one that itself installs an override does not
        // deadlock.
        QMutexLocker lock(&overrideMutex);
        authorizer = currentOverride;
    }
    if (authorizer)
        return {authorizer(actionId), std::nullopt};
    return askPolkit(actionId);
}

bool authorize(const QString& actionId)
{
    return decide(actionId).granted;
}

std::optional<QString> unavailableReason(const QByteArray& errorOutput)
{
    const QString text = QString::fromLocal8Bit(errorOutput);
    // Case is ignored, but the phrases are English, so a translated message falls through to no
    // reason.
    const auto says = [&text](const char* words) { return text.contains(QLatin1String(words), Qt::CaseInsensitive); };
    if (says("Error getting authority") || says("Error initializing authority") ||
        says("org.freedesktop.PolicyKit1") || says("Could not connect"))
        return QStringLiteral("Approval could not be asked: the system's authorization service (polkit) is not running, "
                              "so no password prompt can be shown. Start it with \"sudo systemctl start polkit\", then try "
                              "again.");
    if (says("no authentication agent") || says("no agent is available") || says("no agent available"))
        return QStringLiteral("Approval could not be asked: no authentication agent runs in this desktop session to show "
                              "the password prompt. Sign in to a desktop session with one (most desktops start it "
                              "themselves), then try again.");
    return std::nullopt;
}

namespace detail {

QStringList pkcheckArguments(const QString& actionId, qint64 pid, quint64 startTicks, uint uid, bool allowUserInteraction)
{
    // Process 1234 started at tick 56789 under user 1000 becomes "1234,56789,1000".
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

// Overrides nest: each object keeps the one it replaced and puts it back when destroyed. They must
// therefore end in the reverse order of their creation.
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

Substitutable<QString>& detail::programSlot()
{
    // Created on first use, so it does not depend on the order in which static objects are
    // initialised.
    static Substitutable<QString> slot;
    return slot;
}

} // namespace sorvane::platform::AdministratorApproval
