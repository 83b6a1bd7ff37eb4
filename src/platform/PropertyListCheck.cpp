#include "platform/PropertyListCheck.h"

#include <QDateTime>
#include <QStringDecoder>
#include <QStringView>
#include <QVariantList>
#include <QVariantMap>
#include <QXmlStreamReader>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace sorvane::platform::PropertyListCheck {

namespace {

constexpr qsizetype headerSize = 8;
constexpr qsizetype trailerSize = 32;
// Dates count from 2001-01-01 00:00:00 UTC.
constexpr qint64 referenceDate = 978307200;

class BinaryWalk {
public:
    explicit BinaryWalk(const QByteArray& data)
        : m_bytes(reinterpret_cast<const uchar*>(data.constData()))
        , m_size(quint64(data.size()))
    {
    }

    QString run()
    {
        if (m_size < quint64(headerSize + 1 + trailerSize))
            return QStringLiteral("too short");
        if (QByteArrayView(reinterpret_cast<const char*>(m_bytes), headerSize) != QByteArrayView("bplist00"))
            return QStringLiteral("unknown binary version");
        const quint64 trailer = m_size - trailerSize;
        m_offsetSize = m_bytes[trailer + 6];
        m_referenceSize = m_bytes[trailer + 7];
        const quint64 objectCount = bigEndian(trailer + 8, 8);
        const quint64 top = bigEndian(trailer + 16, 8);
        m_tableOffset = bigEndian(trailer + 24, 8);
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_referenceSize < 1 || m_referenceSize > 8)
            return QStringLiteral("bad trailer sizes");
        if (objectCount < 1 || top >= objectCount)
            return QStringLiteral("bad object count or top object");
        if (m_tableOffset <= quint64(headerSize) || m_tableOffset > trailer ||
            objectCount > (trailer - m_tableOffset) / m_offsetSize)
            return QStringLiteral("offset table out of range");
        m_offsets.resize(objectCount);
        for (quint64 i = 0; i < objectCount; ++i) {
            const quint64 offset = bigEndian(m_tableOffset + i * m_offsetSize, m_offsetSize);
            if (offset < quint64(headerSize) || offset >= m_tableOffset)
                return QStringLiteral("object offset out of range");
            m_offsets[i] = offset;
        }
        m_onPath.assign(objectCount, false);
        m_keyChecked.assign(objectCount, false);
        return visit(top, 0);
    }

private:
    quint64 bigEndian(quint64 at, int width) const
    {
        quint64 value = 0;
        for (int i = 0; i < width; ++i)
            value = (value << 8) | m_bytes[at + quint64(i)];
        return value;
    }

    // The object's payload: where it starts and how many bytes or references it
    // holds, after an optional separate length integer. False when out of range.
    bool lengthOf(quint64 object, quint64& start, quint64& count) const
    {
        const uchar info = m_bytes[object] & 0x0F;
        start = object + 1;
        if (info != 0x0F) {
            count = info;
            return true;
        }
        if (start >= m_tableOffset)
            return false;
        const uchar marker = m_bytes[start];
        if ((marker & 0xF0) != 0x10 || (marker & 0x0F) > 3)
            return false;
        const int width = 1 << (marker & 0x0F);
        if (quint64(width) > m_tableOffset - start - 1)
            return false;
        count = bigEndian(start + 1, width);
        start += 1 + quint64(width);
        return true;
    }

    // Whether `count` items of `width` bytes from `start` lie before the offset table.
    bool fits(quint64 start, quint64 count, quint64 width) const
    {
        return start <= m_tableOffset && count <= (m_tableOffset - start) / width;
    }

    QString checkKey(quint64 index)
    {
        if (m_keyChecked[index])
            return {};
        const quint64 object = m_offsets[index];
        const uchar type = m_bytes[object] >> 4;
        quint64 start = 0;
        quint64 count = 0;
        if ((type != 0x5 && type != 0x6) || !lengthOf(object, start, count))
            return QStringLiteral("dictionary key is not a string");
        const quint64 width = type == 0x5 ? 1 : 2;
        if (!fits(start, count, width))
            return QStringLiteral("object runs past its data");
        for (quint64 i = 0; i < count; ++i) {
            const quint64 at = start + i * width;
            if (m_bytes[at] == 0 && (width == 1 || m_bytes[at + 1] == 0))
                return QStringLiteral("dictionary key holds U+0000");
        }
        m_keyChecked[index] = true;
        return {};
    }

