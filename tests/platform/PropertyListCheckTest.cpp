/*
 * Exercises how malformed, oversized and oddly encoded property lists are refused with a fixed
 * reason, and how acceptable ones are read. Helpers assemble binary lists byte by byte, while
 * larger XML lists come from the shared crafted generators. The check functions return a reason
 * text that is empty for an accepted list, and the tests compare it with what PropertyList::parse
 * yields for the same bytes. The file-based tests write a list into the isolated environment and
 * expect readFile to report the same reason behind a common prefix. Most tests are table-driven,
 * so a new case is usually one more row.
 */
#include "platform/PropertyList.h"
#include "platform/PropertyListCheck.h"
#include "support/CraftedPropertyLists.h"
#include "support/IsolatedEnvironment.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace sorvane::platform;

namespace {

// A binary property list of the given objects (each its marker and payload),
// one-byte offsets unless they do not fit, `referenceSize`-byte references.
QByteArray binaryList(const QList<QByteArray>& objects, quint64 top = 0, int referenceSize = 1)
{
    // The signature is part of the data before any object is added, so the recorded offsets count
    // from the start of the file, as the format requires. The first object is at offset 8.
    QByteArray data("bplist00");
    QList<quint64> offsets;
    for (const QByteArray& object : objects) {
        offsets << quint64(data.size());
        data += object;
    }
    // The offset table starts right after the last object, so every object offset is smaller than
    // this value and it alone decides the offset width. Two bytes reach 0xFFFF, so the objects
    // must end below 64 KiB.
    const quint64 table = quint64(data.size());
    const int width = table > 0xFF ? 2 : 1;
    for (quint64 offset : offsets) {
        if (width == 2)
            data += char(offset >> 8);
        data += char(offset & 0xFF);
    }
    // The trailer is 32 bytes: bytes 6 and 7 hold the two widths, then three 8-byte big-endian
    // numbers follow at 8, 16 and 24 for the object count, the top object and the table's offset.
    // Bytes 0 to 5 stay zero.
    QByteArray trailer(32, '\0');
    trailer[6] = char(width);
    trailer[7] = char(referenceSize);
    qToBigEndian<quint64>(quint64(objects.size()), trailer.data() + 8);
    qToBigEndian<quint64>(top, trailer.data() + 16);
    qToBigEndian<quint64>(table, trailer.data() + 24);
    return data + trailer;
}

// Takes ints because markers such as 0xD1 would be a narrowing error in a list of signed char.
// Appending one char at a time also keeps zero bytes, which a C string would end at.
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
    // Object number `level` is the array of that level, so its references name level + 1, and the
    // last array names the leaf added after the loop. With 6 levels of 14 that is 14^6 = 7,529,536
    // paths to the leaf from only seven objects.
    QList<QByteArray> objects;
    for (int level = 0; level < levels; ++level) {
        // The low four bits of an array marker hold its count, and 15 there means that a longer
        // count follows. So fanOut must stay at 14 or less for these bytes to be a plain array.
        QByteArray array = bytes({0xA0 | fanOut});
        // References are two bytes, high byte first, because the 600-level case needs object
        // numbers above 255. This has to match the reference size of 2 passed to binaryList below.
        for (int i = 0; i < fanOut; ++i)
            array += bytes({(level + 1) >> 8, (level + 1) & 0xFF});
        objects << array;
    }
    // The single leaf is the value true. It is object number `levels`, the one the deepest array
    // refers to.
    objects << bytes({0x09});
    return binaryList(objects, 0, 2);
}

} // namespace

