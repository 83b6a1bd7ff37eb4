/*
 * Feeds ResourceSampler invented process lists, with uptime and system figures passed in, so that
 * readings are repeatable. A process belongs to a bundle through its own path or an ancestor's,
 * and a reading sums such a group into one row with its protection. The sampler remembers earlier
 * readings, so CPU figures and the high CPU clock depend on calling the same object again with a
 * later uptime.
 */
#include "performance/ResourceSampler.h"

#include <gtest/gtest.h>

using namespace sorvane;

namespace {

const QString root = QStringLiteral("/Applications/Example.app");

ResourceProcess process(std::int32_t pid, const QString& path, std::int32_t parent = 1,
                        std::optional<std::uint64_t> footprint = 100, std::optional<std::uint64_t> cpu = 0)
{
    return ResourceProcess{pid, parent, 1, path, footprint, cpu};
}

// Pid 100 and start 1 match what process(100, ...) builds, so both describe the same instance.
ResourceAppTarget target()
{
    return ResourceAppTarget{100, 1, root, QStringLiteral("Example"), QStringLiteral("test.example"), std::nullopt, false};
}

const ResourceSystemSnapshot figures{1000, 500, 0, 0, 1};

} // namespace

TEST(ResourceSamplerTest, OwnersWalkUpToThirtyTwoAncestors)
{
    // A chain of tools under one bundle process: the root is found at the 32nd
    // ancestor and not at the 33rd.
    QList<ResourceProcess> processes = {process(1000, root + QStringLiteral("/Contents/MacOS/Example"))};
    for (int i = 1; i <= 33; ++i)
        processes.append(process(1000 + i, QStringLiteral("/usr/bin/tool"), 1000 + i - 1));
    const auto owners = ResourceSampler::owners(processes);
    EXPECT_EQ(owners.value(1032), root);
    EXPECT_FALSE(owners.contains(1033));

    // Walks that lead nowhere must end: a process that is its own parent, a parent missing from
    // the list, and two processes that are each other's parent.
    const auto others = ResourceSampler::owners({process(1, QStringLiteral("/usr/bin/self-parent"), 1),
                                                 process(2, QStringLiteral("/usr/bin/orphan"), 999),
                                                 process(3, QStringLiteral("/usr/bin/a"), 4), process(4, QStringLiteral("/usr/bin/b"), 3)});
    EXPECT_TRUE(others.isEmpty());
}

TEST(ResourceSamplerTest, SumsGroupsAndCountsUnreadableFigures)
{
    ResourceSampler sampler;
    const QString exe = root + QStringLiteral("/Contents/MacOS/Example");
    auto reading = sampler.sample({process(100, exe), process(101, exe, 100)}, {target()}, QStringLiteral("/self"), 10, figures);
    ASSERT_EQ(reading.rows.size(), 1);
    EXPECT_EQ(reading.rows[0].memory, 200u);
    EXPECT_EQ(reading.rows[0].unreadableCPU, 2) << "the first reading has no interval";

    // Neither process can be read this time, so the total is unknown and both are counted. The row
    // can still be quit.
    reading = sampler.sample({process(100, exe, 1, std::nullopt, std::nullopt), process(101, exe, 100, std::nullopt, std::nullopt)},
                             {target()}, QStringLiteral("/self"), 13, figures);
    EXPECT_FALSE(reading.rows[0].memory.has_value()) << "unknown, never 0";
    EXPECT_EQ(reading.rows[0].unreadableMemory, 2);
    EXPECT_TRUE(reading.rows[0].canQuit());
}

