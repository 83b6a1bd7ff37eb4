#pragma once

#include "core/ResourceAppRow.h"

#include <QList>
#include <QUuid>

namespace sorvane {

// What the quit confirmation is shown for: copies of the rows as they were when
// the request was made, so later readings do not change who is asked.
struct ResourceQuitRequest {
    QUuid id;
    QList<ResourceAppRow> rows;
    bool quick = false;

    ResourceQuitRequest(QList<ResourceAppRow> rows, bool quick = false)
        : id(QUuid::createUuid()), rows(std::move(rows)), quick(quick)
    {
    }
};

} // namespace sorvane