TEST(PropertyListCheck, BinaryListsThatWouldStopOrFloodTheParserAreRefused)
{
    // {"a\0": true} with the key as a UTF-16 string.
    const QByteArray nulKey = binaryList({bytes({0xD1, 1, 2}), bytes({0x62, 0, 'a', 0, 0}), bytes({0x09})});
    // 0xD1 is a dictionary with one entry, whose key is object 1 and value object 2. 0x52 is a
    // two-character ASCII string, where 0x62 is two UTF-16 units, so both ways to store a key get
    // a NUL.
    const QByteArray asciiNulKey = binaryList({bytes({0xD1, 1, 2}), bytes({0x52, 'a', 0}), bytes({0x09})});
    // Differs from nulKey only in the second character of the key, which shows that the NUL alone
    // causes the refusal. The damaged lists below are copies of this one.
    const QByteArray fine = binaryList({bytes({0xD1, 1, 2}), bytes({0x62, 0, 'a', 0, 'b'}), bytes({0x09})});
    QByteArray badTable = fine;
    // The last byte is the low byte of the table's offset. The objects take 3 + 5 + 1 bytes after
    // the signature, so it was 17; 0x70 is 112, beyond the 52 bytes of the whole list.
    badTable[badTable.size() - 1] = char(0x70);
    QByteArray badTop = fine;
    // Nine bytes from the end is the low byte of the top object's number. The list has three
    // objects, numbered 0 to 2, so 3 is the first number out of range.
    badTop[badTop.size() - 9] = 3;
    struct Case {
        const char* what;
        QByteArray data;
        const char* refusal; // empty: accepted
    };
    // Each damaged row is meant to break one rule, since the exact reason is compared. For
    // example, 0x5F 0x10 0x7F announces a string of 127 characters but one follows, and 14^3 =
    // 2744 leaves stay under the node limit that 14^6 exceeds.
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
        // Guards the row made by the serializer: should serialization fail and give no bytes, the
        // test stops here instead of comparing a reason for empty data.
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
    // The loop includes its upper bound, so it writes maximumNodes + 1 leaves. The list is over
    // the limit even if the enclosing array is not counted.
    for (qint64 i = 0; i <= PropertyListCheck::maximumNodes; ++i)
        many += "<true/>";
    many += "</array></plist>";
    QByteArray deep = head;
    // None of these arrays is closed, yet the expected reason is the nesting. The depth therefore
    // has to be reported while the tags are being read, before the end of the data shows that the
    // list is incomplete.
    for (int i = 0; i < 600; ++i)
        deep += "<array>";
    // The two array tags in the comment have no closers. Counting tags as plain text would leave
    // the nesting two levels too deep, while a real reading of the comment ignores them and finds
    // the one key.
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
        // The size is checked first so that a refusal below can't be put down to the size limit.
        EXPECT_LT(crafted.data.size(), PropertyList::defaultSizeLimit) << "read whole, as an Info.plist is";
        EXPECT_FALSE(PropertyListCheck::xmlRefusal(crafted.data).isEmpty());
        EXPECT_FALSE(PropertyList::parse(crafted.data).has_value());
    }
    const QByteArray head("<?xml version=\"1.0\"?>\n");
    // A null refusal here means that the list must be refused but the wording is left open, unlike
    // the empty text in the binary table, which means accepted. No row in this table is a readable
    // list.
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
    // Accepting the list is not enough, since markup could be dropped silently. The values are
    // compared as well, so `</dict>` in the comment and instruction must not close anything and
    // the CDATA text must keep its angle brackets.
    EXPECT_EQ(PropertyListCheck::xmlRefusal(usual), QString());
    const auto parsed = PropertyList::parse(usual);
    ASSERT_TRUE(parsed.has_value());
    const QVariantMap map = parsed->toMap();
    EXPECT_EQ(map.value(QStringLiteral("a&b")).toString(), QStringLiteral("<x> & </y>"));
    EXPECT_EQ(map.value(QStringLiteral("n")).toLongLong(), -3);
    const QVariantList list = map.value(QStringLiteral("l")).toList();
    // A wrong size ends the test here, because at(0) and at(1) below need both elements to exist.
    ASSERT_EQ(list.size(), 2);
    EXPECT_TRUE(list.at(0).toBool());
    // AAE= decodes to the bytes 0 and 1. The length is given explicitly because a literal that
    // starts with a NUL would otherwise become an empty array.
    EXPECT_EQ(list.at(1).toByteArray(), QByteArray("\x00\x01", 2));
}

