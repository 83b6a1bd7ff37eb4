#pragma once

class QPalette;

namespace sorvane::platform {

// Light or dark appearance. Qt 6.4 has no colour-scheme query, so this reads the
// lightness of the application palette's window colour.
namespace Appearance {
bool isDark();
// The same test for one palette, so a widget that forces an appearance draws its own variant.
bool isDark(const QPalette& palette);
} // namespace Appearance

} // namespace sorvane::platform
