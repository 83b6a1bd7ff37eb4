#pragma once

#include <QString>

// Where Debian 12 puts the system programs this application and its helper
// start. Each is started by this full path, never looked up on PATH: an
// ordinary user's PATH lacks /usr/sbin, and a folder a user put first on PATH
// must not choose the program.
namespace sorvane::platform::SystemTools {

inline const QString blkid = QStringLiteral("/usr/sbin/blkid");
inline const QString lsblk = QStringLiteral("/usr/bin/lsblk");
inline const QString systemctl = QStringLiteral("/usr/bin/systemctl");
inline const QString pkcheck = QStringLiteral("/usr/bin/pkcheck");
inline const QString pkexec = QStringLiteral("/usr/bin/pkexec");
inline const QString dpkgQuery = QStringLiteral("/usr/bin/dpkg-query");
inline const QString shell = QStringLiteral("/bin/sh");
inline const QString truePath = QStringLiteral("/usr/bin/true");
inline const QString shasum = QStringLiteral("/usr/bin/shasum");

} // namespace sorvane::platform::SystemTools
