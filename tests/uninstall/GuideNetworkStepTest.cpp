#include "model/AppModel.h"
#include "network/HttpsProbe.h"
#include "support/IsolatedEnvironment.h"
#include "support/network/NetworkMachine.h"
#include "uninstall/AppListView.h"

#include <future>
#include <gtest/gtest.h>

namespace sorvane {
namespace {

class GuideNetworkStepTest : public test::IsolatedTest {};

// The removal guide's network step reaches the model's own inspection and check
// when the application gives no replacements.
TEST_F(GuideNetworkStepTest, DefaultNeighboursRunTheModelsInspectionAndCheck)
{
    test::NetworkMachine::layOut(env().systemRoot());
    ASSERT_TRUE(test::NetworkMachine::setManualHttpsProxy());
    // Nothing leaves the machine; the answer waits until the test has seen the
    // check under way (a quick answer could end it before that).
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    HttpsProbe::Settings offline;
    offline.resolver = [released](const QString&) {
        released.wait();
        return false;
    };
    HttpsProbe::ScopedSettings scope(offline);

    AppModel model;
    const AppListNeighbours neighbours = AppListNeighbours::withWorkspaceViews(&model, {});
    ASSERT_TRUE(neighbours.refreshProxySettings && neighbours.checkProxyConnection);
    neighbours.refreshProxySettings();
    ASSERT_EQ(model.proxyServices().size(), 2);
    EXPECT_TRUE(model.proxyServices()[0].needsReset());
    neighbours.checkProxyConnection();
    EXPECT_EQ(model.proxyConnectionCheck(), ConnectionCheckReport::checking());
    release.set_value();
    ASSERT_TRUE(test::waitUntil([&] { return model.proxyConnectionCheck() != ConnectionCheckReport::checking(); }));
    EXPECT_EQ(model.proxyConnectionCheck().dns, ConnectionCheckReport::StepState::failed);
}

} // namespace
} // namespace sorvane
