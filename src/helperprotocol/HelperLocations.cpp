#include "helperprotocol/HelperLocations.h"

#include "platform/SystemLocations.h"
#include "platform/SystemTools.h"

namespace sorvane::HelperLocations {

using platform::SystemLocations::path;

const QStringList& legacyLabels()
{
    static const QStringList labels = {
        QStringLiteral("app.sorvane.Keldrith"),
        QStringLiteral("app.sorvane.KeldrithV2"),
        QStringLiteral("app.sorvane.KeldrithV3"),
        QStringLiteral("app.sorvane.KeldrithV4"),
    };
    return labels;
}

QString socketFolder()
{
    return path(QStringLiteral("/run/sorvane"));
}

QString socketPath()
{
    const QString override = qEnvironmentVariable("SORVANE_HELPER_SOCKET");
    if (!override.isEmpty())
        return override;
    return socketFolder() + QLatin1Char('/') + serviceName + QStringLiteral(".sock");
}

QString installedHelperPath()
{
    return path(QStringLiteral("/usr/local/libexec/sorvane/") + serviceName);
}

QString allowedClientsPath()
{
    return path(QStringLiteral("/etc/sorvane/allowed-clients"));
}

QString socketUnitPath()
{
    return path(QStringLiteral("/etc/systemd/system/") + serviceName + QStringLiteral(".socket"));
}

QString serviceUnitPath()
{
    return path(QStringLiteral("/etc/systemd/system/") + serviceName + QStringLiteral(".service"));
}

QString socketEnabledLinkPath()
{
    return path(QStringLiteral("/etc/systemd/system/sockets.target.wants/") + serviceName + QStringLiteral(".socket"));
}

QString systemdRuntimeFolder()
{
    return path(QStringLiteral("/run/systemd/system"));
}

QString systemctlPath()
{
    return path(platform::SystemTools::systemctl);
}

QString pkcheckPath()
{
    return path(platform::SystemTools::pkcheck);
}

QString legacyExecutablePath(const QString& label)
{
    return path(QStringLiteral("/Library/PrivilegedHelperTools/") + label);
}

QString legacyDefinitionPath(const QString& label)
{
    return path(QStringLiteral("/Library/LaunchDaemons/") + label + QStringLiteral(".plist"));
}

QString bundledExecutablePath(const QString& bundle)
{
    return bundle + QStringLiteral("/Contents/Library/LaunchServices/") + serviceName;
}

QString bundledPlistPath(const QString& bundle)
{
    return bundle + QStringLiteral("/Contents/Library/LaunchDaemons/") + plistName;
}

QString bundleExecutable(const QString& bundle)
{
    return bundle + QStringLiteral("/Contents/MacOS/Sorvane");
}

} // namespace sorvane::HelperLocations
