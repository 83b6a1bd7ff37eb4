#pragma once

#include "repair/RepairFindingLevel.h"

#include <QHash>
#include <QString>
#include <QUuid>

namespace sorvane {

// One line of diagnostic evidence. Each finding has its own identity, so two
// findings built separately with the same texts are different values.
struct RepairFinding {
    RepairFinding(QString title, QString detail, RepairFindingLevel level)
        : title(std::move(title))
        , detail(std::move(detail))
        , level(level)
    {
    }

    QUuid id = QUuid::createUuid();
    QString title;
    QString detail;
    RepairFindingLevel level;

    bool operator==(const RepairFinding&) const = default;
};

inline size_t qHash(const RepairFinding& finding, size_t seed = 0)
{
    return qHashMulti(seed, finding.id, finding.title, finding.detail, finding.level);
}

} // namespace sorvane
