#pragma once

#include "network/AppConnectionCheckReport.h"

#include <QFuture>

namespace sorvane {

// Probes every target of an application connection profile at the same time
// (name lookup, then one HTTPS HEAD request) and reports them in the profile's
// target order, whichever answers first. Keeps nothing between runs.
namespace AppConnectionCheckService {

// The whole report at once, after the last probe; the future never holds an exception.
QFuture<AppConnectionCheckReport> run(AppConnectionProfile profile);

namespace detail {
// One target, blocking.
AppConnectionProbe probe(const AppConnectionProfiles::Target& target);
// The probes put back in the targets' order, matched by id.
QList<AppConnectionProbe> inTargetOrder(const QList<AppConnectionProfiles::Target>& targets,
                                        const QList<AppConnectionProbe>& finished);
} // namespace detail

} // namespace AppConnectionCheckService
} // namespace sorvane
