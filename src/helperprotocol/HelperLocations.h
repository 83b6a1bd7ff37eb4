#pragma once

#include <QString>
#include <QStringList>

// The fixed names and places of the helper, shared by the application, the
// daemon and its installer. Every system location goes through SystemLocations,
// so tests lay the whole arrangement out under $SORVANE_SYSTEM_ROOT.
namespace sorvane::HelperLocations {

inline const QString serviceName = QStringLiteral("app.sorvane.KeldrithV5");
inline const QString plistName = QStringLiteral("app.sorvane.KeldrithV5.plist");
inline const QString legacyV4ServiceName = QStringLiteral("app.sorvane.KeldrithV4");
// Older generations, oldest first.
const QStringList& legacyLabels();

// The socket clients connect to. $SORVANE_HELPER_SOCKET replaces it: tests and
// fixtures that start their own daemon point the application there.
QString socketPath();
// "/run/sorvane": root-owned, mode 0755.
QString socketFolder();

// The root-owned copy of the daemon the service runs, and the file naming the
// application executables it accepts as clients (one absolute path a line).
QString installedHelperPath();
QString allowedClientsPath();

// The service units and the link that enables the socket.
QString socketUnitPath();
QString serviceUnitPath();
QString socketEnabledLinkPath();
// Present when systemd is the running service manager.
QString systemdRuntimeFolder();
QString systemctlPath();
// polkit's checker, which the daemon asks whether a user may have drives read.
QString pkcheckPath();

// Where an older generation lives.
QString legacyExecutablePath(const QString& label);
QString legacyDefinitionPath(const QString& label);

// Inside the application bundle.
QString bundledExecutablePath(const QString& bundle);
QString bundledPlistPath(const QString& bundle);
QString bundleExecutable(const QString& bundle);

} // namespace sorvane::HelperLocations