using PropertyListFileTest = sorvane::test::IsolatedTest;

TEST_F(PropertyListFileTest, RefusedFilesReadLikeUnreadableOnes)
{
    const QByteArray nulKey = binaryList({bytes({0xD1, 1, 2}), bytes({0x62, 0, 'a', 0, 0}), bytes({0x09})});
    const QString path = env().writeFile(env().root() + QStringLiteral("/Info.plist"), nulKey);
    QString error;
    EXPECT_FALSE(PropertyList::readFile(path, PropertyList::defaultSizeLimit, &error).has_value());
    // readFile puts its own prefix before the reason that binaryRefusal gives for the same bytes,
    // so the wording of the two has to change together.
    EXPECT_EQ(error, QStringLiteral("refused property list: dictionary key holds U+0000"));
    EXPECT_FALSE(PropertyList::readDictionary(path).has_value());
}

// Large but ordinary XML lists are read, or refused, in time linear in their
// size (bench_propertylist prints the ratio against an ordinary list): the
// long texts come back whole, a tag with thousands of attributes is refused
// before the XML reader compares them, and names inside thousands of prefix
// declarations are read as written, without looking the prefixes up: a
// prefixed element name is no property-list element.
TEST_F(PropertyListFileTest, LargeXmlListsAreReadOrRefused)
{
    struct Case {
        QString what;
        QByteArray data;
        bool readable;
        qsizetype textSize;
        // Zero means that the list has no nested array to walk, and the loop then skips that part.
        qsizetype leaves = 0;
        // Rows that leave this out, such as the attribute counts below, expect this reason. It is
        // not looked at when the row is readable.
        QString refusal = QStringLiteral("element with too many attributes");
    };
    std::vector<Case> cases;
    // The bytes are passed apart from the list so that a UTF-16 copy can be tested against the
    // expectations of the list it was made from.
    const auto add = [&](const QString& what, const sorvane::test::LargeXmlList& list, const QByteArray& data) {
        cases.push_back({what, data, list.readable, list.textSize, list.leaves, QString::fromUtf8(list.refusal)});
    };
    for (const qsizetype size : {qsizetype(1'000'000), qsizetype(8'000'000)}) {
        for (const auto& list : sorvane::test::largeXmlLists(size) + sorvane::test::namespacedXmlLists(size))
            add(QString::number(size) + QStringLiteral(" bytes, ") + QString::fromUtf8(list.shape), list, list.data);
    }
    for (const qsizetype count : {qsizetype(50'000), qsizetype(200'000)})
        cases.push_back({QString::number(count) + QStringLiteral(" attributes on <plist>"),
                         sorvane::test::largeXmlList("x", sorvane::test::manyAttributes(count)), false, 0});
    // The same in UTF-16, where a character may hold the byte of '>' or '"'.
    for (const auto& form : sorvane::test::utf16Forms) {
        const QString in = QStringLiteral(" in ") + QString::fromUtf8(form.name);
        for (const auto& list : sorvane::test::largeXmlLists(500'000))
            add(QString::fromUtf8(list.shape) + in, list, sorvane::test::inUtf16(list.data, form));
        // Half the characters make the largest list the limit allows.
        for (const auto& list : sorvane::test::namespacedXmlLists(4'000'000))
            add(QString::fromUtf8(list.shape) + in, list, sorvane::test::inUtf16(list.data, form));
        for (const qsizetype count : {qsizetype(50'000), qsizetype(200'000)}) {
            for (const auto& list : sorvane::test::hiddenMarkupLists(count, form))
                cases.push_back({QString::number(count) + QStringLiteral(" attributes after ") + QString::fromUtf8(list.shape) + in,
                                 list.data, false, 0});
        }
    }
    // The counterpart of the refused rows: a count at the edge of the limit has to be read. The
    // text is the single character x, and its size of 1 also keeps it out of the check for '>'
    // further down.
    const QByteArray few = sorvane::test::largeXmlList("x", sorvane::test::manyAttributes(PropertyListCheck::maximumAttributes - 1));
    cases.push_back({QStringLiteral("as many attributes as the limit allows"), few, true, 1});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what.toStdString());
        // Keeps each row within the size limit, so that a refusal comes from the content and a
        // readable row isn't lost for its length.
        ASSERT_LE(c.data.size(), PropertyList::defaultSizeLimit);
        const QString path = env().writeFile(env().root() + QStringLiteral("/Info.plist"), c.data);
        QString error;
        const auto value = PropertyList::readFile(path, PropertyList::defaultSizeLimit, &error);
        // This has to be an ASSERT, since the code below dereferences the value of a readable row.
        ASSERT_EQ(value.has_value(), c.readable) << error.toStdString();
        if (!c.readable) {
            EXPECT_EQ(error, QStringLiteral("refused property list: ") + c.refusal);
            continue;
        }
        const QVariantMap map = value->toMap();
        EXPECT_EQ(map.value(QStringLiteral("CFBundleIdentifier")).toString(), QStringLiteral("com.example.h"));
        const QString text = map.value(QStringLiteral("G")).toString();
        EXPECT_EQ(text.size(), c.textSize);
        // The shape's name in the row's title picks the check: titles with "amp" expect nothing
        // but '&', and the others expect '>' throughout, or once in every three characters for
        // "]]>". A text of 3000 characters made of "]]>" has to hold 1000. Renaming a shape can
        // therefore change what is checked.
        if (c.what.contains(QStringLiteral("amp")))
            EXPECT_EQ(text.count(QLatin1Char('&')), text.size());
        else if (c.textSize > 1)
            EXPECT_EQ(text.count(QLatin1Char('>')), text.size() / (c.what.contains(QStringLiteral("]]>")) ? 3 : 1));
        if (c.leaves == 0)
            continue;
        // Every level of the nesting, and every value inside it, is read.
        QVariantList level = map.value(QStringLiteral("N")).toList();
        // Starts at 1 because the value of N is already the outermost level, so the loop goes down
        // namespacedDepth - 1 times. Each level on the way must hold exactly one array.
        for (int depth = 1; depth < sorvane::test::namespacedDepth; ++depth) {
            ASSERT_EQ(level.size(), 1) << depth;
            level = level.first().toList();
        }
        ASSERT_EQ(level.size(), c.leaves);
        EXPECT_TRUE(level.first() == QStringLiteral("prefixes in scope") || level.first() == QVariant(true));
        // The size was compared above, so counting the first leaf as often as there are leaves
        // proves that all of them are equal without comparing them one by one.
        EXPECT_EQ(level.count(level.first()), c.leaves);
    }
}

