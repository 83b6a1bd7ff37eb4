#pragma once

#include <QByteArray>
#include <QCborMap>
#include <QString>
#include <QVariantMap>
#include <optional>

// The messages the application and the helper daemon exchange, compiled into
// both programs so the two sides always agree on names, keys and types. Each
// object travels as a CBOR map keyed by its field names; decoding checks every
// field's type and refuses the whole object when a required text or byte field
// is missing or when any field holds the wrong type. Envelopes of more than a
// few hundred items or nested deeper than four levels are refused unread.
namespace sorvane {

// The seven operations, in declaration order.
enum class SVPrivilegedHelperMethod {
    readRawBytes,
    readMetadata,
    verifyOwnership,
    stopLaunchDaemon,
    moveLaunchItemToTrash,
    movePrivilegedHelperToTrash,
    removeRecoveryHelpers,
};
// "readRawBytes:withReply:" and so on.
QString selector(SVPrivilegedHelperMethod method);
std::optional<SVPrivilegedHelperMethod> methodFromSelector(const QString& selector);

// What a raw read that the drive refused says, the same from the daemon and
// from the application: the drive is gone, or reading its device was denied.
QString driveChangedMessage();
QString driveAccessDeniedMessage();
// What the daemon answers when polkit did not say in time whether the person
// may read drives: nothing was decided about them.
QString approvalNotCheckedMessage();
// What it answers when polkit would approve the person only after a password,
// which a service with no window cannot ask for.
QString approvalNeedsPasswordMessage();

struct SVHelperRawReadRequest {
    QString deviceIdentifier;
    qint64 offset = 0;
    qint64 length = 0;

    QCborMap encode() const;
    static std::optional<SVHelperRawReadRequest> decode(const QCborMap& map);
    bool operator==(const SVHelperRawReadRequest&) const = default;
};

struct SVHelperRawReadResult {
    QByteArray data;

    QCborMap encode() const;
    static std::optional<SVHelperRawReadResult> decode(const QCborMap& map);
    bool operator==(const SVHelperRawReadResult&) const = default;
};

struct SVHelperPathRequest {
    QString path;

    QCborMap encode() const;
    static std::optional<SVHelperPathRequest> decode(const QCborMap& map);
    bool operator==(const SVHelperPathRequest&) const = default;
};

struct SVHelperOwnershipRequest {
    QString candidatePath;
    QString targetBundlePath;
    QString targetBundleIdentifier;

    QCborMap encode() const;
    static std::optional<SVHelperOwnershipRequest> decode(const QCborMap& map);
    bool operator==(const SVHelperOwnershipRequest&) const = default;
};

struct SVHelperPlanRequest {
    QString path;
    QString targetBundlePath;
    QString targetBundleIdentifier;
    QString planHash;

    QCborMap encode() const;
    static std::optional<SVHelperPlanRequest> decode(const QCborMap& map);
    bool operator==(const SVHelperPlanRequest&) const = default;
};

struct SVHelperMetadata {
    QString path;
    bool exists = false;
    bool isDirectory = false;
    qint64 sizeBytes = 0;
    // Carried in a signed 32-bit field: 0 ... 2,147,483,647 only. Encoding a
    // larger value is refused by the sender (fitsOnWire); a received value
    // outside that range fails decoding.
    quint32 ownerUID = 0;
    bool isSymbolicLink = false;

    bool fitsOnWire() const { return ownerUID <= 0x7fffffffu; }
    QCborMap encode() const;
    static std::optional<SVHelperMetadata> decode(const QCborMap& map);
    bool operator==(const SVHelperMetadata&) const = default;
};

struct SVHelperVerification {
    bool allowed = false;
    QString reason;

    QCborMap encode() const;
    static std::optional<SVHelperVerification> decode(const QCborMap& map);
    bool operator==(const SVHelperVerification&) const = default;
};

struct SVHelperOperationResult {
    bool success = false;
    QString message;

    QCborMap encode() const;
    static std::optional<SVHelperOperationResult> decode(const QCborMap& map);
    bool operator==(const SVHelperOperationResult&) const = default;
};

// An error that crosses the connection: domain, code, description and a few
// user-info entries whose values are integers or texts.
struct SVHelperError {
    QString domain;
    qint64 code = 0;
    QString description;
    QVariantMap userInfo;

    QCborMap encode() const;
    static std::optional<SVHelperError> decode(const QCborMap& map);
    bool operator==(const SVHelperError&) const = default;

    // What the daemon sends, unasked and once, to a peer it will not serve (not
    // the person polkit allows, or not the installed application), before it
    // closes the connection; the application tells it apart from a daemon
    // that is not there.
    static SVHelperError clientRefused();
    // The same, when the person is served but the calling program is not the
    // installed application (not root-owned, or not the copy the installer
    // recorded); a client refusal as well.
    static SVHelperError programRefused();
    bool isClientRefusal() const;
    bool isProgramRefusal() const;
    // What it sends, the same way, when polkit would approve the person only
    // after a password (approvalNeedsPasswordMessage()).
    static SVHelperError approvalNeedsPassword();
    bool isApprovalNeedingPassword() const;
    // What it sends, the same way, when polkit could not be asked at all
    // (pkcheck found no polkit to answer, or failed without a verdict).
    static SVHelperError polkitUnavailable();
    bool isPolkitUnavailable() const;
};

// One request: the operation and its request object (for removeRecoveryHelpers,
// the include-current flag under "includeCurrent"). A request that needs a file
// of the client's (a disk image's backing file) names its descriptor number in
// the client's own table under "descriptor"; the daemon takes that one itself.
struct HelperRequestEnvelope {
    SVPrivilegedHelperMethod method = SVPrivilegedHelperMethod::readMetadata;
    QCborMap request;
    std::optional<int> descriptor;

    QByteArray serialize() const;
    static std::optional<HelperRequestEnvelope> parse(const QByteArray& bytes);
};

// One reply: a result object, an error, or (malformed) neither.
struct HelperReplyEnvelope {
    std::optional<QCborMap> result;
    std::optional<SVHelperError> error;

    QByteArray serialize() const;
    static std::optional<HelperReplyEnvelope> parse(const QByteArray& bytes);
};

// The start of a reply carrying a raw read's `dataLength` bytes as its
// SVHelperRawReadResult: the bytes follow it directly, so a large read is sent
// without being copied into an envelope first.
QByteArray rawReadReplyHead(qsizetype dataLength);

} // namespace sorvane