    QString visit(quint64 index, int depth)
    {
        if (++m_nodes > maximumNodes)
            return QStringLiteral("too many nodes");
        if (depth > maximumDepth)
            return QStringLiteral("nested too deeply");
        const quint64 object = m_offsets[index];
        const uchar marker = m_bytes[object];
        const uchar type = marker >> 4;
        const uchar info = marker & 0x0F;
        switch (type) {
        case 0x0:
            return marker == 0x08 || marker == 0x09 ? QString() : QStringLiteral("unsupported simple object");
        case 0x1:
            return info <= 4 && fits(object + 1, quint64(1) << info, 1) ? QString() : QStringLiteral("bad integer");
        case 0x2:
            return (info == 2 || info == 3) && fits(object + 1, quint64(1) << info, 1) ? QString() : QStringLiteral("bad real");
        case 0x3:
            return marker == 0x33 && fits(object + 1, 8, 1) ? QString() : QStringLiteral("bad date");
        case 0x8:
            return info <= 7 && fits(object + 1, quint64(info) + 1, 1) ? QString() : QStringLiteral("bad UID");
        case 0x4:
        case 0x5:
        case 0x6: {
            quint64 start = 0;
            quint64 count = 0;
            if (!lengthOf(object, start, count) || !fits(start, count, type == 0x6 ? 2 : 1))
                return QStringLiteral("object runs past its data");
            return {};
        }
        case 0xA:
        case 0xC:
        case 0xD: {
            quint64 start = 0;
            quint64 count = 0;
            const quint64 references = type == 0xD ? 2 : 1;
            if (!lengthOf(object, start, count) || count > quint64(maximumNodes) ||
                !fits(start, count * references, m_referenceSize))
                return QStringLiteral("container runs past its data");
            if (m_onPath[index])
                return QStringLiteral("a container contains itself");
            m_onPath[index] = true;
            for (quint64 i = 0; i < count * references; ++i) {
                const quint64 child = bigEndian(start + i * m_referenceSize, m_referenceSize);
                if (child >= m_offsets.size())
                    return QStringLiteral("reference out of range");
                if (type == 0xD && i < count) {
                    if (QString problem = checkKey(child); !problem.isEmpty())
                        return problem;
                }
                if (QString problem = visit(child, depth + 1); !problem.isEmpty())
                    return problem;
            }
            m_onPath[index] = false;
            return {};
        }
        default:
            return QStringLiteral("unknown object type");
        }
    }

    const uchar* m_bytes;
    quint64 m_size;
    int m_offsetSize = 0;
    int m_referenceSize = 0;
    quint64 m_tableOffset = 0;
    std::vector<quint64> m_offsets;
    std::vector<bool> m_onPath;
    std::vector<bool> m_keyChecked;
    qint64 m_nodes = 0;
};

const QString internalSubset = QStringLiteral("document type declaration with an internal subset");

// One pass over the decoded text in UTF-8 before the XML reader sees it: a start tag (or
// the XML declaration) with more attributes than the limit, counted by their
// '=' outside quoted values, and a DOCTYPE's internal subset are refused here.
// Comments, CDATA sections and processing instructions are stepped over.
QString markupRefusal(const QByteArray& data)
{
    const char* bytes = data.constData();
    const qsizetype size = data.size();
    const auto after = [&](const char* marker, qsizetype from) {
        const qsizetype found = data.indexOf(marker, from);
        return found < 0 ? size : found + qsizetype(std::strlen(marker));
    };
    qsizetype at = 0;
    while (at < size) {
        const qsizetype open = data.indexOf('<', at);
        if (open < 0)
            break;
        const QByteArrayView rest(bytes + open, size - open);
        if (rest.startsWith("<!--")) {
            at = after("-->", open + 4);
        } else if (rest.startsWith("<![CDATA[")) {
            at = after("]]>", open + 9);
        } else if (rest.startsWith("<?") && !(rest.startsWith("<?xml") && rest.size() > 5 && std::isspace(uchar(rest[5])))) {
            at = after("?>", open + 2);
        } else {
            const bool declaration = rest.startsWith("<!");
            char quote = 0;
            int attributes = 0;
            qsizetype i = open + 1;
            for (; i < size; ++i) {
                const char c = bytes[i];
                if (quote) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                } else if (declaration && c == '[') {
                    return internalSubset;
                } else if (!declaration && c == '=' && ++attributes > maximumAttributes) {
                    return QStringLiteral("element with too many attributes");
                }
            }
            at = i + 1;
        }
    }
    return {};
}

