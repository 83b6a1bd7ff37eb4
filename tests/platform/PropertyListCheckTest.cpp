#include "platform/PropertyList.h"
#include "platform/PropertyListCheck.h"
#include "support/CraftedPropertyLists.h"
#include "support/IsolatedEnvironment.h"

#include <QtEndian>
#include <gtest/gtest.h>

using namespace sorvane::platform;

namespace {

// A binary property list of the given objects (each its marker and payload),
// one-byte offsets unless they do not fit, `referenceSize`-byte references.
QByteArray binaryList(const QList<QByteArray>& objects, quint64 top = 0, int referenceSize = 1)
{
    QByteArray data("bplist00");
    QList<quint64> offsets;
    for (const QByteArray& object : objects) {
        offsets << quint64(data.size());
        data += object;
    }
    const quint64 table = quint64(data.size());
    const int width = table > 0xFF ? 2 : 1;
    for (quint64 offset : offsets) {
        if (width == 2)
            data += char(offset >> 8);
        data += char(offset & 0xFF);
    }
    QByteArray trailer(32, '\0');
    trailer[6] = char(width);
    trailer[7] = char(referenceSize);
    qToBigEndian<quint64>(quint64(objects.size()), trailer.data() + 8);
    qToBigEndian<quint64>(top, trailer.data() + 16);
    qToBigEndian<quint64>(table, trailer.data() + 24);
    return data + trailer;
}

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray data;
    for (int value : values)
        data += char(value);
    return data;
}

// Arrays nested `levels` deep, each holding `fanOut` references to the next:
// a few hundred bytes that name fanOut^levels nodes.
QByteArray sharedReferences(int levels, int fanOut)
{
    QList<QByteArray> objects;
    for (int level = 0; level < levels; ++level) {
        QByteArray array = bytes({0xA0 | fanOut});
        for (int i = 0; i < fanOut; ++i)
            array += bytes({(level + 1) >> 8, (level + 1) & 0xFF});
        objects << array;
    }
    objects << bytes({0x09});
    return binaryList(objects, 0, 2);
}

} // namespace

TEST(PropertyListCheck, BinaryListsThatWouldStopOrFloodTheParserAreRefused)
{
    // {"a\0": true} with the key as a UTF-16 string.
    const QByteArray nulKey = binaryList({bytes({0xD1, 1, 2}), bytes({0x62, 0, 'a', 0, 0}), bytes({0x09})});
    const QByteArray asciiNulKey = binaryList({bytes({0xD1, 1, 2}), bytes({0x52, 'a', 0}), bytes({0x09})});
    const QByteArray fine = binaryList({bytes({0xD1, 1, 2}), bytes({0x62, 0, 'a', 0, 'b'}), bytes({0x09})});
    QByteArray badTable = fine;
    badTable[badTable.size() - 1] = char(0x70);
    QByteArray badTop = fine;
    badTop[badTop.size() - 9] = 3;
    struct Case {
        const char* what;
        QByteArray data;
        const char* refusal; // empty: accepted
    };
    const std::vector<Case> cases = {
        {"string key", fine, ""},
        {"written by the serializer", PropertyList::serialize(QVariantMap{{"Key", QVariantList{1, "two", 3.0}}}, PropertyList::Format::Binary), ""},
        {"UTF-16 key holding U+0000", nulKey, "dictionary key holds U+0000"},
        {"ASCII key holding NUL", asciiNulKey, "dictionary key holds U+0000"},
        {"key that is not a string", binaryList({bytes({0xD1, 2, 2}), bytes({0x09}), bytes({0x10, 1})}), "dictionary key is not a string"},
        {"reference out of range", binaryList({bytes({0xA1, 7}), bytes({0x09})}), "reference out of range"},
        {"array holding itself", binaryList({bytes({0xA1, 0})}), "a container contains itself"},
        {"string past its data", binaryList({bytes({0x5F, 0x10, 0x7F, 'a'})}), "object runs past its data"},
        {"offset table past the trailer", badTable, "offset table out of range"},
        {"top object out of range", badTop, "bad object count or top object"},
        {"shared references expanding to 7.5 million nodes", sharedReferences(6, 14), "too many nodes"},
        {"shared references under the limit", sharedReferences(3, 14), ""},
        {"nesting deeper than the limit", sharedReferences(600, 1), "nested too deeply"},
        {"truncated", fine.left(20), "too short"},
        {"other version", QByteArray("bplist15") + fine.mid(8), "unknown binary version"},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.data.isEmpty()) << c.what;
        EXPECT_EQ(PropertyListCheck::binaryRefusal(c.data), QString::fromUtf8(c.refusal)) << c.what;
        // What is refused never reaches the parser: no abort, no expansion.
        EXPECT_EQ(PropertyList::parse(c.data).has_value(), *c.refusal == '\0') << c.what;
    }
}

