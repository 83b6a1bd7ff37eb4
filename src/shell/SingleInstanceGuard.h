#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace sorvane {

// Keeps the application to one running copy per user. The first copy listens on
// a local socket in the user's private runtime folder; a later copy finds it,
// asks it to come forward and ends. Both sides accept only a peer of the same
// user (checked with the kernel's peer credentials).
class SingleInstanceGuard : public QObject {
    Q_OBJECT
public:
    enum class Role {
        primary,    // this is the first copy; activationRequested() reports later starts
        secondary,  // another copy runs and was asked to come forward
        unguarded,  // no safe place for the socket: run without the guard
    };

    explicit SingleInstanceGuard(QString name, QObject* parent = nullptr);
    ~SingleInstanceGuard() override;

    Role claim();
    // "<runtime folder>/<name>"; empty when there is no safe folder.
    QString socketPath() const;

    // The private folder the socket lives in: $XDG_RUNTIME_DIR when it is a real
    // folder owned by this user and closed to others, else the private temporary
    // folder; empty when neither is safe.
    static QString runtimeDirectory();
    // True when the process at the other end of the connected local socket `fd`
    // runs as this user.
    static bool peerIsSameUser(int fd);

signals:
    void activationRequested();

private:
    bool askRunningCopyToActivate();
    void acceptConnections();

    QString m_name;
    QLocalServer* m_server = nullptr;
};

} // namespace sorvane
