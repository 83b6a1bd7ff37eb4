#pragma once

#include "helperclient/HelperServiceManager.h"
#include "helperprotocol/HelperProtocol.h"

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <thread>

namespace sorvane::test {

// The first folder above `path` that is not root-owned or that others may
// write, if any: the installer refuses to register a bundle below one.
std::optional<QString> folderOthersMayChangeAbove(const QString& path);

// The build's bundle laid out again in a fresh root-owned folder whose folders
// up to / are root-owned and writable by nobody else, so the installer's tests
// run wherever the checkout lies (a clone under /tmp, say). Files are hard
// links where the build shares the file system, copies elsewhere. Removed on
// destruction. Needs root.
class RootOwnedBundle {
public:
    RootOwnedBundle();
    ~RootOwnedBundle();
    RootOwnedBundle(const RootOwnedBundle&) = delete;
    RootOwnedBundle& operator=(const RootOwnedBundle&) = delete;
    // Empty when it could not be made; failure() says why.
    QString path() const { return m_bundle; }
    QString daemon() const;
    // The root-owned folder that holds the bundle, for more of the test's own.
    QString folder() const { return m_folder; }
    QString failure() const { return m_failure; }

private:
    QString m_folder;
    QString m_bundle;
    QString m_failure;
};

// A stand-in helper on a temporary socket, answering each request with what the
// test's function returns (nothing: close without a reply). Runs as the test's
// own user, so the client's "served by root" check passes only under root.
class FakeHelperServer {
public:
    using Answer = std::function<std::optional<HelperReplyEnvelope>(const HelperRequestEnvelope&)>;
    explicit FakeHelperServer(Answer answer);
    ~FakeHelperServer();
    QString socketPath() const;
    int requests() const { return m_requests; }

private:
    QTemporaryDir m_dir;
    int m_listener = -1;
    Answer m_answer;
    std::atomic<int> m_requests {0};
    std::atomic<bool> m_stop {false};
    std::thread m_thread;
    QByteArray m_previous;
};

// A service manager under the test's control; counts what it is asked.
struct FakeServiceManager {
    RecoveryHelperServiceState state = RecoveryHelperServiceState::notRegistered;
    // What registration does: nothing (success) or the error text, and the state after.
    std::optional<QString> registerError;
    RecoveryHelperServiceState stateAfterRegister = RecoveryHelperServiceState::enabled;
    std::optional<QString> unregisterError;
    RecoveryHelperServiceState stateAfterUnregister = RecoveryHelperServiceState::notRegistered;
    int registrations = 0;
    int unregistrations = 0;
    int sleeps = 0;

    HelperServiceManager::Backend backend();
};

// Loop device of an image, read-only; detached on destruction.
class LoopDevice {
public:
    // `sectorSize`: the loop device's logical sector size (0: the default, 512).
    explicit LoopDevice(const QString& image, int sectorSize = 0);
    // Binds the same device to another image (the old one is detached first).
    bool reattach(const QString& image);
    ~LoopDevice();
    // "loop7", or empty when none could be attached.
    QString name() const { return m_name; }

private:
    QString m_name;
};

QString bundleDir();
QString daemonPath();
// Why root-only end-to-end tests cannot run here, or empty.
QString rootUnavailableReason();

} // namespace sorvane::test
