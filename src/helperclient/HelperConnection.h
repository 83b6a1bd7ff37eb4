#pragma once

#include "core/SorvaneError.h"
#include "helperprotocol/HelperProtocol.h"

#include <QVariantMap>
#include <chrono>

namespace sorvane {

// An error the helper sent back: its domain, code and text, with its user-info
// entries (such as "SorvanePOSIXCode").
class HelperReplyError : public PlatformError {
public:
    explicit HelperReplyError(const SVHelperError& error)
        : PlatformError(error.domain, error.code, error.description), m_userInfo(error.userInfo),
          m_clientRefusal(error.isClientRefusal()), m_programRefusal(error.isProgramRefusal()) {}
    const QVariantMap& userInfo() const { return m_userInfo; }
    // The daemon does not serve this user or this copy of the application.
    bool isClientRefusal() const { return m_clientRefusal; }
    // ...and of the two, this copy of the application.
    bool isProgramRefusal() const { return m_programRefusal; }

private:
    QVariantMap m_userInfo;
    bool m_clientRefusal = false;
    bool m_programRefusal = false;
};

// One request to the helper over its socket: connect, check that root serves it,
// send, wait for the one reply, close. Connection failures are PlatformErrors in
// the NSCocoaErrorDomain (4097 when the connection broke, 4099 when it could
// not be made or the server is not trusted), never POSIX codes, so they are not
// mistaken for a vanished drive.
namespace HelperConnection {

inline constexpr long long interruptedCode = 4097;
inline constexpr long long invalidatedCode = 4099;

// Thrown when no reply came before the time limit.
class TimedOut : public SorvaneError {
public:
    QString description() const override;
};

// The reply (a result, an error, or neither when the helper sent a malformed
// one). Throws PlatformError for connection failures and TimedOut. `named`
// (not -1) is a descriptor of this process the request names: the helper takes
// it from this process's table while it serves the request, so it stays open
// until send() returns (nothing travels with the message). The helper serves each
// user only a few connections at once: this process keeps to fewer, waiting
// for its turn within the time limit.
HelperReplyEnvelope send(SVPrivilegedHelperMethod method, const QCborMap& request, std::chrono::milliseconds timeout,
                         int named = -1);

} // namespace HelperConnection
} // namespace sorvane
