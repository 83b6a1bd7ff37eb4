// The theme switch of the shell tests, shared rather than copied.
#include "../shell/ThemeSwitch.cpp"
