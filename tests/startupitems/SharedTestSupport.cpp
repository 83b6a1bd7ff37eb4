// The shell tests' light and dark palettes and the cleanup screens' fixtures,
// shared rather than copied.
#include "../shell/BundleEnvironment.cpp"
#include "../shell/ThemeSwitch.cpp"
#include "../cleanupscreens/CleanupFixtures.cpp"
