#pragma once

#include "network/ConnectionCheckReport.h"
#include "network/HttpsProbe.h"

#include <QFuture>

namespace sorvane {

// Can this machine look up a web address, and complete a secure web request? A
// name lookup of the product web site's host and, only when it resolves, one
// HTTPS HEAD request to the site's root. Keeps nothing between runs.
namespace ConnectionCheckService {

// Runs on a low-priority worker thread; the future never holds an exception.
QFuture<ConnectionCheckReport> run();

namespace detail {
// The whole check, blocking, against the given host.
ConnectionCheckReport check(const QString& host);
// The report for a resolved host and the request's outcome.
ConnectionCheckReport reportFor(const HttpsProbe::Outcome& outcome);
} // namespace detail

} // namespace ConnectionCheckService
} // namespace sorvane
