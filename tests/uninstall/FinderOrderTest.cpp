/*
 * Checks the name order used for application lists, first against fixed pairs and then as a
 * sorting rule. The pairs pin down single results of compare(), while the second test runs
 * lessThan() over combinations of awkward names and finally through a standard sort. Results of
 * compare() are reduced to their sign, so its size may vary freely.
 */
#include "uninstall/FinderOrder.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>

using namespace sorvane;

namespace {

// Gives -1, 0 or 1; for example 7 becomes 1 - 0 = 1 and -7 becomes 0 - 1 = -1.
int sign(int value) { return (value > 0) - (value < 0); }

TEST(FinderOrder, ComparesLettersWithoutCaseAndDigitRunsByValue)
{
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    // The long digit runs do not fit in a 64-bit integer, so comparing by value must work without
    // converting them.
    const Case cases[] = {
        {"App 2", "App 10", -1},
        {"App 10", "App 2", 1},
        {"app", "App", 0},
        {"alpha", "Beta", -1},
        {"Beta", "alpha", 1},
        {"File9", "File09", 0},
        {"v1.9", "v1.10", -1},
        {"", "a", -1},
        {"a", "", 1},
        {"2 Apps", "App", -1},
        {"x99999999999999999999999", "x100000000000000000000000", -1},
        {"Zoom", "zoom 2", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(sign(FinderOrder::compare(QString::fromUtf8(c.a), QString::fromUtf8(c.b))), c.expected);
    }
}

// The comparison must be usable by a sort: irreflexive, transitive, and with
// incomparability transitive, over names that mix case, digits and leading zeros.
TEST(FinderOrder, IsAStrictWeakOrdering)
{
    const QStringList names {QStringLiteral("App 2"),  QStringLiteral("app 02"), QStringLiteral("App 10"),
                             QStringLiteral("App"),    QStringLiteral("app"),    QStringLiteral("Äpp"),
                             QStringLiteral("b1"),     QStringLiteral("B01"),    QStringLiteral("b1a"),
                             QStringLiteral("1"),      QStringLiteral("01"),     QStringLiteral(""),
                             QStringLiteral("Zed 3x"), QStringLiteral("zed 3"),  QStringLiteral("Zed 30"),
                             QStringLiteral("中文"),   QStringLiteral("-dash"),  QStringLiteral("a-b")};
    const auto less = [](const QString& a, const QString& b) { return FinderOrder::lessThan(a, b); };
    for (const QString& a : names) {
        EXPECT_FALSE(less(a, a)) << a.toStdString();
        for (const QString& b : names) {
            // Swapping the arguments must flip the sign, and equal names must give 0 both ways.
            EXPECT_EQ(sign(FinderOrder::compare(a, b)), -sign(FinderOrder::compare(b, a)));
            for (const QString& c : names) {
                if (less(a, b) && less(b, c))
                    EXPECT_TRUE(less(a, c)) << a.toStdString() << " < " << b.toStdString() << " < " << c.toStdString();
                // Names tie when neither is less, as "App 2" and "app 02" do; ties must carry over
                // from a to c.
                const bool abEqual = !less(a, b) && !less(b, a);
                const bool bcEqual = !less(b, c) && !less(c, b);
                if (abEqual && bcEqual)
                    EXPECT_TRUE(!less(a, c) && !less(c, a));
            }
        }
    }
    QStringList sorted = names;
    std::stable_sort(sorted.begin(), sorted.end(), less);
    EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(), less));
}

} // namespace
