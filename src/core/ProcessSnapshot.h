#pragma once

#include "core/ResourceProcess.h"
#include "core/RunningProcessEntry.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace sorvane {

// The scanner's view of the running processes: a snapshot of (pid, path, footprint)
// entries and the per-application memory sum taken from it.
namespace ProcessSnapshot {

// ResourceReader::processes() as snapshot entries, in the same order.
QList<RunningProcessEntry> running();
// The same, with how many of the user's processes could not be read.
struct Snapshot {
    QList<RunningProcessEntry> entries;
    qsizetype unread = 0;
    // The kernel names of processes whose executable could not be read.
    QList<QByteArray> unreadNames;
};
Snapshot snapshot();
// The mapping behind running(): footprint clamped to the signed range, 0 when absent.
QList<RunningProcessEntry> fromProcesses(const QList<ResourceProcess>& processes);
// The bytes of every entry inside the bundle or running exactly the
// application's executable.
std::int64_t memoryForApp(const QString& bundlePath, const std::optional<QString>& executablePath,
                          const QList<RunningProcessEntry>& running);
// Resident size of one process in bytes; 0 when unreadable.
std::int64_t residentMemory(std::int32_t pid);

} // namespace ProcessSnapshot
} // namespace sorvane
