/*
 * Checks that property lists survive a trip through PropertyList in both XML and binary form, and
 * that unsuitable input and values are refused. The in-memory tests pass bytes from serialize
 * straight to parse, while the file tests go through writeFile, readFile and readDictionary on
 * paths under the fixture's isolated root. A refusal shows as an empty optional or a false result,
 * and where a test passes an error string, that string must be filled. Each test creates the files
 * it reads, so the tests share no state and can run in any order.
 */
#include "platform/PropertyList.h"
#include "support/IsolatedEnvironment.h"

#include <QDateTime>
#include <QFile>
#include <QPoint>

#include <limits>
#include <sys/stat.h>

using namespace sorvane::platform;
using sorvane::test::IsolatedTest;

namespace {

using PropertyListTest = IsolatedTest;

// The values sit at the edges of their types. Smallest is -2^63 and Large is 2^64-1, which does
// not fit a signed 64-bit integer. Before2001 is one second past midnight on 1 January 2000 UTC;
// binary dates count from the start of 2001, so it is stored as a negative number. Bytes passes
// its length 3 explicitly, because its first byte is zero and would otherwise end the array.
QVariantMap everyKind()
{
    return QVariantMap{
        {"CFBundleIdentifier", QString("test.sorvane.Fixture")},
        {"Name", QString::fromUtf8("Grüße 名前")},
        {"Count", qlonglong(42)},
        {"Negative", qlonglong(-5)},
        {"Smallest", qlonglong(std::numeric_limits<qlonglong>::min())},
        {"Large", qulonglong(std::numeric_limits<qulonglong>::max())},
        {"Ratio", 0.25},
        {"Enabled", true},
        {"Disabled", false},
        // XML dates have whole seconds.
        {"When", QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC)},
        {"Before2001", QDateTime::fromMSecsSinceEpoch(946684801000, Qt::UTC)},
        {"Bytes", QByteArray("\x00\x01\xff", 3)},
        {"List", QVariantList{QString("a"), qlonglong(1), QVariantList{}, QVariantMap{{"k", QString("v")}}}},
        {"Empty", QVariantMap{}},
        {"Archived", QVariantMap{{"CF$UID", qulonglong(7)}}},
    };
}

} // namespace

TEST_F(PropertyListTest, RoundTripsEveryKindInBothFormats)
{
    for (const auto format : {PropertyList::Format::Xml, PropertyList::Format::Binary}) {
        const QByteArray bytes = PropertyList::serialize(everyKind(), format);
        ASSERT_FALSE(bytes.isEmpty());
        // Checks both directions at once: binary output must start with the magic and XML output
        // must not.
        EXPECT_EQ(bytes.startsWith("bplist00"), format == PropertyList::Format::Binary);
        const auto parsed = PropertyList::parse(bytes);
        ASSERT_TRUE(parsed);
        const QVariantMap map = parsed->toMap();
        const QVariantMap expected = everyKind();
        // The loop below walks the expected keys, so an extra key in the parsed map would go
        // unnoticed without this comparison.
        EXPECT_EQ(map.keys(), expected.keys());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            EXPECT_EQ(map.value(it.key()), it.value())
                << it.key().toStdString() << ": " << map.value(it.key()).toString().toStdString() << " vs "
                << it.value().toString().toStdString();
        }
    }
}

TEST_F(PropertyListTest, BinaryDatesKeepMilliseconds)
{
    // The 123 milliseconds are the point here. Binary dates are seconds held in a double, so the
    // fraction .123 is not stored exactly and has to come back as 123, not 122.
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
    const auto parsed = PropertyList::parse(PropertyList::serialize(QVariantList{when}, PropertyList::Format::Binary));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->toList().value(0).toDateTime(), when);
}

TEST_F(PropertyListTest, ReadsAHandWrittenInfoPlist)
{
    // The XML declaration must be the first thing in the document, so the literal starts right
    // after the opening parenthesis. The &amp; entity has to come back as a plain ampersand.
    const QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>CFBundleExecutable</key>
	<string>Fixture</string>
	<key>CFBundleName</key>
	<string>Fixture &amp; Co</string>
	<key>LSUIElement</key>
	<true/>
	<key>Version</key>
	<integer>3</integer>
</dict>
</plist>
)";
    const QString path = env().writeFile(env().root() + "/Info.plist", xml);
    const auto map = PropertyList::readDictionary(path);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->value("CFBundleExecutable"), QString("Fixture"));
    EXPECT_EQ(map->value("CFBundleName"), QString("Fixture & Co"));
    EXPECT_EQ(map->value("LSUIElement"), true);
    EXPECT_EQ(map->value("Version"), qlonglong(3));
}