TEST(PropertyListCheck, XmlListsParseUnderTheSameNodeLimit)
{
    const QByteArray head("<?xml version=\"1.0\"?>\n<!DOCTYPE plist>\n<plist version=\"1.0\">");
    QByteArray many = head + "<array>";
    for (qint64 i = 0; i <= PropertyListCheck::maximumNodes; ++i)
        many += "<true/>";
    many += "</array></plist>";
    QByteArray deep = head;
    for (int i = 0; i < 600; ++i)
        deep += "<array>";
    QByteArray commented = head + "<!-- <array><array> --><dict><key>a</key><string>x</string></dict></plist>";
    EXPECT_EQ(PropertyListCheck::xmlRefusal(many), QStringLiteral("too many nodes"));
    EXPECT_FALSE(PropertyList::parse(many).has_value());
    EXPECT_EQ(PropertyListCheck::xmlRefusal(deep), QStringLiteral("nested too deeply"));
    EXPECT_EQ(PropertyListCheck::xmlRefusal(commented), QString());
    const auto parsed = PropertyList::parse(commented);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->toMap().value(QStringLiteral("a")).toString(), QStringLiteral("x"));
}

// What a tokenizer knows and a tag count does not: closers hidden in markup that
// is no element never cancel real nesting, and no entity is ever declared.
TEST(PropertyListCheck, XmlListsAreCheckedByTheirRealStructure)
{
    for (const auto& crafted : sorvane::test::deeplyNestedXmlLists()) {
        SCOPED_TRACE(crafted.where);
        EXPECT_LT(crafted.data.size(), PropertyList::defaultSizeLimit) << "read whole, as an Info.plist is";
        EXPECT_FALSE(PropertyListCheck::xmlRefusal(crafted.data).isEmpty());
        EXPECT_FALSE(PropertyList::parse(crafted.data).has_value());
    }
    const QByteArray head("<?xml version=\"1.0\"?>\n");
    const struct {
        const char* what;
        QByteArray data;
        const char* refusal;
    } cases[] = {
        {"entity declared in an internal subset",
         head + "<!DOCTYPE plist [<!ENTITY a \"aaaa\">]><plist><string>&a;</string></plist>",
         "document type declaration with an internal subset"},
        {"undeclared entity", head + "<plist><string>&a;</string></plist>", nullptr},
        {"unclosed element", head + "<plist><dict><key>a</key><string>x</string></plist>", nullptr},
        {"element start inside an attribute value", head + "<plist a=\"<array>\"><true/></plist>", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString refusal = PropertyListCheck::xmlRefusal(c.data);
        EXPECT_FALSE(refusal.isEmpty());
        if (c.refusal)
            EXPECT_EQ(refusal, QString::fromUtf8(c.refusal));
        EXPECT_FALSE(PropertyList::parse(c.data).has_value());
    }

    // What is no element keeps its meaning: text in CDATA, escaped characters,
    // a comment, a processing instruction and the usual external DOCTYPE.
    const QByteArray usual = head
        + "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"
          "<plist version=\"1.0\"><?x </dict>?><dict><!-- </dict> --><key>a&amp;b</key><string><![CDATA[<x> & </y>]]></string>"
          "<key>n</key><integer>-3</integer><key>l</key><array><true/><data>AAE=</data></array></dict></plist>";
    EXPECT_EQ(PropertyListCheck::xmlRefusal(usual), QString());
    const auto parsed = PropertyList::parse(usual);
    ASSERT_TRUE(parsed.has_value());
    const QVariantMap map = parsed->toMap();
    EXPECT_EQ(map.value(QStringLiteral("a&b")).toString(), QStringLiteral("<x> & </y>"));
    EXPECT_EQ(map.value(QStringLiteral("n")).toLongLong(), -3);
    const QVariantList list = map.value(QStringLiteral("l")).toList();
    ASSERT_EQ(list.size(), 2);
    EXPECT_TRUE(list.at(0).toBool());
    EXPECT_EQ(list.at(1).toByteArray(), QByteArray("\x00\x01", 2));
}

using PropertyListFileTest = sorvane::test::IsolatedTest;

TEST_F(PropertyListFileTest, RefusedFilesReadLikeUnreadableOnes)
{
    const QByteArray nulKey = binaryList({bytes({0xD1, 1, 2}), bytes({0x62, 0, 'a', 0, 0}), bytes({0x09})});
    const QString path = env().writeFile(env().root() + QStringLiteral("/Info.plist"), nulKey);
    QString error;
    EXPECT_FALSE(PropertyList::readFile(path, PropertyList::defaultSizeLimit, &error).has_value());
    EXPECT_EQ(error, QStringLiteral("refused property list: dictionary key holds U+0000"));
    EXPECT_FALSE(PropertyList::readDictionary(path).has_value());
}
