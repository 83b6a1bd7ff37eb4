#pragma once

#include "helperprotocol/HelperProtocol.h"

#include <QString>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <utility>
#include <sys/types.h>

namespace sorvane::helperd {

// The scope of the daemon's path operations.
namespace HelperSafety {
bool isAllowedAdminCandidate(const QString& path);
bool isAllowedReadPath(const QString& path);
// Size of the item itself (a link is not followed); 0 when unreadable.
qint64 size(const QString& path);
// "." and ".." removed, trailing slash dropped.
QString standardized(const QString& path);
} // namespace HelperSafety

namespace RecoveryHelperRemoval {
// For `person`, whose service manager calls run one at a time.
SVHelperOperationResult removeLegacyHelpers(uid_t person);
// Stops and disables the label's service; reports nothing.
void bootOut(const QString& label, uid_t person);
// Removes the label's definition, then its executable; returns the first failure's
// description, empty when both are gone.
QString removeFiles(const QString& label);
} // namespace RecoveryHelperRemoval

// The memory held for replies across all connections: a read reserves its
// bytes before it allocates them and keeps them until its reply is sent. Each
// user holds at most `share` of it, so one user's unread replies leave room
// for everyone else's.
class ReplyMemory {
public:
    ReplyMemory(qint64 limit, qint64 share) : m_limit(limit), m_share(share) {}
    // Waits up to `wait` for room in the whole and in `owner`'s share; false
    // when there was none.
    bool reserve(uid_t owner, qint64 bytes, std::chrono::milliseconds wait);
    void release(uid_t owner, qint64 bytes);
    qint64 inUse() const;
    qint64 inUse(uid_t owner) const;

private:
    const qint64 m_limit;
    const qint64 m_share;
    qint64 m_used = 0;
    std::map<uid_t, qint64> m_byOwner;
    mutable std::mutex m_mutex;
    std::condition_variable m_freed;
};

// Bytes reserved in a ReplyMemory, given back when the holder goes.
class ReplyReservation {
public:
    ReplyReservation() = default;
    ReplyReservation(ReplyMemory* memory, uid_t owner, qint64 bytes) : m_memory(memory), m_owner(owner), m_bytes(bytes) {}
    ReplyReservation(ReplyReservation&& other) noexcept
        : m_memory(std::exchange(other.m_memory, nullptr)), m_owner(other.m_owner), m_bytes(other.m_bytes) {}
    ReplyReservation& operator=(ReplyReservation&& other) noexcept;
    ~ReplyReservation();

private:
    ReplyMemory* m_memory = nullptr;
    uid_t m_owner = 0;
    qint64 m_bytes = 0;
};

// One reply as the daemon sends it. A raw read's bytes stay in `rawBytes`
// (sent after rawReadReplyHead), not copied into the envelope.
struct HelperReply {
    HelperReplyEnvelope envelope;
    std::optional<QByteArray> rawBytes;
    ReplyReservation reservation;
    // The reply as one envelope (tests).
    HelperReplyEnvelope toEnvelope() const;
};

// The asking process, as the connection's credentials show it.
struct Client {
    uid_t uid = 0;
    gid_t gid = 0;
};

// Thrown by handle() for a request object that does not decode: the
// connection ends without a reply.
struct UndecodableRequest {};

// One connection's exported object: answers one request with exactly one reply.
// `backingFile` is the descriptor the client sent with the request (-1: none);
// the helper only looks at it. Replies of raw reads are bounded by `memory`
// when given.
class PrivilegedHelper {
public:
    // Reply memory a raw read needs beyond its length: the sector-aligned ends
    // and the buffer's alignment.
    static constexpr qint64 readOverhead = 3 * 4096;

    explicit PrivilegedHelper(Client client, ReplyMemory* memory = nullptr) : m_client(client), m_memory(memory) {}
    HelperReply answer(const HelperRequestEnvelope& request, int backingFile = -1) const;
    HelperReplyEnvelope handle(const HelperRequestEnvelope& request, int backingFile = -1) const
    {
        return answer(request, backingFile).toEnvelope();
    }

    HelperReply readRawBytes(const SVHelperRawReadRequest& request, int backingFile = -1) const;
    HelperReplyEnvelope readMetadata(const SVHelperPathRequest& request) const;
    SVHelperVerification verifyOwnership(const SVHelperOwnershipRequest& request) const;
    SVHelperOperationResult planOperation() const;
    SVHelperOperationResult removeRecoveryHelpers(bool includeCurrent) const;

private:
    Client m_client;
    ReplyMemory* m_memory;
};

} // namespace sorvane::helperd