// The document as the XML reader reads it, decoded once, and the same
// characters in UTF-8 for the markup pass (where every byte of a character
// beyond ASCII is above 0x7F, so none passes for markup).
struct DocumentText {
    QString text;
    QByteArray utf8;
};

// The white space XML allows before the declaration's place, as other
// property-list readers skip it: space, tab, line feed, carriage return.
constexpr bool isXmlSpace(char32_t c)
{
    return c == 0x20 || c == 0x09 || c == 0x0A || c == 0x0D;
}

// A character of UTF-16 or UTF-32 in either byte order, its unit read from raw bytes.
struct WideForm {
    QStringConverter::Encoding encoding;
    int width;
    bool bigEndian;

    char32_t unit(const uchar* at) const
    {
        char32_t value = 0;
        for (int i = 0; i < width; ++i)
            value |= char32_t(at[bigEndian ? width - 1 - i : i]) << (8 * i);
        return value;
    }
};

constexpr WideForm wideForms[] = {{QStringConverter::Utf32BE, 4, true},
                                  {QStringConverter::Utf32LE, 4, false},
                                  {QStringConverter::Utf16BE, 2, true},
                                  {QStringConverter::Utf16LE, 2, false}};

// The encoding a document's first bytes show: a byte-order mark, or UTF-16 or
// UTF-32 whose first character after any white space is '<'. UTF-32 is tried
// first: its little-endian '<' starts with the bytes of UTF-16's.
std::optional<QStringConverter::Encoding> encodingShown(const QByteArray& data)
{
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    // Marks as byte views of their full length: two of them hold zero bytes.
    const auto startsWith = [&](const char* mark, qsizetype size) { return data.startsWith(QByteArrayView(mark, size)); };
    if (startsWith("\x00\x00\xFE\xFF", 4))
        return QStringConverter::Utf32BE;
    if (startsWith("\xFF\xFE\x00\x00", 4))
        return QStringConverter::Utf32LE;
    if (startsWith("\xEF\xBB\xBF", 3))
        return QStringConverter::Utf8;
    if (startsWith("\xFE\xFF", 2))
        return QStringConverter::Utf16BE;
    if (startsWith("\xFF\xFE", 2))
        return QStringConverter::Utf16LE;
    for (const WideForm& form : wideForms) {
        qsizetype at = 0;
        while (at + form.width <= data.size() && isXmlSpace(form.unit(bytes + at)))
            at += form.width;
        if (at + form.width <= data.size() && form.unit(bytes + at) == U'<')
            return form.encoding;
    }
    return std::nullopt;
}

// Whether every unit of a UTF-32 document is a Unicode scalar value: the
// decoder turns one above U+10FFFF or in the surrogate range into other
// characters without saying so.
bool validUtf32(const QByteArray& data, QStringConverter::Encoding encoding)
{
    const WideForm form {encoding, 4, encoding == QStringConverter::Utf32BE};
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    for (qsizetype at = 0; at + 4 <= data.size(); at += 4) {
        const char32_t unit = form.unit(bytes + at);
        if (unit > 0x10FFFF || (unit >= 0xD800 && unit <= 0xDFFF))
            return false;
    }
    return true;
}

// Whether every surrogate of the decoded text is half of a pair: the decoder
// passes a lone one in UTF-16 through, and the reader would make it '?'.
bool surrogatesPaired(const QString& text)
{
    const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        if (!QChar::isSurrogate(units[i]))
            continue;
        if (!QChar::isHighSurrogate(units[i]) || i + 1 == size || !QChar::isLowSurrogate(units[i + 1]))
            return false;
        ++i;
    }
    return true;
}