TEST(ResourceSamplerTest, HighCpuClockRunsOnlyWhileContinuouslyHigh)
{
    ResourceSampler sampler;
    const QString exe = root + QStringLiteral("/Contents/MacOS/Example");
    // Percent per 3-second step: -, 60, 70, 40, 55, 50.
    const std::vector<std::pair<double, std::uint64_t>> steps = {
        {100, 0}, {103, 1'800'000'000}, {106, 3'900'000'000}, {109, 5'100'000'000}, {112, 6'750'000'000}, {115, 8'250'000'000}};
    std::vector<double> seconds;
    for (const auto& [uptime, cpu] : steps)
        seconds.push_back(sampler.sample({process(100, exe, 1, 100, cpu)}, {target()}, {}, uptime, figures).rows[0].highCPUSeconds);
    // Use is the rise of the counter over 3 s, such as 1.8 s / 3 s = 60 percent. The clock stands
    // at 0 on the first high reading and gains 3 on the next (60, 70), drops to 0 at 40, starts
    // again at 55 and reaches 3 at 50, so exactly 50 still counts as high.
    EXPECT_EQ(seconds, (std::vector<double>{0, 0, 3, 0, 0, 3}));

    // Eight seconds or more between readings restarts everything.
    const auto late = sampler.sample({process(100, exe, 1, 100, 20'000'000'000ull)}, {target()}, {}, 123, figures);
    // 123 - 115 is exactly 8 seconds, which is already too long, so the reading is treated like a
    // first one.
    EXPECT_FALSE(late.rows[0].cpu.has_value());
    EXPECT_EQ(late.rows[0].highCPUSeconds, 0);
    const auto almost = sampler.sample({process(100, exe, 1, 100, 20'000'000'000ull)}, {target()}, {}, 130.999, figures);
    // 130.999 - 123 = 7.999 seconds is still accepted. The counter did not move, so CPU is a known
    // 0, measured from the late reading.
    EXPECT_EQ(almost.rows[0].cpu, 0.0);
}

TEST(ResourceSamplerTest, ProtectionOfSelfSystemAndBackground)
{
    ResourceSampler sampler;
    // Must be set before the reading. The self path passed in points elsewhere, so the pid is what
    // marks the group as its own.
    sampler.setOwnPidForTesting(100);
    const auto own = sampler.sample({process(100, root + QStringLiteral("/Contents/MacOS/Example"))}, {target()},
                                    QStringLiteral("/Applications/Elsewhere.app"), 1, figures);
    EXPECT_EQ(own.rows[0].protection, QStringLiteral("self")) << "the group holds this process";

    ResourceSampler other;
    // With no target, the bundle is known just through its helper process; the name comes from the
    // folder and the identifier stays empty.
    const auto background = other.sample({process(300, root + QStringLiteral("/Contents/Helpers/agent"))}, {}, {}, 1, figures);
    EXPECT_EQ(background.rows[0].protection, QStringLiteral("background"));
    EXPECT_EQ(background.rows[0].name, QStringLiteral("Example"));
    EXPECT_TRUE(background.rows[0].bundleID.isEmpty());
    // This one has no target either, yet "system" wins over "background".
    const auto systemRow = other.sample({process(300, QStringLiteral("/System/Library/X.app/Contents/MacOS/X"))}, {}, {}, 2, figures);
    EXPECT_EQ(systemRow.rows[0].protection, QStringLiteral("system"));
}

TEST(ResourceSamplerTest, RowsLeaveByMemoryWithUnknownLast)
{
    ResourceSampler sampler;
    const auto reading = sampler.sample({process(1, QStringLiteral("/Applications/Small.app/Contents/MacOS/S"), 1, 10),
                                         process(2, QStringLiteral("/Applications/None.app/Contents/MacOS/N"), 1, std::nullopt),
                                         process(3, QStringLiteral("/Applications/Big.app/Contents/MacOS/B"), 1, 900)},
                                        {}, {}, 1, figures);
    // The input order was Small, None, Big, so the order checked below comes from sorting.
    ASSERT_EQ(reading.rows.size(), 3);
    EXPECT_EQ(reading.rows[0].id, QStringLiteral("/Applications/Big.app"));
    EXPECT_EQ(reading.rows[1].id, QStringLiteral("/Applications/Small.app"));
    EXPECT_EQ(reading.rows[2].id, QStringLiteral("/Applications/None.app"));
}
