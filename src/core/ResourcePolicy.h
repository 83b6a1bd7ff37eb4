#pragma once

#include <QString>

#include <optional>

namespace sorvane {

// Pure rules of the performance check.
namespace ResourcePolicy {

// The outermost application bundle enclosing a path: the text before the first
// ".app/" (case-sensitive) plus ".app"; absent for a relative path or one without
// ".app/".
std::optional<QString> appRoot(const QString& path);

} // namespace ResourcePolicy
} // namespace sorvane
