#include "shell/SingleInstanceGuard.h"
#include "platform/FileNames.h"

#include "platform/Locations.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace sorvane {

namespace {
const QByteArray activateMessage = QByteArrayLiteral("activate\n");
constexpr int connectTimeoutMs = 1000;

// $XDG_RUNTIME_DIR when it is a real folder of this user closed to others.
QString privateXdgRuntimeDirectory()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        return {};
    struct stat st {};
    if (::lstat(runtime.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()
        && (st.st_mode & 0077) == 0)
        return platform::FileNames::decode(runtime);
    return {};
}
} // namespace

SingleInstanceGuard::SingleInstanceGuard(QString name, QObject* parent) : QObject(parent), m_name(std::move(name)) {}

SingleInstanceGuard::~SingleInstanceGuard()
{
    if (m_server)
        m_server->close();
}

int SingleInstanceGuard::longestSocketPath()
{
    return int(sizeof(sockaddr_un::sun_path)) - 1;
}

QString SingleInstanceGuard::runtimeDirectory()
{
    const QString runtime = privateXdgRuntimeDirectory();
    return runtime.isEmpty() ? platform::Locations::privateTemporaryDirectory() : runtime;
}

QString SingleInstanceGuard::socketPath() const
{
    const auto inside = [this](const QString& dir) {
        const QString path = dir + QLatin1Char('/') + m_name;
        return !dir.isEmpty() && platform::FileNames::encode(path).size() <= longestSocketPath() ? path : QString();
    };
    const QString runtime = inside(privateXdgRuntimeDirectory());
    return runtime.isEmpty() ? inside(platform::Locations::privateTemporaryDirectory()) : runtime;
}

QString SingleInstanceGuard::abstractName() const
{
    // The folder the socket would be in keeps copies of separate environments
    // (other runtime folders, other homes) apart, as the file socket does.
    const QString dir = runtimeDirectory();
    const QString place = (dir.isEmpty() ? platform::Locations::home() : dir) + QLatin1Char('/') + m_name;
    const QByteArray digest = QCryptographicHash::hash(platform::FileNames::encode(place), QCryptographicHash::Sha256).toHex();
    return m_name + QLatin1Char('-') + QString::number(::getuid()) + QLatin1Char('-') + QLatin1String(digest.left(24));
}

bool SingleInstanceGuard::peerIsSameUser(int fd)
{
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials)
        return false;
    return credentials.uid == ::getuid();
}

bool SingleInstanceGuard::askRunningCopyToActivate(const QString& address, bool abstract)
{
    QLocalSocket socket;
    if (abstract)
        socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    socket.connectToServer(address);
    if (!socket.waitForConnected(connectTimeoutMs))
        return false;
    // Never hand anything to a listener of another user.
    if (!peerIsSameUser(int(socket.socketDescriptor()))) {
        socket.abort();
        return false;
    }
    socket.write(activateMessage);
    const bool sent = socket.waitForBytesWritten(connectTimeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(connectTimeoutMs);
    return sent;
}

SingleInstanceGuard::Role SingleInstanceGuard::unguarded(const QString& address, const QString& reason)
{
    m_problem = QStringLiteral("Sorvane could not make its single-instance socket %1 (%2), so another start opens a "
                               "second copy instead of bringing this one forward.")
                    .arg(address, reason);
    return Role::unguarded;
}

SingleInstanceGuard::Role SingleInstanceGuard::claim()
{
    m_problem.clear();
    QString address = socketPath();
    const bool abstract = address.isEmpty();
    if (abstract)
        address = abstractName();
    if (askRunningCopyToActivate(address, abstract))
        return Role::secondary;

    m_server = new QLocalServer(this);
    // A file socket lies in a folder only this user can enter; Qt's access
    // options would bind it under a longer temporary name first.
    if (abstract)
        m_server->setSocketOptions(QLocalServer::AbstractNamespaceOption);
    const QString shown = abstract ? QLatin1Char('@') + address : address;
    if (!m_server->listen(address)) {
        if (m_server->serverError() != QAbstractSocket::AddressInUseError)
            return unguarded(shown, m_server->errorString());
        // Another copy may have started in between.
        if (askRunningCopyToActivate(address, abstract))
            return Role::secondary;
        // An abstract name lives as long as its holder, who is not a copy of
        // this user that answers: leave it alone.
        if (abstract)
            return unguarded(shown, QStringLiteral("the name is held by another program"));
        // The file is left over from a copy that ended without cleaning up.
        QLocalServer::removeServer(address);
        if (!m_server->listen(address))
            return unguarded(shown, m_server->errorString());
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstanceGuard::acceptConnections);
    return Role::primary;
}

void SingleInstanceGuard::acceptConnections()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsSameUser(int(socket->socketDescriptor()))) {
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // One short line; anything longer is not ours.
            if (socket->bytesAvailable() > 64) {
                socket->abort();
                return;
            }
            if (!socket->canReadLine())
                return;
            if (socket->readLine() == activateMessage)
                emit activationRequested();
            socket->disconnectFromServer();
        });
    }
}

} // namespace sorvane