// The encoding the XML declaration names, when there is one: empty when it
// names none, as in UTF-8; absent when the name is no encoding name.
std::optional<QByteArray> declaredEncoding(const QByteArray& data)
{
    qsizetype start = 0;
    while (start < data.size() && isXmlSpace(data[start]))
        ++start;
    const QByteArrayView rest = QByteArrayView(data).sliced(start);
    if (!rest.startsWith("<?xml") || rest.size() < 6 || !std::isspace(uchar(rest[5])))
        return QByteArray();
    const qsizetype end = rest.indexOf("?>");
    const QByteArray declaration = rest.first(end < 0 ? 0 : end).toByteArray();
    qsizetype at = declaration.indexOf("encoding");
    if (at < 0)
        return QByteArray();
    at += 8;
    const auto skipSpace = [&] {
        while (at < declaration.size() && std::isspace(uchar(declaration[at])))
            ++at;
    };
    skipSpace();
    if (at >= declaration.size() || declaration[at] != '=')
        return std::nullopt;
    ++at;
    skipSpace();
    if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\''))
        return std::nullopt;
    const qsizetype close = declaration.indexOf(declaration[at], at + 1);
    const QByteArray name = close < 0 ? QByteArray() : declaration.mid(at + 1, close - at - 1);
    // The XML grammar's encoding name: a letter, then letters, digits, '.', '_' and '-'.
    const bool wellFormed = !name.isEmpty() && name.size() <= 64 && std::isalpha(uchar(name[0]))
        && std::all_of(name.begin(), name.end(), [](char c) { return std::isalnum(uchar(c)) || c == '.' || c == '_' || c == '-'; });
    if (!wellFormed)
        return std::nullopt;
    return name;
}

// The bytes one character takes at least: UTF-16 and UTF-32 leave no odd byte.
int unitSize(QStringConverter::Encoding encoding)
{
    switch (encoding) {
    case QStringConverter::Utf16:
    case QStringConverter::Utf16LE:
    case QStringConverter::Utf16BE:
        return 2;
    case QStringConverter::Utf32:
    case QStringConverter::Utf32LE:
    case QStringConverter::Utf32BE:
        return 4;
    default:
        return 1;
    }
}

// Whether decoded text can hold a surrogate that is not half of a pair. UTF-16
// passes a lone one through, and an encoding known only by its name is left to
// the system's converter; the UTF-8 decoder refuses encoded surrogates, UTF-32
// units were checked before decoding, and Latin-1 has no characters there.
bool mayCarryLoneSurrogates(std::optional<QStringConverter::Encoding> encoding)
{
    return !encoding || unitSize(*encoding) == 2;
}

// Decodes the document from the encoding its first bytes show (a byte-order
// mark, or the zero bytes around a first '<' in UTF-16 or UTF-32), else the one
// its declaration names, else UTF-8. The reader then reads these characters and
// no others, so every limit counts what it reads whatever the file's encoding.
// Absent, with the reason, when the encoding is unknown, does not match the
// bytes, or the bytes are not valid in it.
std::optional<DocumentText> documentText(const QByteArray& data, QString* refusal)
{
    const auto refuse = [refusal](const QString& reason) -> std::optional<DocumentText> {
        *refusal = reason;
        return std::nullopt;
    };
    // Stateless: a character cut off at the end is an error, not left pending.
    constexpr auto flags = QStringConverter::Flag::Stateless;
    std::optional<QStringConverter::Encoding> encoding = encodingShown(data);
    QByteArray declaredName;
    if (!encoding) {
        const std::optional<QByteArray> declared = declaredEncoding(data);
        if (!declared)
            return refuse(QStringLiteral("unreadable encoding name"));
        if (declared->isEmpty())
            encoding = QStringConverter::Utf8;
        else
            encoding = QStringConverter::encodingForName(declared->constData());
        declaredName = *declared;
        // UTF-16 or UTF-32 would have shown in the zero bytes of the first characters.
        if (encoding && unitSize(*encoding) > 1)
            return refuse(QStringLiteral("encoding does not match the document"));
    }
    if (encoding == QStringConverter::System)
        return refuse(QStringLiteral("unsupported encoding ") + QString::fromLatin1(declaredName));
    QStringDecoder decoder = encoding ? QStringDecoder(*encoding, flags) : QStringDecoder(declaredName.constData(), flags);
    if (!decoder.isValid())
        return refuse(QStringLiteral("unsupported encoding ") + QString::fromLatin1(declaredName));
    const QString badlyEncoded = QStringLiteral("not well-formed XML: incorrectly encoded content");
    if (encoding && (data.size() % unitSize(*encoding) != 0 || (unitSize(*encoding) == 4 && !validUtf32(data, *encoding))))
        return refuse(badlyEncoded);
    DocumentText document {decoder.decode(data), {}};
    if (decoder.hasError() || (mayCarryLoneSurrogates(encoding) && !surrogatesPaired(document.text)))
        return refuse(badlyEncoded);
    // The reader refuses anything before the declaration; white space there is skipped.
    qsizetype leading = 0;
    while (leading < document.text.size() && isXmlSpace(document.text.at(leading).unicode()))
        ++leading;
    document.text.remove(0, leading);
    if (encoding == QStringConverter::Utf8)
        document.utf8 = data.startsWith("\xEF\xBB\xBF") ? data.mid(3) : data;
    else
        document.utf8 = document.text.toUtf8();
    return document;
}

