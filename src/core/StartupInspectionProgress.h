#pragma once

#include <QHash>
#include <QString>

namespace sorvane {

// Progress of the startup-item inspection: reading the definition locations,
// then matching the definitions to applications.
struct StartupInspectionProgress {
    enum class Stage { reading, matching };

    Stage stage = Stage::reading;
    qint64 completed = 0;
    qint64 total = 0;

    // The progress line; `chinese` is true for a Simplified Chinese interface.
    QString text(bool chinese) const;

    bool operator==(const StartupInspectionProgress&) const = default;
};

inline size_t qHash(StartupInspectionProgress::Stage stage, size_t seed = 0) { return ::qHash(int(stage), seed); }
inline size_t qHash(const StartupInspectionProgress& p, size_t seed = 0)
{
    return qHashMulti(seed, p.stage, p.completed, p.total);
}

} // namespace sorvane