TEST_F(PropertyListTest, RefusesWhatIsNotASmallRegularPropertyListFile)
{
    const QString good = env().root() + "/good.plist";
    ASSERT_TRUE(PropertyList::writeFile(good, QVariantMap{{"a", QString("b")}}, PropertyList::Format::Binary));
    const QString link = env().root() + "/link.plist";
    ASSERT_TRUE(QFile::link(good, link));
    const QString fifo = env().root() + "/fifo.plist";
    // Nothing opens this FIFO for writing, so a plain blocking open for reading would hang the
    // test instead of failing it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString garbage = env().writeFile(env().root() + "/garbage.plist", "not a property list at all");
    const QString empty = env().writeFile(env().root() + "/empty.plist", "");
    const QString array = env().root() + "/array.plist";
    ASSERT_TRUE(PropertyList::writeFile(array, QVariantList{QString("x")}, PropertyList::Format::Xml));
    // Used as the limit itself and then less one, which pins the limit as inclusive: a file of
    // exactly that many bytes is read, one byte more is refused.
    const qint64 goodSize = QFileInfo(good).size();

    // The two flags differ for the array: readFile accepts it, but readDictionary must give
    // nothing because the top value is not a dictionary.
    const struct {
        const char* name;
        QString path;
        qint64 limit;
        bool readable;
        bool dictionary;
    } cases[] = {
        {"regular file", good, PropertyList::defaultSizeLimit, true, true},
        {"link to a regular file", link, PropertyList::defaultSizeLimit, true, true},
        {"exactly at the limit", good, goodSize, true, true},
        {"above the limit", good, goodSize - 1, false, false},
        {"FIFO", fifo, PropertyList::defaultSizeLimit, false, false},
        {"folder", env().root(), PropertyList::defaultSizeLimit, false, false},
        {"missing", env().root() + "/missing.plist", PropertyList::defaultSizeLimit, false, false},
        {"not a property list", garbage, PropertyList::defaultSizeLimit, false, false},
        {"empty file", empty, PropertyList::defaultSizeLimit, false, false},
        {"array at the top", array, PropertyList::defaultSizeLimit, true, false},
    };
    for (const auto& c : cases) {
        QString error;
        const auto value = PropertyList::readFile(c.path, c.limit, &error);
        EXPECT_EQ(value.has_value(), c.readable) << c.name;
        // The error text must be empty exactly when a value is returned.
        EXPECT_EQ(error.isEmpty(), c.readable) << c.name;
        EXPECT_EQ(PropertyList::readDictionary(c.path, c.limit).has_value(), c.dictionary) << c.name;
    }
}

TEST_F(PropertyListTest, RefusesTreesDeeperThanTheLimit)
{
    // Depth 2, for example, gives two opening array tags, one true element and two closing tags.
    const auto nested = [](int depth) {
        return "<plist version=\"1.0\">" + QByteArray("<array>").repeated(depth) + "<true/>"
            + QByteArray("</array>").repeated(depth) + "</plist>";
    };
    // The two depths bracket the limit without fixing its exact value.
    EXPECT_TRUE(PropertyList::parse(nested(100)));
    EXPECT_FALSE(PropertyList::parse(nested(600)));
}

TEST_F(PropertyListTest, ValuesWithoutPropertyListFormAreNotWritten)
{
    const QString path = env().root() + "/keep.plist";
    ASSERT_TRUE(PropertyList::writeFile(path, QVariantMap{{"a", true}}, PropertyList::Format::Xml));
    // The file object lives inside the lambda, so it is closed before the failing writes start.
    const QByteArray before = [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // An invalid variant, a type with no property list form, that type buried in a list inside a
    // dictionary, and a NaN. The buried one shows that the whole tree is checked, not just its
    // top.
    const QVariant unsupported[] = {
        QVariant(),
        QVariant(QPoint(1, 2)),
        QVariant(QVariantMap{{"nested", QVariantList{QVariant(QPoint(1, 2))}}}),
        QVariant(std::numeric_limits<double>::quiet_NaN()),
    };
    for (const QVariant& value : unsupported) {
        QString error;
        EXPECT_FALSE(PropertyList::writeFile(path, value, PropertyList::Format::Xml, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A refused write must leave the earlier content in place, neither truncated nor half written.
    EXPECT_EQ(f.readAll(), before);
}