// Builds the property list's values from the reader's tokens, as the format
// defines them: <plist> around one value; <dict> of <key> and value pairs;
// <array>; <string>, <integer>, <real>, <date>, <data>, <true/>, <false/>.
struct XmlTree {
    struct Frame {
        bool isDictionary = false;
        QVariantMap map;
        QVariantList list;
        std::optional<QString> key;
    };
    std::vector<Frame> frames;
    std::optional<QVariant> root;
    // The open element that holds text, and its text so far.
    QString scalar;
    QString content;
    bool inPlist = false;

    static bool isScalar(QStringView name)
    {
        return name == u"string" || name == u"key" || name == u"integer" || name == u"real" || name == u"date"
            || name == u"data" || name == u"true" || name == u"false";
    }

    QString start(QStringView name)
    {
        if (!scalar.isEmpty())
            return QStringLiteral("element inside <") + scalar + QLatin1Char('>');
        if (name == u"plist") {
            if (inPlist || !frames.empty() || root)
                return QStringLiteral("misplaced <plist>");
            inPlist = true;
            return {};
        }
        if (name == u"dict" || name == u"array") {
            frames.push_back(Frame {name == u"dict", {}, {}, std::nullopt});
            return {};
        }
        if (!isScalar(name))
            return QStringLiteral("unknown element <") + name.toString() + QLatin1Char('>');
        scalar = name.toString();
        content.clear();
        return {};
    }

    QString text(QStringView characters, bool whitespace)
    {
        if (!scalar.isEmpty()) {
            content.append(characters);
            return {};
        }
        return whitespace ? QString() : QStringLiteral("text outside a value");
    }

    QString end()
    {
        if (!scalar.isEmpty()) {
            const QString name = std::exchange(scalar, QString());
            // A <key> names the next value of a dictionary; anywhere else it is a string.
            if (name == u"key" && !frames.empty() && frames.back().isDictionary && !frames.back().key) {
                frames.back().key = std::exchange(content, QString());
                return {};
            }
            return attach(scalarValue(name, std::exchange(content, QString())));
        }
        if (frames.empty()) {
            inPlist = false;
            return {};
        }
        Frame frame = std::move(frames.back());
        frames.pop_back();
        return attach(frame.isDictionary ? dictionaryValue(std::move(frame.map)) : QVariant(std::move(frame.list)));
    }

    QString attach(QVariant value)
    {
        if (frames.empty()) {
            // The first value is the list; anything after it is not read, as the parser never did.
            if (!root)
                root = std::move(value);
            return {};
        }
        Frame& parent = frames.back();
        if (!parent.isDictionary) {
            parent.list.append(std::move(value));
            return {};
        }
        if (!parent.key)
            return QStringLiteral("dictionary value without a key");
        parent.map.insert(*std::exchange(parent.key, std::nullopt), std::move(value));
        return {};
    }

