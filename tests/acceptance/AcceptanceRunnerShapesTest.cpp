/*
 * Pins down on which thread the acceptance runners do their work and how results and errors travel
 * back. One shape runs its runner on the main thread, the other on a worker, and in both the main
 * thread must go on serving its loop while something waits. Flags set inside the lambdas record
 * the thread and are checked after the call has returned. The last test follows an error through
 * the same hops.
 */
#include "acceptance/AcceptanceRunnerShapes.h"

#include "core/SorvaneError.h"
#include "platform/MainActor.h"

#include <QThread>
#include "support/Argv.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace sorvane;
namespace MainActor = sorvane::platform::MainActor;

namespace {
using Args = sorvane::test::Argv;
} // namespace

TEST(AcceptanceRunnerShapes, AMainThreadTaskRunsOnTheMainThreadAndItsWaitsKeepTheLoopServing)
{
    Args args({"Sorvane", "--product-cleanup-roundtrip-qa"});
    bool runnerOnMain = false;
    // The flags start with the opposite of the expected value, so a lambda that never ran fails
    // the test too.
    bool workOnMain = true;
    bool hopOnMain = false;
    const int status = AcceptanceRunnerShapes::runInMainThreadTask(args.argc, args.pointers.data(), [&] {
        runnerOnMain = MainActor::isMainThread();
        // Work elsewhere that needs a step on the main thread completes only
        // because the main thread keeps serving its loop while the runner waits.
        const int value = MainActor::awaitDetached<int>([&] {
            workOnMain = MainActor::isMainThread();
            return MainActor::run<int>([&] {
                hopOnMain = MainActor::isMainThread();
                return 5;
            });
        });
        return value + 2;
    });
    EXPECT_EQ(status, 7);
    EXPECT_TRUE(runnerOnMain);
    EXPECT_FALSE(workOnMain);
    EXPECT_TRUE(hopOnMain);
}

TEST(AcceptanceRunnerShapes, AHelperTaskGetsTheArgumentsOffTheMainThreadAndAnAbsentStatusIs64)
{
    // Zero and an empty optional must stay apart: 0 is a finished run that succeeded, while no
    // status at all becomes 64.
    const struct {
        const char* name;
        std::optional<int> returned;
        int expected;
    } cases[] = {
        {"status", 3, 3},
        {"zero", 0, 0},
        {"not requested", std::nullopt, 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Args args({"Sorvane", "--recovery-helper-register-qa", "--recovery-qa"});
        QStringList seen;
        bool onMain = true;
        bool hopOnMain = false;
        const int status = AcceptanceRunnerShapes::runInHelperTask(
            args.argc, args.pointers.data(), [&](const QStringList& arguments) {
                seen = arguments;
                onMain = MainActor::isMainThread();
                // The worker needs the main thread here while the main thread is waiting for the
                // worker, which works only if that wait serves the loop.
                MainActor::run([&] { hopOnMain = MainActor::isMainThread(); });
                return c.returned;
            });
        EXPECT_EQ(status, c.expected);
        EXPECT_EQ(seen, (QStringList {"Sorvane", "--recovery-helper-register-qa", "--recovery-qa"}));
        EXPECT_FALSE(onMain);
        EXPECT_TRUE(hopOnMain);
    }
}

TEST(MainActor, ErrorsComeBackToTheWaitingThread)
{
    const PlatformError failure(PlatformError::posixDomain, 5, QStringLiteral("I/O error"));
    // Turns the outcome into a number: the error's code, or -1 if nothing was thrown. Any other
    // exception type passes through and fails the test.
    const auto codeOf = [](const std::function<void()>& work) -> long long {
        try {
            work();
        } catch (const PlatformError& error) {
            return error.code();
        }
        return -1;
    };
    // Thrown on a worker, caught on the main thread.
    EXPECT_EQ(codeOf([&] { MainActor::awaitDetached([&] { throw failure; }); }), 5);
    // Thrown on the main thread by a hop, caught on the worker, then here.
    EXPECT_EQ(codeOf([&] {
                  MainActor::awaitDetached([&] {
                      try {
                          MainActor::run([&] { throw failure; });
                      } catch (const PlatformError& error) {
                          // Adding 1 shows that the worker's own handler saw the error: 5 becomes
                          // 6. An error that bypassed this handler would arrive as 5, and a
                          // handler running on the main thread would throw nothing and give -1.
                          if (!MainActor::isMainThread())
                              throw PlatformError(error.domain(), error.code() + 1);
                      }
                  });
              }),
              6);
}
