/*
 * Maps fixed system paths into a root named by an environment variable, and back; the variable is
 * read again on each call.
 */
#include "platform/SystemLocations.h"

#include <QDir>

namespace sorvane::platform::SystemLocations {

QString root()
{
    QString r = qEnvironmentVariable("SORVANE_SYSTEM_ROOT");
    if (r.isEmpty())
        return {};
    r = QDir::cleanPath(r);
    // A root of "/" counts as none; prefixing it would give "//Applications".
    return r == QLatin1String("/") ? QString() : r;
}

QString path(const QString& systemPath)
{
    const QString r = root();
    if (r.isEmpty() || !systemPath.startsWith(QLatin1Char('/')))
        return systemPath;
    return r + systemPath;
}

QString systemForm(const QString& physicalPath)
{
    const QString r = root();
    if (r.isEmpty())
        return physicalPath;
    if (physicalPath == r)
        return QStringLiteral("/");
    // The added slash keeps siblings out: under root "/tmp/r", "/tmp/r/Library" becomes "/Library"
    // while "/tmp/r2/Library" stays.
    if (physicalPath.startsWith(r + QLatin1Char('/')))
        return physicalPath.mid(r.size());
    return physicalPath;
}

} // namespace sorvane::platform::SystemLocations
