#pragma once

#include <QString>
#include <exception>
#include <memory>

namespace sorvane {

// Base of every error the engines throw. description() is the user-facing text.
class SorvaneError : public std::exception {
public:
    virtual QString description() const = 0;
    const char* what() const noexcept override;

private:
    mutable QByteArray m_what;
};

// A failure reported by the system: a domain, a code, the system's message, and
// the error it wraps (if any), so callers can walk the chain for cancellations.
class PlatformError : public SorvaneError {
public:
    PlatformError(QString domain, long long code, QString message = {},
                  std::shared_ptr<const PlatformError> underlying = {});

    const QString& domain() const { return m_domain; }
    long long code() const { return m_code; }
    const QString& message() const { return m_message; }
    const PlatformError* underlying() const { return m_underlying.get(); }
    std::shared_ptr<const PlatformError> underlyingShared() const { return m_underlying; }

    QString description() const override;

    // Domains used on Linux.
    static inline const QString posixDomain = QStringLiteral("NSPOSIXErrorDomain");
    static inline const QString cocoaDomain = QStringLiteral("NSCocoaErrorDomain");

    // errno-based error with strerror's text.
    static PlatformError fromErrno(int error, const QString& context = {});

private:
    QString m_domain;
    long long m_code;
    QString m_message;
    std::shared_ptr<const PlatformError> m_underlying;
};

// Cancellation of a task.
class CancellationError : public SorvaneError {
public:
    QString description() const override;
};

} // namespace sorvane
