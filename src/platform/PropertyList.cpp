/*
 * Converts property lists to QVariant trees and back, for bytes in memory and for files. On the
 * way in, readFile loads a bounded regular file and parseChecked sends XML to PropertyListCheck's
 * own reader, while a binary list has to pass binaryRefusal before libplist builds a node tree
 * that toVariant copies out. On the way out, fromVariant builds a libplist tree, serialize turns
 * it into bytes and writeFile saves them. Both conversions are all or nothing: one value that
 * cannot be converted fails the whole tree.
 */
#include "platform/PropertyList.h"

#include "platform/FileNames.h"
#include "platform/PropertyListCheck.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QStringList>

#include <plist/plist.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane::platform::PropertyList {

namespace {

// Deeper trees are refused rather than risking the stack on hostile input.
constexpr int maximumDepth = PropertyListCheck::maximumDepth;
// Dates are stored as seconds since 2001-01-01 00:00:00 UTC.
constexpr qint64 referenceDateOffset = 978307200;

// plist_t is a plain void pointer, so the unique_ptr needs this deleter. plist_free releases a
// node with its children, so hold a root here, never a node that a container already owns.
struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

struct FreeDeleter {
    void operator()(char* p) const { std::free(p); }
};

// libplist 2.2 keeps negative integers as their two's-complement bits and tells
// them from large unsigned ones only when it writes them out.
bool isNegativeInteger(plist_t node)
{
    // The copy stands alone, so the XML holds this one integer and a match below cannot come from
    // a neighbour.
    PlistPtr copy(plist_copy(node));
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(copy.get(), &xml, &length);
    if (!xml)
        return false;
    // fromRawData borrows the buffer without copying, so the search has to finish before the
    // buffer is freed.
    const bool negative = QByteArray::fromRawData(xml, qsizetype(length)).contains("<integer>-");
    plist_to_xml_free(xml);
    return negative;
}

// Copies a libplist node and its children into Qt values; the node stays the caller's. The root is
// depth 0, and an absent result from any child is passed straight up, so no partial tree is
// returned.
std::optional<QVariant> toVariant(plist_t node, int depth)
{
    if (!node || depth > maximumDepth)
        return std::nullopt;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return QVariant(value != 0);
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        // Values up to 9223372036854775807 read the same signed or unsigned and skip the costly
        // XML test. With all 64 bits set, the node is either -1 or 18446744073709551615, and
        // isNegativeInteger decides which.
        if (value <= uint64_t(std::numeric_limits<qlonglong>::max()) || isNegativeInteger(node))
            return QVariant(qlonglong(value));
        return QVariant(qulonglong(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return QVariant(value);
    }
    case PLIST_STRING:
    case PLIST_KEY: {
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        return QVariant(QString::fromUtf8(text ? text : "", qsizetype(text ? length : 0)));
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        return QVariant(QByteArray(bytes, bytes ? qsizetype(length) : 0));
    }
    case PLIST_DATE: {
        int32_t seconds = 0;
        int32_t micros = 0;
        plist_get_date_val(node, &seconds, &micros);
        // The seconds count from 2001, so the offset moves them to 1970: 0 seconds becomes
        // 978307200000 ms. Anything finer than a millisecond is dropped.
        const qint64 ms = (qint64(seconds) + referenceDateOffset) * 1000 + micros / 1000;
        return QVariant(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC));
    }
    case PLIST_UID: {
        uint64_t value = 0;
        plist_get_uid_val(node, &value);
        // A UID has no Qt type, so it becomes a one-entry map. The qulonglong type is part of the
        // marking: fromVariant looks for it to turn the map back into a UID.
        return QVariant(QVariantMap{{QStringLiteral("CF$UID"), QVariant(qulonglong(value))}});
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t count = plist_array_get_size(node);
        list.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            auto item = toVariant(plist_array_get_item(node, i), depth + 1);
            if (!item)
                return std::nullopt;
            list.append(std::move(*item));
        }
        return QVariant(list);
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        if (!it)
            return std::nullopt;
        // The caller has to free the iterator, and the guard also does so on the early return
        // inside the loop.
        std::unique_ptr<void, void (*)(void*)> iterGuard(it, std::free);
        for (;;) {
            char* rawKey = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &rawKey, &value);
            std::unique_ptr<char, FreeDeleter> key(rawKey);
            // A null value marks the end of the dictionary.
            if (!value)
                break;
            auto converted = toVariant(value, depth + 1);
            if (!converted)
                return std::nullopt;
            // The map sorts by key, so the order in the file is not kept, and a repeated key would
            // leave the later value.
            map.insert(QString::fromUtf8(key ? key.get() : ""), std::move(*converted));
        }
        return QVariant(map);
    }
    case PLIST_NONE:
    default:
        return std::nullopt;
    }
}

