#pragma once

namespace sorvane::platform {

// Light or dark appearance. Qt 6.4 has no colour-scheme query, so this reads the
// lightness of the application palette's window colour.
namespace Appearance {
bool isDark();
} // namespace Appearance

} // namespace sorvane::platform
