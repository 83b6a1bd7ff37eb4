#include "shell/EntryDispatch.h"

#include "support/Argv.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace sorvane::shell;

namespace {
using Args = sorvane::test::Argv;

std::vector<AcceptanceRunner> recordingRunners(std::vector<QString>& calls)
{
    std::vector<AcceptanceRunner> runners;
    int status = 10;
    for (const QString& name : acceptanceSwitchOrder()) {
        runners.push_back({name, [&calls, name, status](int&, char**) { calls.push_back(name); return status; }});
        ++status;
    }
    return runners;
}
} // namespace

TEST(EntryDispatch, FirstSwitchInFixedOrderWinsWhateverTheArgumentOrder)
{
    std::vector<QString> calls;
    Args args({"Sorvane", "--recovery-qa", "--product-ui-safety-qa", "--deleted-recovery-qa"});
    const auto status = dispatchAcceptance(args.argc, args.pointers.data(), recordingRunners(calls));
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 11);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls.front(), "--product-ui-safety-qa");
}

TEST(EntryDispatch, NoSwitchOrAnAbsentRunnerOpensTheWindow)
{
    std::vector<QString> calls;
    Args plain({"Sorvane", "--other", "recovery-qa"});
    EXPECT_FALSE(dispatchAcceptance(plain.argc, plain.pointers.data(), recordingRunners(calls)));

    Args present({"Sorvane", "--memory-workspace-qa", "--recovery-qa"});
    std::vector<AcceptanceRunner> onlyRecovery = {{"--recovery-qa", [](int&, char**) { return 3; }}};
    // A switch whose runner has not joined is skipped; the next one present runs.
    EXPECT_EQ(dispatchAcceptance(present.argc, present.pointers.data(), onlyRecovery), 3);
    EXPECT_TRUE(calls.empty());
}