// A list is read in the encoding its bytes show or its declaration names, with
// the same values whatever that is, and with white space before its
// declaration; one whose encoding cannot be told, that holds a character no
// Unicode text holds, or whose text grows past the size limit once decoded, is
// refused.
TEST_F(PropertyListFileTest, XmlListsReadTheSameInEveryEncoding)
{
    // Mixes characters of one to four bytes in UTF-8, the last of which is a surrogate pair in
    // UTF-16, with characters that XML must escape. A mistake in decoding or unescaping changes
    // the value.
    const QString text = QStringLiteral("Caf\u00E9 \u4E2D\u6587 \U0001F600 a&b <c>");
    const QByteArray utf8 = "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
                            "<string>com.example.h</string><key>G</key><string>" + text.toHtmlEscaped().toUtf8()
        + "</string></dict></plist>\n";
    // Including `?>` in the pattern limits the replacement to the XML declaration; the version
    // attribute of the plist element ends in `>` alone. The work is done on a copy, so the shared
    // utf8 text stays as it is.
    const auto declared = [&](const char* name) {
        QByteArray data = utf8;
        return data.replace("version=\"1.0\"?>", "version=\"1.0\" encoding=\"" + QByteArray(name) + "\"?>");
    };
    struct Case {
        QString what;
        QByteArray data;
        QString refusal; // empty: read
        // Left empty when the row expects the common text. Only the ISO-8859-1 rows set it,
        // because that encoding can't hold the Chinese characters or the emoji.
        QString value = {};
    };
    // The rows cover encodings shown by a byte order mark or named in the declaration, then the
    // ways these can fail. In the last one, three extra bytes leave an odd length, so the final
    // UTF-16 unit is only half there.
    std::vector<Case> cases = {
        {QStringLiteral("UTF-8"), utf8, {}},
        {QStringLiteral("UTF-8 with BOM"), "\xEF\xBB\xBF" + declared("UTF-8"), {}},
        {QStringLiteral("UTF-32LE with BOM"), QStringEncoder(QStringConverter::Utf32LE, QStringConverter::Flag::WriteBom)
             .encode(QString::fromUtf8(declared("UTF-32"))), {}},
        {QStringLiteral("ISO-8859-1"), declared("ISO-8859-1").replace(text.toHtmlEscaped().toUtf8(), "Caf\xE9"), {}, QStringLiteral("Caf\u00E9")},
        {QStringLiteral("an encoding the reader does not know"), declared("x-no-such-encoding"),
         QStringLiteral("unsupported encoding x-no-such-encoding")},
        {QStringLiteral("one-byte characters declared as UTF-16"), declared("UTF-16"),
         QStringLiteral("encoding does not match the document")},
        {QStringLiteral("a declaration whose encoding is no name"), declared("UTF 8"), QStringLiteral("unreadable encoding name")},
        {QStringLiteral("UTF-8 with a byte no character starts with"), QByteArray(utf8).replace("Caf", "C\xFF"),
         QStringLiteral("not well-formed XML: incorrectly encoded content")},
        {QStringLiteral("UTF-16LE cut off inside a character"),
         sorvane::test::inUtf16(utf8, sorvane::test::utf16Forms.at(0)) + '\0' + '\0' + '\n',
         QStringLiteral("not well-formed XML: incorrectly encoded content")},
    };
    for (const auto& form : sorvane::test::utf16Forms)
        cases.push_back({QString::fromUtf8(form.name), sorvane::test::inUtf16(utf8, form), {}});

    // White space before the declaration, as editors and scripts leave it, in
    // every form the bytes can show; the declared encoding is found after it.
    const QByteArray blank = "\n\n  \t\r\n ";
    cases.push_back({QStringLiteral("UTF-8 after blank lines and spaces"), blank + utf8, {}});
    cases.push_back({QStringLiteral("UTF-8 with BOM, then blank lines"), "\xEF\xBB\xBF" + blank + declared("UTF-8"), {}});
    cases.push_back({QStringLiteral("ISO-8859-1 after blank lines"),
                     blank + declared("ISO-8859-1").replace(text.toHtmlEscaped().toUtf8(), "Caf\xE9"), {}, QStringLiteral("Caf\u00E9")});
    // The explicit QByteArray runs the conversion at once. encode() returns a lazy object that
    // refers to the encoder, and that encoder is a temporary which is gone when the lambda
    // returns.
    const auto encoded = [](const QByteArray& utf8Text, QStringConverter::Encoding encoding, bool mark) {
        return QByteArray(QStringEncoder(encoding, mark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default)
                              .encode(QString::fromUtf8(utf8Text)));
    };
    // The declared names leave out the byte order, so UTF-16 and UTF-32 stand for both orders. It
    // has to come from the mark or, without one, from the pattern of the bytes.
    const struct {
        const char* name;
        QStringConverter::Encoding encoding;
        const char* declaration;
    } wideForms[] = {{"UTF-16LE", QStringConverter::Utf16LE, "UTF-16"}, {"UTF-16BE", QStringConverter::Utf16BE, "UTF-16"},
                     {"UTF-32LE", QStringConverter::Utf32LE, "UTF-32"}, {"UTF-32BE", QStringConverter::Utf32BE, "UTF-32"}};
    for (const auto& form : wideForms) {
        for (const bool mark : {true, false}) {
            const QString name = QString::fromUtf8(form.name) + (mark ? QStringLiteral(" with BOM") : QStringLiteral(" without BOM"));
            cases.push_back({name + QStringLiteral(" after blank lines and spaces"), encoded(blank + declared(form.declaration), form.encoding, mark), {}});
        }
    }

    // A character no Unicode text holds is refused as a cut one is, whatever the
    // encoding: a lone surrogate in UTF-16, a UTF-32 unit above U+10FFFF or in
    // the surrogate range, the same written in UTF-8. The value's two CJK
    // characters are replaced by the units.
    const QString pair = QStringLiteral("\u4E2D\u6587");
    // Writes the units by hand because an encoder would not output invalid ones. Everything around
    // them is encoded normally, so the two units in place of the pair are the only bad part of the
    // list.
    const auto withUnits = [&](QStringConverter::Encoding encoding, bool mark, const QList<char32_t>& units) {
        const bool big = encoding == QStringConverter::Utf16BE || encoding == QStringConverter::Utf32BE;
        const int width = encoding == QStringConverter::Utf16LE || encoding == QStringConverter::Utf16BE ? 2 : 4;
        QByteArray raw;
        for (const char32_t unit : units) {
            // Big-endian output takes the highest byte first, little-endian the lowest. With two
            // bytes, 0xD800 becomes D8 00 in the first case and 00 D8 in the second.
            for (int i = 0; i < width; ++i)
                raw += char((unit >> (8 * (big ? width - 1 - i : i))) & 0xFF);
        }
        // Encoded without a mark, since the pair stands in the middle of the text; a mark in front
        // of it would keep the replacement from finding it.
        const QByteArray encodedPair = QStringEncoder(encoding).encode(pair);
        return encoded(declared(width == 2 ? "UTF-16" : "UTF-32"), encoding, mark).replace(encodedPair, raw);
    };
    const QString badlyEncoded = QStringLiteral("not well-formed XML: incorrectly encoded content");
    // Each row has two units, like the pair they replace. A high surrogate is valid only directly
    // before a low one, so D800 before an ordinary character, DC00 after one, and the two in
    // reverse order are all broken.
    const struct {
        const char* what;
        QList<char32_t> units;
    } loneSurrogates[] = {{"a lone high surrogate", {0xD800, 0x6587}},
                          {"a lone low surrogate", {0x4E2D, 0xDC00}},
                          {"a low surrogate before a high one", {0xDC00, 0xD800}}};
    for (const auto& lone : loneSurrogates) {
        for (const auto encoding : {QStringConverter::Utf16LE, QStringConverter::Utf16BE}) {
            for (const bool mark : {true, false})
                cases.push_back({QStringLiteral("UTF-16%1%2 holding %3")
                                     .arg(encoding == QStringConverter::Utf16LE ? QStringLiteral("LE") : QStringLiteral("BE"),
                                          mark ? QStringLiteral(" with BOM") : QString(), QString::fromUtf8(lone.what)),
                                 withUnits(encoding, mark, lone.units), badlyEncoded});
        }
    }
    // Removes the final line break, one unit of two bytes, and puts D800 in its place. The high
    // surrogate is then the last unit, with nothing after it to complete the pair.
    cases.push_back({QStringLiteral("UTF-16LE ending in a high surrogate"),
                     sorvane::test::inUtf16(utf8, sorvane::test::utf16Forms.at(0)).chopped(2) + QByteArray("\x00\xD8", 2), badlyEncoded});
    // 0x110000 is the first value above the Unicode range, and D800 and DFFF are the two ends of
    // the surrogate range. The remaining two are very large, with and without the top bit set, in
    // case a unit is handled as a signed number.
    for (const char32_t unit : {char32_t(0x110000), char32_t(0xFFFFFFFF), char32_t(0xD800), char32_t(0xDFFF), char32_t(0x7FFFFFFF)}) {
        for (const auto encoding : {QStringConverter::Utf32LE, QStringConverter::Utf32BE}) {
            for (const bool mark : {true, false})
                cases.push_back({QStringLiteral("UTF-32%1%2 holding the unit %3")
                                     .arg(encoding == QStringConverter::Utf32LE ? QStringLiteral("LE") : QStringLiteral("BE"),
                                          mark ? QStringLiteral(" with BOM") : QString(), QString::number(quint32(unit), 16)),
                                 withUnits(encoding, mark, {unit, 0x6587}), badlyEncoded});
        }
    }
    // A unit whose bits would wrap into a valid pair: 0x4010000 as U+10000.
    cases.push_back({QStringLiteral("UTF-32LE holding the unit 4010000"), withUnits(QStringConverter::Utf32LE, false, {0x4010000, 0x6587}),
                     badlyEncoded});
    // ED A0 80 is U+D800 written by the three-byte UTF-8 pattern, and the other three bytes are
    // the second character of the pair, left unchanged.
    cases.push_back({QStringLiteral("UTF-8 holding a surrogate"), QByteArray(utf8).replace(pair.toUtf8(), "\xED\xA0\x80\xE6\x96\x87"),
                     badlyEncoded});
    // F4 90 80 80 follows the four-byte pattern and gives 0x110000, one above the highest
    // character.
    cases.push_back({QStringLiteral("UTF-8 holding a character above U+10FFFF"),
                     QByteArray(utf8).replace(pair.toUtf8(), "\xF4\x90\x80\x80\xE6\x96\x87"), badlyEncoded});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what.toStdString());
        const QString path = env().writeFile(env().root() + QStringLiteral("/Info.plist"), c.data);
        QString error;
        const auto value = PropertyList::readFile(path, PropertyList::defaultSizeLimit, &error);
        if (!c.refusal.isEmpty()) {
            EXPECT_FALSE(value.has_value());
            EXPECT_EQ(error, QStringLiteral("refused property list: ") + c.refusal);
            continue;
        }
        ASSERT_TRUE(value.has_value()) << error.toStdString();
        const QVariantMap map = value->toMap();
        EXPECT_EQ(map.value(QStringLiteral("CFBundleIdentifier")).toString(), QStringLiteral("com.example.h"));
        EXPECT_EQ(map.value(QStringLiteral("G")).toString(), c.value.isEmpty() ? text : c.value);
    }

    // Three bytes in UTF-8 for every two in UTF-16: the limit holds for the text read.
    const QByteArray wide = sorvane::test::inUtf16(sorvane::test::largeXmlList(QString(3000, QChar(0x4E2D)).toUtf8()),
                                                   sorvane::test::utf16Forms.at(0));
    // Decodes the file and encodes it again as UTF-8 to get the byte count that the limit is
    // expected to apply to. The 3000 characters take 9000 bytes this way and 6000 in UTF-16, which
    // outweighs the markup that shrinks by half.
    const qint64 textSize = QString(QStringDecoder(QStringConverter::Utf16LE).decode(wide)).toUtf8().size();
    // Without this the last check would prove little: since the file is smaller than textSize, it
    // also fits a limit of textSize - 1, and the refusal there can only come from the decoded
    // text.
    ASSERT_GT(textSize, wide.size());
    const QString path = env().writeFile(env().root() + QStringLiteral("/Info.plist"), wide);
    QString error;
    // The limit includes its own value, so a text of exactly textSize bytes is read and one byte
    // less is refused.
    EXPECT_TRUE(PropertyList::readFile(path, textSize, &error).has_value()) << error.toStdString();
    EXPECT_FALSE(PropertyList::readFile(path, textSize - 1, &error).has_value());
    EXPECT_EQ(error, QStringLiteral("refused property list: text larger than the size limit"));
}

