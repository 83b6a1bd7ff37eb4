#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace sorvane::test {

// The real helper daemon, started as root on a socket in a temporary folder of
// its own, accepting only the given client executables. While the object lives,
// $SORVANE_HELPER_SOCKET of this process points the application's helper client
// at it (restored afterwards). Needs root; ready() tells whether it answers.
class HelperDaemonProcess {
public:
    // `daemon`: the helper executable; `allowedClients`: absolute executable paths.
    HelperDaemonProcess(const QString& daemon, const QStringList& allowedClients);
    ~HelperDaemonProcess();
    HelperDaemonProcess(const HelperDaemonProcess&) = delete;
    HelperDaemonProcess& operator=(const HelperDaemonProcess&) = delete;

    bool ready() const { return m_ready; }
    QString error() const { return m_error; }
    QString socketPath() const;
    // The daemon's system root (its allowed-client list and legacy files live there).
    QString systemRoot() const;

    // The helper inside the build's application bundle.
    static QString bundledDaemon(const QString& bundleDir);
    // Why the daemon cannot be started here, or empty.
    static QString unavailableReason();

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    bool m_ready = false;
    QString m_error;
    QByteArray m_previousSocket;
    bool m_hadPreviousSocket = false;
};

} // namespace sorvane::test