// Builds a node tree that the caller owns, or returns null when the value or anything inside it
// has no property-list form. Null covers invalid variants, unlisted types and nesting beyond the
// limit toVariant also uses.
plist_t fromVariant(const QVariant& value, int depth)
{
    if (depth > maximumDepth || !value.isValid())
        return nullptr;
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return plist_new_bool(value.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
        // Negative numbers keep their two's-complement bits, as the format stores them.
        return plist_new_uint(uint64_t(value.toLongLong()));
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
        return plist_new_uint(uint64_t(value.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // NaN and the infinities are refused, which fails the whole tree.
        return std::isfinite(d) ? plist_new_real(d) : nullptr;
    }
    case QMetaType::QString:
        return plist_new_string(value.toString().toUtf8().constData());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return plist_new_data(bytes.constData(), uint64_t(bytes.size()));
    }
    case QMetaType::QDateTime: {
        const QDateTime date = value.toDateTime();
        if (!date.isValid())
            return nullptr;
        const qint64 ms = date.toMSecsSinceEpoch() - referenceDateOffset * 1000;
        // Rounds down rather than towards zero, so the microseconds are never negative: -1 ms
        // gives -1 second and 999000 microseconds, and -1000 ms gives -1 second and 0.
        const qint64 seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
        const qint64 micros = (ms - seconds * 1000) * 1000;
        // libplist takes 32-bit seconds, which reach from late 1932 to early 2069; a date outside
        // would wrap in the cast, so it is refused.
        if (seconds < std::numeric_limits<int32_t>::min() || seconds > std::numeric_limits<int32_t>::max())
            return nullptr;
        return plist_new_date(int32_t(seconds), int32_t(micros));
    }
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        // Until release(), the guard frees the array and the items added so far if a later item
        // fails.
        PlistPtr array(plist_new_array());
        for (const QVariant& item : value.toList()) {
            plist_t node = fromVariant(item, depth + 1);
            if (!node)
                return nullptr;
            // The array takes over the node, which is why it is held as a raw pointer and not
            // freed here.
            plist_array_append_item(array.get(), node);
        }
        return array.release();
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        const QVariantMap map = value.toMap();
        if (map.size() == 1 && map.contains(QStringLiteral("CF$UID"))) {
            const QVariant uid = map.value(QStringLiteral("CF$UID"));
            // An ordinary small integer read from a file is a qlonglong, so a real dictionary with
            // this single key stays a dictionary.
            if (uid.metaType().id() == QMetaType::ULongLong)
                return plist_new_uid(uid.toULongLong());
        }
        PlistPtr dict(plist_new_dict());
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            plist_t node = fromVariant(it.value(), depth + 1);
            if (!node)
                return nullptr;
            plist_dict_set_item(dict.get(), it.key().toUtf8().constData(), node);
        }
        return dict.release();
    }
    default:
        return nullptr;
    }
}

} // namespace

namespace {
// libplist aborts the process on some malformed binary lists and expands shared
// objects without limit, so nothing reaches it unchecked.
std::optional<QVariant> parseChecked(const QByteArray& data, QString* reason,
                                     qint64 sizeLimit = std::numeric_limits<qint64>::max())
{
    // libplist takes a 32-bit length, so a larger size would be cut short by the cast below.
    if (data.isEmpty() || data.size() > std::numeric_limits<uint32_t>::max()) {
        *reason = QStringLiteral("not a property list");
        return std::nullopt;
    }
    // Whatever lacks the binary signature is treated as XML, and the XML reader decides whether to
    // refuse it.
    if (!data.startsWith("bplist")) {
        // XML is read by our own reader: the parser's entity decoding takes time
        // quadratic in a text's length. The size limit holds for the decoded text too.
        QVariant value;
        const QString refusal = PropertyListCheck::xmlRefusal(data, &value, sizeLimit);
        if (!refusal.isEmpty()) {
            *reason = QStringLiteral("refused property list: ") + refusal;
            return std::nullopt;
        }
        return value;
    }
    if (const QString refusal = PropertyListCheck::binaryRefusal(data); !refusal.isEmpty()) {
        *reason = QStringLiteral("refused property list: ") + refusal;
        return std::nullopt;
    }
    plist_t root = nullptr;
    plist_from_bin(data.constData(), uint32_t(data.size()), &root);
    // toVariant copies what it needs, so the libplist tree can go when this function returns.
    PlistPtr guard(root);
    auto result = root ? toVariant(root, 0) : std::nullopt;
    if (!result)
        *reason = QStringLiteral("not a property list");
    return result;
}
} // namespace

