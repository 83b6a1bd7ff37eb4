// The shell tests' light and dark palettes and their bundle for the artwork,
// shared rather than copied.
#include "../shell/BundleEnvironment.cpp"
#include "../shell/ThemeSwitch.cpp"
