#pragma once

#include <QStringList>
#include <optional>

namespace sorvane::RecoveryQAAcceptance {

// "--recovery-qa": scans a folder as a hand-chosen source, checks the guard
// against exporting onto the source, exports and compares SHA-256 digests.
std::optional<int> runIfRequested(const QStringList& arguments);

namespace detail {
// Lower-case hexadecimal SHA-256 of a file, as /usr/bin/shasum prints it.
QString digest(const QString& path);
} // namespace detail

} // namespace sorvane::RecoveryQAAcceptance
