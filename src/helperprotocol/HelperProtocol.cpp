#include "helperprotocol/HelperProtocol.h"

#include <QCborArray>
#include <QCborParserError>
#include <QCborStreamReader>
#include <QCborValue>
#include <array>
#include <limits>

namespace sorvane {

namespace {

const QString classKey = QStringLiteral("$class");
// A reply or request never needs more user-info entries than this.
constexpr qsizetype maximumUserInfoEntries = 16;

// Field readers: nothing when the field must fail the whole object.
class Reader {
public:
    Reader(const QCborMap& map, const char* className) : m_map(map)
    {
        const QCborValue name = map.value(classKey);
        m_ok = name.isString() && name.toString() == QLatin1String(className);
    }
    bool ok() const { return m_ok; }

    QString requiredString(const char* key)
    {
        const QCborValue value = m_map.value(QLatin1String(key));
        if (!value.isString())
            m_ok = false;
        return value.toString();
    }
    QString stringOr(const char* key, const QString& fallback)
    {
        const QCborValue value = m_map.value(QLatin1String(key));
        return value.isString() ? value.toString() : fallback;
    }
    QByteArray requiredBytes(const char* key)
    {
        const QCborValue value = m_map.value(QLatin1String(key));
        if (!value.isByteArray())
            m_ok = false;
        return value.toByteArray();
    }
    qint64 integer(const char* key, qint64 minimum = std::numeric_limits<qint64>::min(),
                   qint64 maximum = std::numeric_limits<qint64>::max())
    {
        const QCborValue value = m_map.value(QLatin1String(key));
        if (value.isUndefined())
            return 0;
        if (!value.isInteger() || value.toInteger() < minimum || value.toInteger() > maximum) {
            m_ok = false;
            return 0;
        }
        return value.toInteger();
    }
    bool flag(const char* key)
    {
        const QCborValue value = m_map.value(QLatin1String(key));
        if (value.isUndefined())
            return false;
        if (!value.isBool()) {
            m_ok = false;
            return false;
        }
        return value.toBool();
    }

private:
    const QCborMap& m_map;
    bool m_ok = true;
};

QCborMap tagged(const char* className)
{
    QCborMap map;
    map.insert(classKey, QLatin1String(className));
    return map;
}

template <typename T>
std::optional<T> finish(const Reader& reader, T value)
{
    if (!reader.ok())
        return std::nullopt;
    return value;
}

const std::array<const char*, 7> selectors = {
    "readRawBytes:withReply:",       "readMetadata:withReply:",
    "verifyOwnership:withReply:",    "stopLaunchDaemon:withReply:",
    "moveLaunchItemToTrash:withReply:", "movePrivilegedHelperToTrash:withReply:",
    "removeRecoveryHelpers:withReply:",
};

// Messages are a few small maps: a frame of many items or deep nesting is
// refused before any value is built from it (decoding a frame of 64 KiB of
// tiny items would otherwise cost far more memory than the frame).
constexpr int maximumItems = 256;
constexpr int maximumDepth = 4;

bool withinBounds(const QByteArray& bytes)
{
    QCborStreamReader reader(bytes);
    int items = 0;
    int depth = 0;
    bool started = false;
    for (;;) {
        if (reader.lastError() != QCborError::NoError)
            return false;
        if (depth == 0 && started)
            return true;
        if (depth > 0 && !reader.hasNext()) {
            if (!reader.leaveContainer())
                return false;
            --depth;
            continue;
        }
        started = true;
        if (++items > maximumItems)
            return false;
        if (reader.isContainer()) {
            if (++depth > maximumDepth || !reader.enterContainer())
                return false;
        } else if (!reader.next()) {
            return false;
        }
    }
}

std::optional<QCborMap> parseMap(const QByteArray& bytes)
{
    if (!withinBounds(bytes))
        return std::nullopt;
    QCborParserError error;
    const QCborValue value = QCborValue::fromCbor(bytes, &error);
    if (error.error != QCborError::NoError || !value.isMap())
        return std::nullopt;
    return value.toMap();
}

} // namespace

QString driveChangedMessage()
{
    return QStringLiteral("The selected drive changed or disconnected. Reconnect it, choose it again, then scan.");
}

QString driveAccessDeniedMessage()
{
    return QStringLiteral("Permission to read this drive was denied, so its deleted-file records cannot be inspected. "
                          "Reconnect the drive, choose it again, then scan; if it is still denied, a security policy on "
                          "this computer blocks raw reads of it.");
}

QString approvalNotCheckedMessage()
{
    return QStringLiteral("Your approval to read drives could not be checked in time: the system's authorization service "
                          "(polkit) did not answer. Nothing was refused; try again in a moment.");
}

QString approvalNeedsPasswordMessage()
{
    return QStringLiteral("A polkit rule of this computer approves your reading of drives only with a password (an "
                          "administrator's), which the Recovery Reader cannot ask for: it has no window. Sign in at this "
                          "computer's own screen, or ask an administrator for a polkit rule that lets you read removable "
                          "drives.");
}

QString selector(SVPrivilegedHelperMethod method)
{
    return QLatin1String(selectors[size_t(method)]);
}

std::optional<SVPrivilegedHelperMethod> methodFromSelector(const QString& text)
{
    for (size_t i = 0; i < selectors.size(); ++i) {
        if (text == QLatin1String(selectors[i]))
            return SVPrivilegedHelperMethod(i);
    }
    return std::nullopt;
}

QCborMap SVHelperRawReadRequest::encode() const
{
    QCborMap map = tagged("SVHelperRawReadRequest");
    map.insert(QStringLiteral("deviceIdentifier"), deviceIdentifier);
    map.insert(QStringLiteral("offset"), offset);
    map.insert(QStringLiteral("length"), length);
    return map;
}

std::optional<SVHelperRawReadRequest> SVHelperRawReadRequest::decode(const QCborMap& map)
{
    Reader r(map, "SVHelperRawReadRequest");
    SVHelperRawReadRequest value;
    value.deviceIdentifier = r.requiredString("deviceIdentifier");
    value.offset = r.integer("offset");
    value.length = r.integer("length");
    return finish(r, value);
}

QCborMap SVHelperRawReadResult::encode() const
{
    QCborMap map = tagged("SVHelperRawReadResult");
    map.insert(QStringLiteral("data"), data);
    return map;
}

std::optional<SVHelperRawReadResult> SVHelperRawReadResult::decode(const QCborMap& map)
{
    Reader r(map, "SVHelperRawReadResult");
    SVHelperRawReadResult value;
    value.data = r.requiredBytes("data");
    return finish(r, value);
}

QCborMap SVHelperPathRequest::encode() const
{
    QCborMap map = tagged("SVHelperPathRequest");
    map.insert(QStringLiteral("path"), path);
    return map;
}

std::optional<SVHelperPathRequest> SVHelperPathRequest::decode(const QCborMap& map)
{
    Reader r(map, "SVHelperPathRequest");
    SVHelperPathRequest value;
    value.path = r.requiredString("path");
    return finish(r, value);
}

QCborMap SVHelperOwnershipRequest::encode() const
{
    QCborMap map = tagged("SVHelperOwnershipRequest");
    map.insert(QStringLiteral("candidatePath"), candidatePath);
    map.insert(QStringLiteral("targetBundlePath"), targetBundlePath);
    map.insert(QStringLiteral("targetBundleIdentifier"), targetBundleIdentifier);
    return map;
}

std::optional<SVHelperOwnershipRequest> SVHelperOwnershipRequest::decode(const QCborMap& map)
{
    Reader r(map, "SVHelperOwnershipRequest");
    SVHelperOwnershipRequest value;
    value.candidatePath = r.requiredString("candidatePath");
    if (r.ok())
        value.targetBundlePath = r.requiredString("targetBundlePath");
    if (r.ok())
        value.targetBundleIdentifier = r.requiredString("targetBundleIdentifier");
    return finish(r, value);
}

QCborMap SVHelperPlanRequest::encode() const
{
    QCborMap map = tagged("SVHelperPlanRequest");
    map.insert(QStringLiteral("path"), path);
    map.insert(QStringLiteral("targetBundlePath"), targetBundlePath);
    map.insert(QStringLiteral("targetBundleIdentifier"), targetBundleIdentifier);
    map.insert(QStringLiteral("planHash"), planHash);
    return map;
}

std::optional<SVHelperPlanRequest> SVHelperPlanRequest::decode(const QCborMap& map)
{
    Reader r(map, "SVHelperPlanRequest");
    SVHelperPlanRequest value;
    value.path = r.requiredString("path");
    if (r.ok())
        value.targetBundlePath = r.requiredString("targetBundlePath");
    if (r.ok())
        value.targetBundleIdentifier = r.requiredString("targetBundleIdentifier");
    if (r.ok())
        value.planHash = r.requiredString("planHash");
    return finish(r, value);
}

QCborMap SVHelperMetadata::encode() const
{
    QCborMap map = tagged("SVHelperMetadata");
    map.insert(QStringLiteral("path"), path);
    map.insert(QStringLiteral("exists"), exists);
    map.insert(QStringLiteral("isDirectory"), isDirectory);
    map.insert(QStringLiteral("sizeBytes"), sizeBytes);
    // A value that does not fit is never sent (the daemon checks fitsOnWire);
    // should one reach here, the receiver refuses it rather than misreading it.
    map.insert(QStringLiteral("ownerUID"), qint64(ownerUID));
    map.insert(QStringLiteral("isSymbolicLink"), isSymbolicLink);
    return map;
}

std::optional<SVHelperMetadata> SVHelperMetadata::decode(const QCborMap& map)
{
    Reader r(map, "SVHelperMetadata");
    SVHelperMetadata value;
    value.path = r.requiredString("path");
    if (!r.ok())
        return std::nullopt;
    value.exists = r.flag("exists");
    value.isDirectory = r.flag("isDirectory");
    value.sizeBytes = r.integer("sizeBytes");
    value.ownerUID = quint32(r.integer("ownerUID", 0, std::numeric_limits<qint32>::max()));
    value.isSymbolicLink = r.flag("isSymbolicLink");
    return finish(r, value);
}

QCborMap SVHelperVerification::encode() const
{
    QCborMap map = tagged("SVHelperVerification");
    map.insert(QStringLiteral("allowed"), allowed);
    map.insert(QStringLiteral("reason"), reason);
    return map;
}

std::optional<SVHelperVerification> SVHelperVerification::decode(const QCborMap& map)
{
    Reader r(map, "SVHelperVerification");
    SVHelperVerification value;
    value.allowed = r.flag("allowed");
    value.reason = r.stringOr("reason", QStringLiteral("Unknown"));
    return finish(r, value);
}

QCborMap SVHelperOperationResult::encode() const
{
    QCborMap map = tagged("SVHelperOperationResult");
    map.insert(QStringLiteral("success"), success);
    map.insert(QStringLiteral("message"), message);
    return map;
}

std::optional<SVHelperOperationResult> SVHelperOperationResult::decode(const QCborMap& map)
{
    Reader r(map, "SVHelperOperationResult");
    SVHelperOperationResult value;
    value.success = r.flag("success");
    value.message = r.stringOr("message", QStringLiteral("Unknown"));
    return finish(r, value);
}

QCborMap SVHelperError::encode() const
{
    QCborMap map = tagged("SVHelperError");
    map.insert(QStringLiteral("domain"), domain);
    map.insert(QStringLiteral("code"), code);
    map.insert(QStringLiteral("description"), description);
    QCborMap info;
    for (auto it = userInfo.cbegin(); it != userInfo.cend(); ++it) {
        if (it.value().typeId() == QMetaType::QString)
            info.insert(it.key(), it.value().toString());
        else
            info.insert(it.key(), it.value().toLongLong());
    }
    map.insert(QStringLiteral("userInfo"), info);
    return map;
}

namespace {
const QString refusalDomain = QStringLiteral("app.sorvane.KeldrithV5.HelperError");
constexpr qint64 refusalCode = 2;
constexpr qint64 programRefusalCode = 3;
} // namespace

SVHelperError SVHelperError::clientRefused()
{
    return {refusalDomain, refusalCode,
            QStringLiteral("The Recovery Reader serves only the person signed in at this computer's screen, using the "
                           "installed Sorvane."),
            {}};
}

SVHelperError SVHelperError::programRefused()
{
    return {refusalDomain, programRefusalCode,
            QStringLiteral("The Recovery Reader serves only the installed Sorvane, and the calling program is not it."),
            {}};
}

bool SVHelperError::isClientRefusal() const
{
    return domain == refusalDomain && (code == refusalCode || code == programRefusalCode);
}

bool SVHelperError::isProgramRefusal() const
{
    return domain == refusalDomain && code == programRefusalCode;
}

namespace {
constexpr qint64 needsPasswordCode = 4;
constexpr qint64 polkitUnavailableCode = 5;
} // namespace

SVHelperError SVHelperError::approvalNeedsPassword()
{
    return {refusalDomain, needsPasswordCode, approvalNeedsPasswordMessage(), {}};
}

bool SVHelperError::isApprovalNeedingPassword() const
{
    return domain == refusalDomain && code == needsPasswordCode;
}

SVHelperError SVHelperError::polkitUnavailable()
{
    return {refusalDomain, polkitUnavailableCode,
            QStringLiteral("The Recovery Reader could not check your approval to read drives: the system's authorization "
                           "service (polkit) is not answering."),
            {}};
}

bool SVHelperError::isPolkitUnavailable() const
{
    return domain == refusalDomain && code == polkitUnavailableCode;
}

std::optional<SVHelperError> SVHelperError::decode(const QCborMap& map)
{
    Reader r(map, "SVHelperError");
    SVHelperError value;
    value.domain = r.requiredString("domain");
    value.code = r.integer("code");
    value.description = r.requiredString("description");
    if (!r.ok())
        return std::nullopt;
    const QCborValue info = map.value(QStringLiteral("userInfo"));
    if (info.isUndefined())
        return value;
    if (!info.isMap() || info.toMap().size() > maximumUserInfoEntries)
        return std::nullopt;
    const QCborMap entries = info.toMap();
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        if (!it.key().isString())
            return std::nullopt;
        if (it.value().isString())
            value.userInfo.insert(it.key().toString(), it.value().toString());
        else if (it.value().isInteger())
            value.userInfo.insert(it.key().toString(), it.value().toInteger());
        else
            return std::nullopt;
    }
    return value;
}

