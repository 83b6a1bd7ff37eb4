#pragma once

#include "recovery/ExternalRecoveryVolume.h"

#include <QString>
#include <QStringList>
#include <exception>

namespace sorvane::RecoveryLaneSupport {

// "<percent>% · <message>", the percentage truncated toward zero; a fraction
// outside 0...1 (or not a number) is held to that range.
QString progressLine(double fraction, const QString& message);

// A cancelled engine operation (either engine family) or a cancelled task.
bool isCancellation(const std::exception& error);

// Mount paths are compared after lexical clean-up.
QString standardizedPath(const QString& path);

// What tells one medium from another at the same place: the source's identifier
// (location and device), its label, format and size, and the mount itself, which
// is new whenever a medium is mounted again.
QString sourceIdentity(const ExternalRecoveryVolume& volume);

// The names in a folder, to tell afterwards what an export added there.
QStringList entryNames(const QString& folder);

// What an interrupted export left in its destination: the folder it created
// there (or the destination itself) and how many files that folder holds.
struct ExportTrace {
    QString folder;
    qsizetype files = 0;
};
ExportTrace traceExport(const QString& destination, const QStringList& namesBefore);

} // namespace sorvane::RecoveryLaneSupport
