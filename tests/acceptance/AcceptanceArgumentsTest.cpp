/*
 * Checks the acceptance runners from the outside in: how an option's value is looked up, how
 * numbers are read, and which status a runner gives when its switch is absent or an option has no
 * value. Tables of input and expected result are run through one loop, which streams the row's
 * input so that a failure names it. The runner calls end at the argument check, so the paths they
 * name need not exist. The digest test is the one that touches the disk, with small files in the
 * temporary folder.
 */
#include "acceptance/AcceptanceArguments.h"
#include "core/SorvaneError.h"
#include "acceptance/DeletedRecoveryQAAcceptance.h"
#include "acceptance/ExFATDeletedRecoveryQAAcceptance.h"
#include "acceptance/RecoveryQAAcceptance.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace sorvane;

TEST(AcceptanceArguments, ValueFollowsFirstOccurrence)
{
    struct Case {
        QStringList arguments;
        // An empty optional means that no value was found. It differs from an optional holding an
        // empty string, which is a value the user did give.
        std::optional<QString> expected;
    };
    const QString s = QStringLiteral("--source");
    // The element after the first exact match is taken as it is, even when it looks like another
    // option, so "--source --destination /b" yields "--destination". A name in last place has
    // nothing after it and gives no value, and the joined form "--source=/a" does not count as a
    // match.
    const std::vector<Case> cases = {
        {{QStringLiteral("app"), s, QStringLiteral("/a")}, QStringLiteral("/a")},
        {{QStringLiteral("app"), s}, std::nullopt},
        {{QStringLiteral("app")}, std::nullopt},
        {{QStringLiteral("app"), s, QStringLiteral("--destination"), QStringLiteral("/b")}, QStringLiteral("--destination")},
        {{QStringLiteral("app"), s, QStringLiteral("/a"), s, QStringLiteral("/b")}, QStringLiteral("/a")},
        {{QStringLiteral("app"), s, QString()}, QString()},
        {{QStringLiteral("app"), QStringLiteral("--source=/a")}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AcceptanceArguments::argumentValue(s, c.arguments), c.expected) << c.arguments.join(' ').toStdString();
}

TEST(AcceptanceArguments, IntegersAllowOnlyASignAndDigits)
{
    // A leading space or trailing letter rejects the whole text instead of giving the 3 that could
    // be read from it. The long row of nines is above the long long limit of about 9.2e18 and must
    // give no number, not a clamped or wrapped one.
    const std::vector<std::pair<QString, std::optional<long long>>> cases = {
        {QStringLiteral("3"), 3}, {QStringLiteral("+3"), 3}, {QStringLiteral("-5"), -5}, {QStringLiteral("0"), 0},
        {QStringLiteral("abc"), std::nullopt}, {QStringLiteral(" 3"), std::nullopt}, {QStringLiteral("3x"), std::nullopt},
        {QString(), std::nullopt}, {QStringLiteral("99999999999999999999999"), std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(AcceptanceArguments::parseInteger(text), expected) << text.toStdString();
}

TEST(AcceptanceRunners, AbsentSwitchGivesNoStatusAndMissingOptionsGiveUsage)
{
    // The options are complete but no runner's switch is among them, so the runners must decline
    // instead of starting work on these paths.
    const QStringList onlyOptions = {QStringLiteral("app"), QStringLiteral("--image"), QStringLiteral("/x"),
                                     QStringLiteral("--destination"), QStringLiteral("/y"), QStringLiteral("--source"), QStringLiteral("/z")};
    EXPECT_FALSE(RecoveryQAAcceptance::runIfRequested(onlyOptions));
    EXPECT_FALSE(DeletedRecoveryQAAcceptance::runIfRequested(onlyOptions));
    EXPECT_FALSE(ExFATDeletedRecoveryQAAcceptance::runIfRequested(onlyOptions));

    // The destination option is present but last, so it has no value. That has to count the same
    // as leaving the option out, as the next call does with the source.
    EXPECT_EQ(RecoveryQAAcceptance::runIfRequested({QStringLiteral("app"), QStringLiteral("--recovery-qa"), QStringLiteral("--source"), QStringLiteral("/a"), QStringLiteral("--destination")}), 64);
    EXPECT_EQ(RecoveryQAAcceptance::runIfRequested({QStringLiteral("app"), QStringLiteral("--recovery-qa"), QStringLiteral("--destination"), QStringLiteral("/a")}), 64);
    EXPECT_EQ(DeletedRecoveryQAAcceptance::runIfRequested({QStringLiteral("app"), QStringLiteral("--deleted-recovery-qa"), QStringLiteral("--destination"), QStringLiteral("/a"), QStringLiteral("--image")}), 64);
    EXPECT_EQ(ExFATDeletedRecoveryQAAcceptance::runIfRequested({QStringLiteral("app"), QStringLiteral("--exfat-deleted-recovery-qa"), QStringLiteral("--image"), QStringLiteral("/a")}), 64);
}

TEST(DeletedRecoveryAcceptance, SignatureCheckTable)
{
    struct Case {
        // Without a signature only the emptiness of the data decides: "x" matches and no bytes do
        // not. An unknown signature name also accepts the data.
        std::optional<QString> signature;
        QByteArray data;
        bool matches;
    };
    // Lengths are passed because a QByteArray built from a plain literal would stop at the first
    // zero byte, which would leave the ISO media rows empty. Their literal is split before "ftyp"
    // since the f would otherwise be read as a further hex digit of \x18.
    const std::vector<Case> cases = {
        {QStringLiteral("JPEG"), QByteArray("\xFF\xD8\xFF\xE0", 4), true},
        {QStringLiteral("JPEG"), QByteArray("\xFF\xD8", 2), false},
        {QStringLiteral("ZIP"), QByteArray("PK\x03\x04", 4), true},
        {QStringLiteral("ZIP"), QByteArray("PK\x05\x06", 4), false},
        {QStringLiteral("ISO media"), QByteArray("\0\0\0\x18" "ftyp", 8), true},
        {QStringLiteral("ISO media"), QByteArray("\0\0\0\x18" "ftp", 7), false},
        {QStringLiteral("RAR"), QByteArray("Rar!\x1A\x07", 6), true},
        {QStringLiteral("GIF"), QByteArray("GIF88a"), false},
        {std::nullopt, QByteArray("x"), true},
        {std::nullopt, QByteArray(), false},
        {QStringLiteral("Unknown"), QByteArray("x"), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeletedRecoveryQAAcceptance::detail::signatureMatches(c.signature, c.data), c.matches)
            << c.signature.value_or(QStringLiteral("none")).toStdString();
}

TEST(RecoveryAcceptanceDigest, MatchesTheKnownDigestWhateverTheName)
{
    const QString folder = QDir::tempPath() + QStringLiteral("/digest-names");
    QDir().mkpath(folder);
    // Tools such as sha256sum put a backslash before the digest when a file name holds a backslash
    // or a line feed. These names catch a digest that depends on how the name is printed.
    for (const QString& name : {QStringLiteral("plain.txt"), QStringLiteral("back\\slash.txt"), QStringLiteral("line\nfeed.txt")}) {
        QFile file(folder + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("abc");
        // Closing flushes QFile's buffer. Without it the digest could read the file before "abc"
        // has reached it.
        file.close();
        EXPECT_EQ(RecoveryQAAcceptance::detail::digest(file.fileName()),
                  QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad")) << name.toStdString();
    }
    // A file that cannot be read has to raise an error, since a digest of no bytes would look like
    // a valid result.
    EXPECT_THROW(RecoveryQAAcceptance::detail::digest(folder + QStringLiteral("/missing")), sorvane::SorvaneError);
}
