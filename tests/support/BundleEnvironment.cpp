// The shell's views load their artwork once per process from the bundle's
// resources: every test of this program sees the bundle the build made.
#include "platform/Locations.h"

#include <gtest/gtest.h>

namespace {
class BundleEnvironment : public ::testing::Environment {
public:
    void SetUp() override { sorvane::platform::Locations::setMainBundlePathForTesting(QStringLiteral(SORVANE_TEST_BUNDLE_DIR)); }
};
[[maybe_unused]] const ::testing::Environment* const registered = ::testing::AddGlobalTestEnvironment(new BundleEnvironment);
} // namespace
