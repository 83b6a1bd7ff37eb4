#include "platform/PropertyListCheck.h"

#include <QStringView>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <vector>

namespace sorvane::platform::PropertyListCheck {

namespace {

constexpr qsizetype headerSize = 8;
constexpr qsizetype trailerSize = 32;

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

} // namespace

QString binaryRefusal(const QByteArray& data)
{
    return BinaryWalk(data).run();
}

QString xmlRefusal(const QByteArray& data, QByteArray* canonical)
{
    QXmlStreamReader reader(data);
    QByteArray out;
    QXmlStreamWriter writer(&out);
    writer.writeStartDocument();
    qint64 elements = 0;
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            // An internal subset can declare entities; a property list never needs one.
            if (!reader.entityDeclarations().isEmpty() || !reader.notationDeclarations().isEmpty()
                || reader.text().contains(QLatin1Char('[')))
                return QStringLiteral("document type declaration with an internal subset");
            break;
        case QXmlStreamReader::StartElement:
            if (++elements > maximumNodes)
                return QStringLiteral("too many nodes");
            if (++depth > maximumDepth)
                return QStringLiteral("nested too deeply");
            writer.writeStartElement(reader.name().toString());
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            writer.writeEndElement();
            break;
        case QXmlStreamReader::Characters:
            writer.writeCharacters(reader.text().toString());
            break;
        case QXmlStreamReader::EntityReference:
            return QStringLiteral("undeclared entity");
        case QXmlStreamReader::Invalid:
            return QStringLiteral("not well-formed XML: ") + reader.errorString();
        default:
            break; // comments, processing instructions, the document's start and end
        }
    }
    if (reader.hasError())
        return QStringLiteral("not well-formed XML: ") + reader.errorString();
    writer.writeEndDocument();
    if (canonical)
        *canonical = std::move(out);
    return {};
}

} // namespace sorvane::platform::PropertyListCheck
