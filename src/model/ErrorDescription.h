#pragma once

#include <QString>
#include <exception>

namespace sorvane {

// The user-facing text of an error caught by the model: the description of the
// system's own errors, the message of anything else.
namespace ErrorDescription {
QString of(const std::exception& error);
} // namespace ErrorDescription

} // namespace sorvane
