#pragma once

#include <QString>
#include <QStringList>
#include <sys/types.h>

namespace sorvane::helperd::ClientCheck {

// A file only root can change: owned by root, not writable by group or others.
bool isRootControlled(const QString& path);

// The application executables the installer recorded, read from a root-controlled
// list (one absolute path a line, at most 64 KiB). Empty when the list is
// missing, unsafe or damaged.
QStringList allowedClients(const QString& listPath);

// Whether the process `pid` runs one of the allowed executables, compared by
// file identity through /proc/<pid>/exe; an allowed executable counts only
// while it is root-controlled.
bool isAllowedClient(pid_t pid, const QStringList& allowed);

} // namespace sorvane::helperd::ClientCheck
