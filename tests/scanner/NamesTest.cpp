/*
 * Tests the rules for names that need no file system: reducing a name to a token, recognising a
 * bundle identifier in a file name, accepting a single path component, searching without regard to
 * case and counting characters. The tables pair an input with its result.
 */
#include "scanner/AppScanner.h"

#include <gtest/gtest.h>

using namespace sorvane;

TEST(NamesTest, NormalizedToken)
{
    // Letters and digits of any script are kept in lower case and everything else is dropped, so
    // "My-App_2.1" gives "myapp21". The decomposed "Cafe" with a combining accent must come out
    // composed, because QString compares code units and the two spellings would otherwise differ.
    // Punctuation alone leaves an empty token.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("Photo Lab 2"), QStringLiteral("photolab2")},
        {QStringLiteral("My-App_2.1"), QStringLiteral("myapp21")},
        {QStringLiteral("Foo Bar-2"), QStringLiteral("foobar2")},
        {QStringLiteral("...!?"), QString()},
        {QString(), QString()},
        {QStringLiteral("Café ☕"), QStringLiteral("café")},
        {QStringLiteral("Cafe\u0301"), QStringLiteral("café")},
        {QStringLiteral("微信 Mac"), QStringLiteral("微信mac")},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(AppScanner::normalizedToken(in), out) << in.toStdString();
}

TEST(NamesTest, BundleIdentifierGrammar)
{
    // Three parts are needed, and ".plist" counts as one before it is cut off: "com.example.plist"
    // passes and gives "com.example", which fails by itself. The cut respects case, the refusal of
    // endings such as ".PNG" does not. A prefix needs ten capitals or digits, so "EXAMPLE12" with
    // nine is refused.
    const std::pair<QString, std::optional<QString>> cases[] = {
        {QStringLiteral("com.example"), std::nullopt},
        {QStringLiteral("com.example.plist"), QStringLiteral("com.example")},
        {QStringLiteral("com.example.tool"), QStringLiteral("com.example.tool")},
        {QStringLiteral("com.example.tool.log"), std::nullopt},
        {QStringLiteral("com.example.tool.db"), std::nullopt},
        {QStringLiteral("com.example.tool.PNG"), std::nullopt},
        {QStringLiteral("com.example.tool.lockfile"), QStringLiteral("com.example.tool.lockfile")},
        {QStringLiteral("org.example.tool.savedState"), QStringLiteral("org.example.tool.savedState")},
        {QStringLiteral("com.example.tool.PLIST"), QStringLiteral("com.example.tool.PLIST")},
        {QStringLiteral("EXAMPLE123.com.example.tool"), QStringLiteral("EXAMPLE123.com.example.tool")},
        {QStringLiteral("example123.com.example.tool"), std::nullopt},
        {QStringLiteral("EXAMPLE12.com.example.tool"), std::nullopt},
        {QStringLiteral("group.com.example.tool"), std::nullopt},
        {QStringLiteral("COM.Example.Tool"), QStringLiteral("COM.Example.Tool")},
        {QStringLiteral("..com..example..tool"), QStringLiteral("..com..example..tool")},
        {QStringLiteral("de.example.tool"), std::nullopt},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(AppScanner::bundleIdentifierCandidate(in), out) << in.toStdString();
}

TEST(NamesTest, PathComponentRule)
{
    // A leading dot is fine, but "." and ".." name the folder itself and its parent, a slash would
    // span levels, and a NUL would end the path early in a C call.
    const std::pair<QString, bool> cases[] = {
        {QStringLiteral("com.example.app"), true},
        {QStringLiteral("My App"), true},
        {QStringLiteral(".hidden"), true},
        {QString(), false},
        {QStringLiteral("."), false},
        {QStringLiteral(".."), false},
        {QStringLiteral("a/b"), false},
        {QStringLiteral("/"), false},
        {QString(QChar(u'\0')), false},
        {QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b"), false},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(AppScanner::detail::isSinglePathComponent(in), out) << in.toStdString();
}

TEST(NamesTest, EmptyNeedleMatchesNothing)
{
    // An empty string is contained in every string, so an app without a name would otherwise match
    // every file. A blank needle is treated the same, although "Notes Sync" does contain a space.
    EXPECT_FALSE(AppScanner::detail::containsIgnoringCase(QStringLiteral("anything.log"), QString()));
    EXPECT_FALSE(AppScanner::detail::containsIgnoringCase(QStringLiteral("Notes Sync"), QStringLiteral(" ")));
    EXPECT_TRUE(AppScanner::detail::containsIgnoringCase(QStringLiteral("COM.Example.App.log"), QStringLiteral("com.example.app")));
    EXPECT_FALSE(AppScanner::detail::containsIgnoringCase(QStringLiteral("other.log"), QStringLiteral("com.example.app")));
}

TEST(NamesTest, CharacterCountIsPerceived)
{
    EXPECT_EQ(AppScanner::detail::characterCount(QStringLiteral("abcd")), 4);
    EXPECT_EQ(AppScanner::detail::characterCount(QStringLiteral("微信")), 2);
    // Four code units, but two characters as a reader sees them, since each accent joins the
    // letter before it.
    EXPECT_EQ(AppScanner::detail::characterCount(QStringLiteral("e\u0301e\u0301")), 2);
    EXPECT_EQ(AppScanner::detail::characterCount(QString()), 0);
}
