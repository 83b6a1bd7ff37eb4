#pragma once

#include "network/RunningAppNetworkSnapshot.h"

#include <QList>
#include <QString>

#include <optional>

namespace sorvane {

// The outcome of one running-application inspection.
struct RunningAppNetworkReport {
    QList<RunningAppNetworkSnapshot> snapshots;
    std::optional<QString> errorMessage; // present when the inspection failed

    // No snapshots, no error message.
    static const RunningAppNetworkReport& idle();

    bool operator==(const RunningAppNetworkReport&) const = default;
};

} // namespace sorvane
