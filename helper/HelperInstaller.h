#pragma once

#include <QString>
#include <QStringList>

// The root-run installer of the helper service (started through pkexec with the
// fixed argument "install" or "uninstall"). It copies this very executable into
// a root-owned folder, records the application beside it as the one allowed
// client, writes the systemd units and enables the socket. Nothing the user can
// write is ever run as root: the source executable, the application and every
// folder above them must be root-controlled.
namespace sorvane::helperd::HelperInstaller {

enum Status { succeeded = 0, refused = 1, notInstalledSafely = 2, noServiceManager = 3, serviceManagerFailed = 4 };

int install();
int uninstall();

// The units as written (socket path and executable in their system form).
QString socketUnitText();
QString serviceUnitText();

// Whether the file and every folder above it are root-controlled.
bool isRootControlledPath(const QString& path);

} // namespace sorvane::helperd::HelperInstaller
