#pragma once

#include "helperprotocol/HelperProtocol.h"

#include <QString>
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
SVHelperOperationResult removeLegacyHelpers();
// Stops and disables the label's service; reports nothing.
void bootOut(const QString& label);
// Removes the label's definition, then its executable; returns the first failure's
// description, empty when both are gone.
QString removeFiles(const QString& label);
} // namespace RecoveryHelperRemoval

// The asking process, as the connection's credentials show it.
struct Client {
    uid_t uid = 0;
    gid_t gid = 0;
};

// Thrown by handle() for a request object that does not decode: the
// connection ends without a reply.
struct UndecodableRequest {};

// One connection's exported object: answers one request with exactly one reply.
class PrivilegedHelper {
public:
    explicit PrivilegedHelper(Client client) : m_client(client) {}
    HelperReplyEnvelope handle(const HelperRequestEnvelope& request) const;

    HelperReplyEnvelope readRawBytes(const SVHelperRawReadRequest& request) const;
    HelperReplyEnvelope readMetadata(const SVHelperPathRequest& request) const;
    SVHelperVerification verifyOwnership(const SVHelperOwnershipRequest& request) const;
    SVHelperOperationResult planOperation() const;
    SVHelperOperationResult removeRecoveryHelpers(bool includeCurrent) const;

private:
    Client m_client;
};

} // namespace sorvane::helperd