QByteArray HelperRequestEnvelope::serialize() const
{
    QCborMap map;
    map.insert(QStringLiteral("method"), selector(method));
    map.insert(QStringLiteral("request"), request);
    if (descriptor)
        map.insert(QStringLiteral("descriptor"), *descriptor);
    return map.toCborValue().toCbor();
}

std::optional<HelperRequestEnvelope> HelperRequestEnvelope::parse(const QByteArray& bytes)
{
    const auto map = parseMap(bytes);
    if (!map || map->size() < 2 || map->size() > 3)
        return std::nullopt;
    const QCborValue method = map->value(QStringLiteral("method"));
    const QCborValue request = map->value(QStringLiteral("request"));
    if (!method.isString() || !request.isMap())
        return std::nullopt;
    const auto known = methodFromSelector(method.toString());
    if (!known)
        return std::nullopt;
    HelperRequestEnvelope envelope {*known, request.toMap(), std::nullopt};
    if (map->size() == 3) {
        const QCborValue descriptor = map->value(QStringLiteral("descriptor"));
        if (!descriptor.isInteger() || descriptor.toInteger() < 0 || descriptor.toInteger() > std::numeric_limits<int>::max())
            return std::nullopt;
        envelope.descriptor = int(descriptor.toInteger());
    }
    return envelope;
}