    // A keyed archive's reference is a dictionary of one integer "CF$UID".
    static QVariant dictionaryValue(QVariantMap map)
    {
        if (map.size() == 1) {
            const QVariant uid = map.value(QStringLiteral("CF$UID"));
            const int type = uid.typeId();
            if (type == QMetaType::LongLong || type == QMetaType::ULongLong)
                return QVariantMap {{QStringLiteral("CF$UID"), QVariant(qulonglong(uid.toULongLong()))}};
        }
        return QVariant(std::move(map));
    }

    static QVariant scalarValue(const QString& name, const QString& text)
    {
        if (name == u"string" || name == u"key")
            return text;
        if (name == u"true" || name == u"false")
            return name == u"true";
        const QByteArray bytes = text.trimmed().toUtf8();
        if (name == u"integer") {
            // Signed and unsigned 64-bit values, decimal, hexadecimal ("0x") or octal.
            const char* digits = bytes.constData();
            const bool negative = *digits == '-';
            if (negative || *digits == '+')
                ++digits;
            const unsigned long long magnitude = std::strtoull(digits, nullptr, 0);
            if (negative || magnitude <= quint64(std::numeric_limits<qlonglong>::max()))
                return qlonglong(negative ? 0 - magnitude : magnitude);
            return qulonglong(magnitude);
        }
        if (name == u"real") {
            // Read in the C locale whatever the user's, as the format writes it.
            const char* first = bytes.constData();
            if (*first == '+')
                ++first;
            double number = 0;
            std::from_chars(first, bytes.constData() + bytes.size(), number);
            return number;
        }
        if (name == u"data")
            return QByteArray::fromBase64(bytes);
        // A date in whole seconds; one that cannot be read is the format's reference date.
        QDateTime date = QDateTime::fromString(QString::fromUtf8(bytes), Qt::ISODate);
        if (date.isValid() && date.timeSpec() == Qt::LocalTime)
            date.setTimeSpec(Qt::UTC);
        const qint64 seconds = date.isValid() ? date.toSecsSinceEpoch() : referenceDate;
        return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    }
};

} // namespace

QString binaryRefusal(const QByteArray& data)
{
    return BinaryWalk(data).run();
}

QString xmlRefusal(const QByteArray& data, QVariant* value, qint64 textLimit)
{
    QString problem;
    const std::optional<DocumentText> document = documentText(data, &problem);
    if (!document)
        return problem;
    if (document->utf8.size() > textLimit)
        return QStringLiteral("text larger than the size limit");
    if (problem = markupRefusal(document->utf8); !problem.isEmpty())
        return problem;
    // Given text, the reader keeps to it and ignores the encoding the declaration names.
    QXmlStreamReader reader(document->text);
    // A property list has no namespaces: names are read as written, and no
    // prefix is looked up among the declarations in scope, which a crafted list
    // makes thousands deep.
    reader.setNamespaceProcessing(false);
    XmlTree tree;
    qint64 elements = 0;
    int depth = 0;
    while (!reader.atEnd()) {
        problem.clear();
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            // An internal subset can declare entities; a property list never needs one.
            if (!reader.entityDeclarations().isEmpty() || !reader.notationDeclarations().isEmpty()
                || reader.text().contains(QLatin1Char('[')))
                return internalSubset;
            break;
        case QXmlStreamReader::StartElement:
            if (++elements > maximumNodes)
                return QStringLiteral("too many nodes");
            if (++depth > maximumDepth)
                return QStringLiteral("nested too deeply");
            problem = tree.start(reader.qualifiedName());
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            problem = tree.end();
            break;
        case QXmlStreamReader::Characters:
            problem = tree.text(reader.text(), reader.isWhitespace());
            break;
        case QXmlStreamReader::EntityReference:
            return QStringLiteral("undeclared entity");
        case QXmlStreamReader::Invalid:
            return QStringLiteral("not well-formed XML: ") + reader.errorString();
        default:
            break; // comments, processing instructions, the document's start and end
        }
        if (!problem.isEmpty())
            return QStringLiteral("not a property list: ") + problem;
    }
    if (reader.hasError())
        return QStringLiteral("not well-formed XML: ") + reader.errorString();
    if (!tree.root)
        return QStringLiteral("not a property list: no value");
    if (value)
        *value = std::move(*tree.root);
    return {};
}

} // namespace sorvane::platform::PropertyListCheck
