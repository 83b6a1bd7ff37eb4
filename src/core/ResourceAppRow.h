#pragma once

#include "core/ResourceAppTarget.h"
#include "core/ResourceProcess.h"
#include "core/ResourceSystemSnapshot.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace sorvane {

// One application as the performance check sees it: every process of the user
// grouped under one application bundle, with their figures summed. A plain record.
struct ResourceAppRow {
    // The application root (bundle path): unique within a snapshot.
    QString id;
    QString name;
    QString bundleID;
    QList<ResourceProcess> processes;
    // Running instances whose bundle path equals id; empty for background helpers.
    QList<ResourceAppTarget> targets;
    // Sum of the readable footprints; absent when none could be read.
    std::optional<std::uint64_t> memory;
    // Percent of one core, summed; absent when no process had a figure.
    std::optional<double> cpu;
    // Seconds the CPU figure has stayed at 50 or more without a break.
    double highCPUSeconds = 0;
    std::int64_t unreadableMemory = 0;
    std::int64_t unreadableCPU = 0;
    bool frontmost = false;
    // "self", "system", "input", "session" or "background"; absent when it may quit.
    std::optional<QString> protection;

    // No protection and at least one running instance to ask.
    bool canQuit() const { return !protection && !targets.isEmpty(); }

    bool operator==(const ResourceAppRow&) const = default;
};

// One complete reading.
struct ResourceSnapshot {
    QList<ResourceAppRow> rows;
    ResourceSystemSnapshot system;
    QDateTime date;
    // The user's processes that could not be read (stuck in an exec): an
    // application may run among them unseen.
    qsizetype unreadProcesses = 0;

    bool operator==(const ResourceSnapshot&) const = default;
};

} // namespace sorvane
