/*
 * Makes a short-lived certificate authority and a server certificate with the openssl command, and
 * runs an HTTPS server on the loopback address that answers requests with a bare status. The
 * responder picks the status from the request's host name; zero parks the socket under that name
 * until release answers it. Connections and requests are handled in signal handlers, so nothing is
 * served unless the event loop of the object's thread runs.
 */
#include "support/network/LocalHttpsServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>

namespace sorvane::test {

namespace {

// Runs in the given folder, so relative file names in the arguments land there. The error joins
// the tool's own output with the process error, since a program that could not start has written
// nothing.
bool openssl(const QStringList& arguments, const QString& folder, QString* error)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForStarted() || !process.waitForFinished(60000) || process.exitCode() != 0) {
        if (error)
            *error = QString::fromLocal8Bit(process.readAllStandardError()) + process.errorString();
        return false;
    }
    return true;
}

// A file that cannot be opened gives an empty array, and a certificate or key built from that is
// null.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The openssl runs pass their results on through files in the folder: first the authority's key
// and certificate, then the server's key and signing request, then the certificate the authority
// signs from that request. The first failure stops the chain and a default-constructed object is
// returned.
TestAuthority TestAuthority::make(const QString& folder, QString* error)
{
    QDir().mkpath(folder);
    QFile::remove(folder + QStringLiteral("/server.ext"));
    QFile extensions(folder + QStringLiteral("/server.ext"));
    if (!extensions.open(QIODevice::WriteOnly))
        return TestAuthority();
    // Clients compare the host they connect to with subjectAltName, so both the address and the
    // name are listed; a URL with any other host would fail verification.
    extensions.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
                     "keyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n");
    extensions.close();
    const bool made =
        openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
                 "-subj", "/CN=Sorvane Test Authority"},
                folder, error)
        && openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr", "-subj",
                    "/CN=localhost"},
                   folder, error)
        && openssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                    "-out", "server.pem", "-days", "2", "-extfile", "server.ext"},
                   folder, error);
    if (!made)
        return TestAuthority();
    TestAuthority result;
    result.authority = QSslCertificate(readAll(folder + QStringLiteral("/ca.pem")));
    result.serverCertificate = QSslCertificate(readAll(folder + QStringLiteral("/server.pem")));
    result.serverKey = QSslKey(readAll(folder + QStringLiteral("/server.key")), QSsl::Rsa);
    return result;
}

LocalHttpsServer::LocalHttpsServer(const TestAuthority& authority, Responder responder)
    : m_server(std::make_unique<QSslServer>()), m_responder(std::move(responder))
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(authority.serverCertificate);
    configuration.setPrivateKey(authority.serverKey);
    // The server asks clients for no certificate; how a client verifies the server is unaffected.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server->setSslConfiguration(configuration);
    // One signal can stand for several waiting connections, so the queue is drained. The cast
    // holds because QSslServer queues QSslSocket objects.
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket* pending = m_server->nextPendingConnection())
            serve(static_cast<QSslSocket*>(pending));
    });
    // Port 0 lets the system pick a free port, which port() then reports, so servers running side
    // by side do not collide.
    m_server->listen(QHostAddress::LocalHost, 0);
}

LocalHttpsServer::~LocalHttpsServer() = default;

bool LocalHttpsServer::isListening() const { return m_server->isListening(); }

quint16 LocalHttpsServer::port() const { return m_server->serverPort(); }

void LocalHttpsServer::serve(QSslSocket* socket)
{
    // Shared with the handler so that the bytes last from one readyRead to the next: a request may
    // arrive in pieces.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QSslSocket::readyRead, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        // The blank line ends the headers, and the request is answered from them alone.
        if (!buffer->contains("\r\n\r\n") || buffer->isEmpty())
            return;
        QString host;
        for (const QByteArray& line : buffer->split('\n')) {
            // "Host: localhost:8443" gives "localhost"; without such a header the responder gets
            // an empty name.
            if (line.toLower().startsWith("host:"))
                host = QString::fromLatin1(line.mid(5).trimmed()).section(QLatin1Char(':'), 0, 0);
        }
        buffer->clear();
        ++m_requests;
        const int status = m_responder(host);
        if (status == 0) {
            m_held[host].append(socket);
            return;
        }
        // disconnectFromHost sends what is still buffered before it closes, so the response is not
        // cut off.
        socket->write("HTTP/1.1 " + QByteArray::number(status) + " Test\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        m_answered.append(host);
    });
}

void LocalHttpsServer::release(const QString& host, int status)
{
    // take removes the entry as it returns it, so a second release of the same host finds an empty
    // list and does nothing.
    for (QSslSocket* socket : m_held.take(host)) {
        socket->write("HTTP/1.1 " + QByteArray::number(status) + " Test\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        m_answered.append(host);
    }
}

} // namespace sorvane::test