QByteArray rawReadReplyHead(qsizetype dataLength)
{
    // {"result": {"$class": "SVHelperRawReadResult", "data": <dataLength bytes>}}
    QByteArray head;
    head.append(char(0xa1)).append(char(0x66)).append("result");
    head.append(char(0xa2)).append(char(0x66)).append("$class");
    head.append(char(0x75)).append("SVHelperRawReadResult");
    head.append(char(0x64)).append("data");
    const auto length = quint64(dataLength);
    auto bigEndian = [&](int bytes) {
        for (int i = bytes - 1; i >= 0; --i)
            head.append(char((length >> (8 * i)) & 0xff));
    };
    if (length < 24) {
        head.append(char(0x40 | length));
    } else if (length <= 0xff) {
        head.append(char(0x58));
        bigEndian(1);
    } else if (length <= 0xffff) {
        head.append(char(0x59));
        bigEndian(2);
    } else if (length <= 0xffffffffu) {
        head.append(char(0x5a));
        bigEndian(4);
    } else {
        head.append(char(0x5b));
        bigEndian(8);
    }
    return head;
}

QByteArray HelperReplyEnvelope::serialize() const
{
    QCborMap map;
    if (result)
        map.insert(QStringLiteral("result"), *result);
    if (error)
        map.insert(QStringLiteral("error"), error->encode());
    return map.toCborValue().toCbor();
}

std::optional<HelperReplyEnvelope> HelperReplyEnvelope::parse(const QByteArray& bytes)
{
    const auto map = parseMap(bytes);
    if (!map)
        return std::nullopt;
    HelperReplyEnvelope reply;
    const QCborValue result = map->value(QStringLiteral("result"));
    if (result.isMap())
        reply.result = result.toMap();
    else if (!result.isUndefined())
        return std::nullopt;
    const QCborValue error = map->value(QStringLiteral("error"));
    if (error.isMap()) {
        reply.error = SVHelperError::decode(error.toMap());
        if (!reply.error)
            return std::nullopt;
    } else if (!error.isUndefined()) {
        return std::nullopt;
    }
    return reply;
}

} // namespace sorvane