std::optional<QVariant> parse(const QByteArray& data)
{
    // parseChecked writes the reason without testing the pointer, so it needs a real string even
    // though the text is dropped here.
    QString reason;
    return parseChecked(data, &reason);
}

// Absent on any failure, with the reason in error when the caller passed one; on success error is
// left untouched.
std::optional<QVariant> readFile(const QString& path, qint64 sizeLimit, QString* error)
{
    const auto fail = [&](const QString& reason) -> std::optional<QVariant> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    const QByteArray native = FileNames::encode(path);
    // O_NONBLOCK: opening a FIFO must not wait for a writer; the type is checked next.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st {};
    // The check is made on the open descriptor rather than the path, so it describes the very file
    // that is read below.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(QStringLiteral("not a regular file"));
    }
    if (st.st_size > sizeLimit) {
        ::close(fd);
        return fail(QStringLiteral("file too large"));
    }
    QByteArray data;
    // The spare byte reveals growth: a 100-byte file gets a 101-byte buffer, and filling all 101
    // means it grew after fstat.
    data.resize(qsizetype(st.st_size) + 1);
    qsizetype filled = 0;
    while (filled < data.size()) {
        const ssize_t n = ::read(fd, data.data() + filled, size_t(data.size() - filled));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return fail(QString::fromLocal8Bit(std::strerror(errno)));
        }
        if (n == 0)
            break;
        filled += n;
    }
    ::close(fd);
    // The file grew between fstat and read: refuse rather than read past the limit.
    if (filled > st.st_size && filled > sizeLimit)
        return fail(QStringLiteral("file too large"));
    // Drops the spare byte, and more if the file shrank, so the parser sees just what was read.
    data.truncate(filled);
    QString reason;
    auto result = parseChecked(data, &reason, sizeLimit);
    if (!result)
        return fail(reason);
    return result;
}

std::optional<QVariantMap> readDictionary(const QString& path, qint64 sizeLimit)
{
    const auto value = readFile(path, sizeLimit);
    // toMap() on another type would give an empty map, which would pass for an empty dictionary,
    // so the type is tested first.
    if (!value || value->metaType().id() != QMetaType::QVariantMap)
        return std::nullopt;
    return value->toMap();
}

// An empty result means failure. Even an empty dictionary has some bytes in either format, so
// writeFile can rely on that.
QByteArray serialize(const QVariant& value, Format format)
{
    PlistPtr root(fromVariant(value, 0));
    if (!root)
        return {};
    char* raw = nullptr;
    uint32_t length = 0;
    if (format == Format::Xml)
        plist_to_xml(root.get(), &raw, &length);
    else
        plist_to_bin(root.get(), &raw, &length);
    if (!raw)
        return {};
    // Copies the bytes, so libplist's buffer can be released by the free function that matches its
    // format.
    QByteArray bytes(raw, qsizetype(length));
    if (format == Format::Xml)
        plist_to_xml_free(raw);
    else
        plist_to_bin_free(raw);
    return bytes;
}

bool writeFile(const QString& path, const QVariant& value, Format format, QString* error)
{
    // Serializing comes first, so a value that cannot be stored leaves the existing file alone.
    const QByteArray bytes = serialize(value, format);
    if (bytes.isEmpty()) {
        if (error)
            *error = QStringLiteral("value has no property-list form");
        return false;
    }
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and commit() puts it in place, so a failure at any of
    // these steps keeps the old contents.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace sorvane::platform::PropertyList
