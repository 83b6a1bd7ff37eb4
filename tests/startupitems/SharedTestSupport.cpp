// The cleanup screens' fixtures, shared rather than copied.
#include "../cleanupscreens/CleanupFixtures.cpp"
