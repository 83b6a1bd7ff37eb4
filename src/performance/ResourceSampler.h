#pragma once

#include "core/ResourceAppRow.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>

#include <cstdint>
#include <optional>

namespace sorvane {

// Turns one reading of the user's processes into application rows: processes
// grouped under the bundle that owns them (their own path or an ancestor's),
// memory and CPU summed, sustained high CPU tracked, protection assigned. It
// remembers the previous reading, since CPU figures are differences between two.
// Readings are taken one at a time (a lock); callers run it off the GUI thread.
class ResourceSampler {
public:
    // A reading is usable for CPU figures when it follows the previous one by
    // more than 0 and less than this many seconds.
    static constexpr double maximumInterval = 8.0;
    static constexpr double highCPUThreshold = 50.0;
    static constexpr int maximumAncestors = 32;

    ResourceSampler();

    // Reads the process table, the uptime and the memory figures, then samples them.
    ResourceSnapshot sample(const QList<ResourceAppTarget>& targets, const QString& selfPath);
    // The whole computation over given readings.
    ResourceSnapshot sample(const QList<ResourceProcess>& processes, const QList<ResourceAppTarget>& targets,
                            const QString& selfPath, double uptime, const ResourceSystemSnapshot& system);

    // The application root each process belongs to: its own path's outermost
    // bundle, else the first of up to 32 ancestors (within the list) that has one.
    static QHash<std::int32_t, QString> owners(const QList<ResourceProcess>& processes);

    // The program's own process identifier as the "self" rule sees it (tests).
    void setOwnPidForTesting(std::int32_t pid) { m_ownPid = pid; }

private:
    ResourceSnapshot sample(const QList<ResourceProcess>& processes, const QHash<std::int32_t, QString>& owner,
                            const QList<ResourceAppTarget>& targets, const QString& selfPath, double uptime,
                            const ResourceSystemSnapshot& system);
    ResourceAppRow row(const QString& root, const QList<ResourceProcess>& group,
                       const QList<ResourceAppTarget>& targets, const QString& selfPath, double uptime,
                       std::optional<double> interval);

    QMutex m_lock;
    QHash<std::int32_t, ResourceProcess> m_previous;
    std::optional<double> m_previousTime;
    QHash<QString, double> m_highSince;
    std::int32_t m_ownPid;
};

} // namespace sorvane
