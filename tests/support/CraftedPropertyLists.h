#pragma once

#include <QByteArray>
#include <QList>
#include <QStringEncoder>
#include <QSysInfo>

#include <algorithm>

namespace sorvane::test {

// XML property lists nesting 200,000 arrays (a few MB, under the read limit),
// each hiding one closing tag per level where a tag-counting check would take it
// for real: in a processing instruction, in an attribute value, in the DOCTYPE's
// internal subset. A parser given any of them recurses 200,000 levels deep.
struct CraftedXmlList {
    const char* where;
    QByteArray data;
};

inline QList<CraftedXmlList> deeplyNestedXmlLists(int levels = 200'000)
{
    const QByteArray head("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    const QByteArray plist("<plist version=\"1.0\">");
    const QByteArray tail("</plist>\n");
    QByteArray pi = head + plist;
    QByteArray attribute = head + plist;
    QByteArray subset = head + "<!DOCTYPE plist [<!-- ";
    QByteArray arrays;
    for (int i = 0; i < levels; ++i) {
        pi += "<array><?x ></array>?>";
        attribute += "<array a=\"></array>\">";
        subset += "</array>";
        arrays += "<array>";
    }
    subset += " -->]>" + plist + arrays;
    return {{"closers in a processing instruction", pi + tail},
            {"closers in an attribute value", attribute + tail},
            {"closers in a DOCTYPE internal subset", subset + tail}};
}

// Well-formed XML property lists of about `size` bytes (no DTD, three levels
// deep) whose text or attributes cost a naive reader time quadratic in the size:
// one <string> of '>' characters, the same in CDATA, one <string> of "&amp;"
// entities, texts of "]]>" split over CDATA sections,
// and `<plist>` carrying one attribute per 11 bytes.
struct LargeXmlList {
    const char* shape;
    QByteArray data;
    bool readable;       // read; otherwise refused
    qsizetype textSize;  // the length of the long string when it is read
    qsizetype leaves = 0;  // when nested under "N": the values of its innermost array
    const char* refusal = "element with too many attributes";  // why it is refused
};

inline QByteArray largeXmlList(const QByteArray& string, const QByteArray& plistAttributes = {})
{
    return "<?xml version=\"1.0\"?><plist version=\"1.0\"" + plistAttributes
        + "><dict><key>CFBundleIdentifier</key><string>com.example.h</string><key>G</key><string>" + string
        + "</string></dict></plist>";
}

// `count` distinct attributes of 10 or 11 bytes each.
inline QByteArray manyAttributes(qsizetype count)
{
    QByteArray attributes;
    attributes.reserve(count * 10);
    for (qsizetype i = 0; i < count; ++i)
        attributes += " a" + QByteArray::number(i).rightJustified(5, '0') + "=\"\"";
    return attributes;
}

inline QList<LargeXmlList> largeXmlLists(qsizetype size)
{
    return {{"one <string> of '>'", largeXmlList(QByteArray(size, '>')), true, size},
            {"the same in CDATA", largeXmlList("<![CDATA[" + QByteArray(size, '>') + "]]>"), true, size},
            {"\"&amp;\" entities", largeXmlList(QByteArray("&amp;").repeated(size / 5)), true, size / 5},
            {"\"]]>\" in CDATA sections", largeXmlList(QByteArray("<![CDATA[]]]]><![CDATA[>]]>").repeated(size / 27)), true,
             size / 27 * 3},
            {"attributes on <plist>", largeXmlList({}, manyAttributes(size / 11)), false, 0}};
}

// XML lists of about `size` bytes inside every limit whose names cost a reader
// that resolves namespaces a walk through every prefix declared in scope: under
// CFBundleIdentifier and G, key N holds as many nested <array>s as the depth
// limit leaves room for, each declaring 8 prefixes (4,072 in all), around
// values whose names have no prefix (each looks for the default namespace
// through all of them), values whose attributes use the one prefix only the
// outermost array declares, or values whose element names use it too (no
// property-list element, so refused). The values are large enough that the
// element count stays under its limit.
inline constexpr int namespacedDepth = 509;

inline QByteArray namespacedList(qsizetype size, const QByteArray& leaf, qsizetype* leaves)
{
    QByteArray head = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
                      "<string>com.example.h</string><key>G</key><string>x</string><key>N</key>";
    for (int level = 0; level < namespacedDepth; ++level) {
        head += "<array";
        for (char prefix = 'a'; prefix < 'i'; ++prefix)
            head += QByteArray(" xmlns:") + (level == 0 && prefix == 'a' ? 'o' : prefix) + "=\"u\"";
        head += '>';
    }
    const QByteArray tail = QByteArray("</array>").repeated(namespacedDepth) + "</dict></plist>";
    *leaves = std::max<qsizetype>(1, (size - head.size() - tail.size()) / leaf.size());
    return head + leaf.repeated(*leaves) + tail;
}

inline QList<LargeXmlList> namespacedXmlLists(qsizetype size)
{
    const QByteArray attributes = " o:a=\"\" o:b=\"\" o:c=\"\" o:d=\"\" o:e=\"\" o:f=\"\" o:g=\"\" o:h=\"\"";
    QList<LargeXmlList> lists;
    qsizetype leaves = 0;
    QByteArray data = namespacedList(size, "<string>prefixes in scope</string>", &leaves);
    lists.append({"values inside 4,072 prefix declarations", data, true, 1, leaves});
    data = namespacedList(size, "<true" + attributes + "/>", &leaves);
    lists.append({"attributes with the outermost of 4,072 prefixes", data, true, 1, leaves});
    data = namespacedList(size, "<o:true" + attributes + "/>", &leaves);
    lists.append({"elements and attributes with the outermost of 4,072 prefixes", data, false, 0, 0,
                  "not a property list: unknown element <o:true>"});
    return lists;
}

// The ways a UTF-16 file is written: either byte order, with or without a
// byte-order mark.
struct Utf16Form {
    const char* name;
    QSysInfo::Endian order;
    bool byteOrderMark;
};

inline const QList<Utf16Form> utf16Forms = {{"UTF-16LE with BOM", QSysInfo::LittleEndian, true},
                                           {"UTF-16LE without BOM", QSysInfo::LittleEndian, false},
                                           {"UTF-16BE with BOM", QSysInfo::BigEndian, true},
                                           {"UTF-16BE without BOM", QSysInfo::BigEndian, false}};

// A UTF-8 list written in UTF-16, its declaration naming the encoding.
inline QByteArray inUtf16(const QByteArray& utf8, const Utf16Form& form)
{
    QByteArray text = utf8;
    if (text.startsWith("<?xml version=\"1.0\"?>"))
        text.replace(0, 21, "<?xml version=\"1.0\" encoding=\"UTF-16\"?>");
    QStringEncoder encoder(form.order == QSysInfo::BigEndian ? QStringConverter::Utf16BE : QStringConverter::Utf16LE,
                           form.byteOrderMark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    return encoder.encode(QString::fromUtf8(text));
}

// `<plist>` with `count` attributes in UTF-16, after one whose name or value
// holds a character one of whose bytes is '>' (U+3E00) or '"' (U+2200): a
// count over the raw bytes stops at the first or loses track of the quotes.
inline QList<LargeXmlList> hiddenMarkupLists(qsizetype count, const Utf16Form& form)
{
    const QByteArray closer = " x\xE3\xB8\x80=\"\"";  // x U+3E00 = ""
    const QByteArray quote = " x=\"\xE2\x88\x80\"";   // x = "U+2200"
    return {{"an attribute name holding U+3E00, then attributes", inUtf16(largeXmlList("x", closer + manyAttributes(count)), form), false, 0},
            {"an attribute value holding U+2200, then attributes", inUtf16(largeXmlList("x", quote + manyAttributes(count)), form), false, 0}};
}

// An XML list of about `size` bytes made as Info.plist files are: keys and
// strings of ordinary length, a few escaped characters among them.
inline QByteArray ordinaryXmlList(qsizetype size)
{
    QByteArray entries;
    for (qsizetype i = 0; entries.size() < size; ++i)
        entries += "<key>CFBundleDocumentType" + QByteArray::number(i) + "</key><string>Copyright &#169; 2026 Example &amp; Co. "
            "All rights reserved; entry " + QByteArray::number(i) + "</string>\n";
    return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>" + entries + "</dict></plist>";
}

} // namespace sorvane::test
