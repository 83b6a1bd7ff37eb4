#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QSslServer;
class QSslSocket;

namespace sorvane::test {

// A certificate authority and a server certificate for 127.0.0.1 and localhost,
// made with the openssl command in a folder of the test's own.
struct TestAuthority {
    QSslCertificate authority;
    QSslCertificate serverCertificate;
    QSslKey serverKey;

    // Empty certificates when openssl failed; the message says why.
    static TestAuthority make(const QString& folder, QString* error = nullptr);
    bool isValid() const { return !authority.isNull() && !serverCertificate.isNull() && !serverKey.isNull(); }
};

// HTTPS on 127.0.0.1 (a free port) in the current thread. It answers each HEAD or
// GET with the status the responder gives for the request's Host header (0: never
// answer). The server lives on the event loop of the thread that made it.
class LocalHttpsServer : public QObject {
    Q_OBJECT
public:
    using Responder = std::function<int(const QString& host)>;

    LocalHttpsServer(const TestAuthority& authority, Responder responder);
    ~LocalHttpsServer() override;

    bool isListening() const;
    quint16 port() const;
    // The Host headers of the requests answered so far, in order.
    QStringList answeredHosts() const { return m_answered; }
    int requestCount() const { return m_requests; }
    // Answers the held requests of that host with the status now.
    void release(const QString& host, int status);

private:
    void serve(QSslSocket* socket);
    std::unique_ptr<QSslServer> m_server;
    Responder m_responder;
    QStringList m_answered;
    QHash<QString, QList<QSslSocket*>> m_held;
    int m_requests = 0;
};

} // namespace sorvane::test
