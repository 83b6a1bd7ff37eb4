#pragma once

#include "shell/HelperStatus.h"

namespace sorvane::RecoveryHelperLifecycle {

// What the settings screen's helper line is built from, read afresh.
HelperStatus::Facts statusFacts();

} // namespace sorvane::RecoveryHelperLifecycle