// The values of an XML list as the format defines them, from the reader's tokens.
TEST(PropertyListCheck, XmlValuesAreReadAsTheFormatDefinesThem)
{
    // Each array mixes ordinary and edge forms of one type: a hexadecimal number, an explicit plus
    // sign, surrounding spaces, and empty elements. 18446744073709551615 is 2^64 - 1, which
    // doesn't fit a signed 64-bit integer.
    const QByteArray xml = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                           "<key>ints</key><array><integer>0x1F</integer><integer>+5</integer><integer> -7 </integer>"
                           "<integer>18446744073709551615</integer><integer/></array>"
                           "<key>reals</key><array><real>1e3</real><real> -1.25 </real><real/></array>"
                           "<key>date</key><date>2020-01-02T03:04:05Z</date>"
                           "<key>data</key><data>\n\tAAEC\n\tAw==\n</data>"
                           "<key>empty</key><array><string/><data/></array>"
                           "<key>key in an array</key><array><key>k</key><true></true><false/></array>"
                           "<key>twice</key><string>first</string><key>twice</key><string>last</string>"
                           "<key>uid</key><dict><key>CF$UID</key><integer>3</integer></dict>"
                           "</dict></plist>";
    QVariant value;
    // The optional second argument receives the value built during the check, so this looks at the
    // result of xmlRefusal directly, without going through PropertyList::parse.
    ASSERT_EQ(PropertyListCheck::xmlRefusal(xml, &value), QString());
    const QVariantMap map = value.toMap();
    // The list is wrapped in parentheses because the macro would otherwise take the commas between
    // its braces for argument separators.
    EXPECT_EQ(map.value("ints").toList(), (QVariantList {qlonglong(31), qlonglong(5), qlonglong(-7),
                                                         qulonglong(18446744073709551615ULL), qlonglong(0)}));
    EXPECT_EQ(map.value("reals").toList(), (QVariantList {1000.0, -1.25, 0.0}));
    EXPECT_EQ(map.value("date").toDateTime(), QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC));
    // The base64 text is split over two indented lines. AAEC gives the bytes 0, 1, 2 and Aw==
    // gives 3, so the white space between them must be skipped without breaking the decoding.
    EXPECT_EQ(map.value("data").toByteArray(), QByteArray("\x00\x01\x02\x03", 4));
    EXPECT_EQ(map.value("empty").toList(), (QVariantList {QString(), QByteArray()}));
    // Outside a dictionary a key element is read as a plain string. An open and close tag pair
    // gives the same value as the self-closing form.
    EXPECT_EQ(map.value("key in an array").toList(), (QVariantList {QStringLiteral("k"), true, false}));
    // A repeated key is no reason to refuse the list; the later value replaces the earlier one.
    EXPECT_EQ(map.value("twice").toString(), QStringLiteral("last"));
    // A dictionary with the single key CF$UID stays an ordinary dictionary holding a number, and
    // is not turned into a type of its own.
    EXPECT_EQ(map.value("uid"), QVariant(QVariantMap {{QStringLiteral("CF$UID"), qulonglong(3)}}));

    const struct {
        const char* what;
        QByteArray data;
    } refused[] = {
        {"a value without its key", "<plist><dict><string>x</string></dict></plist>"},
        {"an unknown element", "<plist><dict><key>a</key><widget/></dict></plist>"},
        {"an element inside a string", "<plist><string>a<true/></string></plist>"},
        {"text between values", "<plist><array>loose<true/></array></plist>"},
        {"no value", "<plist></plist>"},
        {"a <plist> inside a value", "<plist><array><plist><true/></plist></array></plist>"},
        // A property list has no namespaces: a prefixed name is no element of it, declared or not.
        {"a prefixed element", "<plist xmlns:p=\"u\"><array><p:true/></array></plist>"},
        {"a prefixed element without its declaration", "<plist><array><p:true/></array></plist>"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        // Only the start of the reason is compared, so the detail after it may vary. The rows are
        // refused for what they say as a property list, such as an empty plist element, which is
        // well-formed XML but holds no value.
        EXPECT_TRUE(PropertyListCheck::xmlRefusal(c.data).startsWith(QStringLiteral("not a property list")));
    }
}
