// Every window of a screen test is drawn as the application draws it: in the
// application's theme over whatever palette the test gives the desktop.
#include "shell/ApplicationTheme.h"

#include <gtest/gtest.h>
#include <memory>

namespace {
class ApplicationThemeEnvironment : public ::testing::Environment {
public:
    void SetUp() override { m_theme = std::make_unique<sorvane::shell::ApplicationTheme>(); }
    void TearDown() override { m_theme.reset(); }

private:
    std::unique_ptr<sorvane::shell::ApplicationTheme> m_theme;
};
[[maybe_unused]] const ::testing::Environment* const registered =
    ::testing::AddGlobalTestEnvironment(new ApplicationThemeEnvironment);
} // namespace
