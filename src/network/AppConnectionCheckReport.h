#pragma once

#include "network/AppConnectionProbe.h"
#include "network/AppConnectionProfile.h"

#include <QList>

namespace sorvane {

// The probes of one profile, one per target in the profile's order.
struct AppConnectionCheckReport {
    AppConnectionProfile profile = AppConnectionProfile::web;
    QList<AppConnectionProbe> probes;

    // Every target of the profile, not yet checked.
    static AppConnectionCheckReport idle(AppConnectionProfile profile);
    // Every target of the profile, being checked.
    static AppConnectionCheckReport checking(AppConnectionProfile profile);

    bool operator==(const AppConnectionCheckReport&) const = default;
};

} // namespace sorvane
