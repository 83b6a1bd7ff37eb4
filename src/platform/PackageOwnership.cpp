/*
 * Finds the Debian package that owns a file by running dpkg-query on the cleaned path and picking
 * the name out of its answer. A lookup placed in the slot takes over completely, and then no
 * process is started. A query that cannot run, times out or fails gives the same empty result as a
 * path without an owner, so callers cannot tell these cases apart.
 */
#include "platform/PackageOwnership.h"

#include "platform/SystemTools.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>

namespace sorvane::platform::PackageOwnership {

namespace {

std::optional<QString> askDpkg(const QString& path)
{
    QProcess process;
    process.setProgram(SystemTools::dpkgQuery);
    process.setArguments({QStringLiteral("-S"), path});
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start();
    if (!process.waitForStarted(5000))
        return std::nullopt;
    // Blocks the calling thread for up to 15 seconds; a killed child is waited for briefly so that
    // it has ended before QProcess is destroyed.
    if (!process.waitForFinished(15000)) {
        process.kill();
        process.waitForFinished(1000);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return detail::packageFromQueryOutput(QString::fromLocal8Bit(process.readAllStandardOutput().left(64 * 1024)), path);
}

} // namespace

std::optional<QString> owningPackage(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    if (const std::optional<Lookup> lookup = detail::lookupSlot().get())
        return (*lookup)(clean);
    return askDpkg(clean);
}

namespace detail {

std::optional<QString> packageFromQueryOutput(const QString& output, const QString& path)
{
    static const QRegularExpression packageName(QStringLiteral("^[a-z0-9][a-z0-9+.-]+$"));
    for (const QString& line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // In "libc6:amd64: /lib/x" the first ": " is at 11, because the architecture's colon has
        // no space after it.
        const qsizetype separator = line.indexOf(QStringLiteral(": "));
        if (separator <= 0 || line.mid(separator + 2) != path)
            continue;
        // "package" or "package:arch", the first of several that share a folder;
        // a diversion line names no package.
        const QString package =
            line.left(separator).section(QStringLiteral(", "), 0, 0).section(QLatin1Char(':'), 0, 0).trimmed();
        if (packageName.match(package).hasMatch())
            return package;
    }
    return std::nullopt;
}

} // namespace detail

Substitutable<Lookup>& detail::lookupSlot()
{
    static Substitutable<Lookup> slot;
    return slot;
}

} // namespace sorvane::platform::PackageOwnership
