/*
 * Checks how a saved window frame is made to fit the usable part of a screen, and how that part
 * and a starting position are chosen. The calculations take plain rectangles, so no window or real
 * screen is involved. Fitting sets the size first and then the position, with a margin of 18 on
 * each side.
 */
#include "shell/WindowPlacement.h"

#include <gtest/gtest.h>

using namespace sorvane;

namespace {
struct FitCase {
    const char* name;
    QRectF visible;
    QRectF frame;
    QRectF expected;
};
} // namespace

TEST(WindowPlacement, FitsTheFrameIntoTheVisibleArea)
{
    const QSizeF minimum = WindowPlacement::minimumSize;
    // The fifth case moves without shrinking: 1920 - 18 - 1260 = 642 and 1080 - 18 - 740 = 322. In
    // the second the size gives way first, to 1280 - 36 = 1244 by 695 - 36 = 659.
    const FitCase cases[] = {
        {"fits already: unchanged", {0, 0, 1440, 875}, {90, 67.5, 1260, 740}, {90, 67.5, 1260, 740}},
        {"capped by area less 36, pushed off the left and top edges", {0, 0, 1280, 695}, {10, 0, 1260, 740}, {18, 18, 1244, 659}},
        {"area smaller than minimum plus margins", {0, 0, 1024, 600}, {300, 200, 900, 500}, {18, 18, 1120, 640}},
        {"saved frame below the minimum is enlarged", {0, 0, 1920, 1080}, {100, 100, 800, 400}, {100, 100, 1120, 640}},
        {"past the right and bottom edges: moved back inside", {0, 0, 1920, 1080}, {1000, 600, 1260, 740}, {642, 322, 1260, 740}},
        {"screen not at the origin", {1920, 30, 1600, 900}, {0, 0, 1260, 740}, {1938, 48, 1260, 740}},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto fitted = WindowPlacement::fittedFrame(c.frame, minimum, c.visible);
        ASSERT_TRUE(fitted.has_value());
        EXPECT_EQ(*fitted, c.expected);
    }
}

TEST(WindowPlacement, WhenTheWindowCannotFitTheLeftAndTopMarginsWin)
{
    const auto fitted = WindowPlacement::fittedFrame({500, 400, 2000, 2000}, WindowPlacement::minimumSize, {0, 0, 1024, 600});
    ASSERT_TRUE(fitted);
    EXPECT_EQ(fitted->topLeft(), QPointF(18, 18));
    // The minimum size still holds here, so the frame runs past the right and bottom margins.
    EXPECT_GT(fitted->right(), 1024 - 18);
    EXPECT_GT(fitted->bottom(), 600 - 18);
}

TEST(WindowPlacement, AnEmptyVisibleAreaLeavesTheFrameAlone)
{
    EXPECT_FALSE(WindowPlacement::fittedFrame({1, 2, 3, 4}, WindowPlacement::minimumSize, QRectF()));
}

TEST(WindowPlacement, VisibleAreaComesFromTheWindowScreenThenPrimaryThenFirst)
{
    const QRectF own(0, 0, 100, 100), primary(0, 0, 200, 200), first(0, 0, 300, 300);
    // The own screen wins even when others are given.
    EXPECT_EQ(WindowPlacement::chooseVisibleArea(own, primary, {first}), own);
    EXPECT_EQ(WindowPlacement::chooseVisibleArea(std::nullopt, primary, {first}), primary);
    EXPECT_EQ(WindowPlacement::chooseVisibleArea(std::nullopt, std::nullopt, {first}), first);
    EXPECT_TRUE(WindowPlacement::chooseVisibleArea(std::nullopt, std::nullopt, {}).isEmpty());
}

TEST(WindowPlacement, SavedFramesAndCentring)
{
    EXPECT_FALSE(WindowPlacement::usableSavedFrame(QRectF()));
    EXPECT_FALSE(WindowPlacement::usableSavedFrame(QRectF(0, 0, -5, 10)));
    EXPECT_EQ(WindowPlacement::usableSavedFrame(QRectF(5, 5, 300, 200)), QRectF(5, 5, 300, 200));
    // Half of the spare room goes on each side: (1440 - 1260) / 2 = 90 and (875 - 740) / 2 = 67.5.
    EXPECT_EQ(WindowPlacement::centred({1260, 740}, {0, 0, 1440, 875}), QRectF(90, 67.5, 1260, 740));
}
