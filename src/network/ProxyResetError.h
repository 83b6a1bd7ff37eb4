#pragma once

#include "core/SorvaneError.h"

#include <QString>
#include <QStringList>

namespace sorvane {

// The failures of the proxy services. The descriptions are English in every
// interface language.
class ProxyResetError : public SorvaneError {
public:
    enum class Case { unavailable, operationFailed, verificationFailed, authorizationDenied };

    // Something the service needed could not be read or is not allowed.
    static ProxyResetError unavailable(const QString& text) { return {Case::unavailable, text, {}}; }
    // The system refused a change.
    static ProxyResetError operationFailed(const QString& text) { return {Case::operationFailed, text, {}}; }
    // These services still have proxy settings after the reset.
    static ProxyResetError verificationFailed(const QStringList& serviceNames)
    {
        return {Case::verificationFailed, {}, serviceNames};
    }
    static ProxyResetError authorizationDenied() { return {Case::authorizationDenied, {}, {}}; }

    Case errorCase() const { return m_case; }
    // The text of unavailable and operationFailed; empty for the others.
    const QString& text() const { return m_text; }
    // The services of verificationFailed; empty for the others.
    const QStringList& serviceNames() const { return m_serviceNames; }
    QString description() const override;

private:
    ProxyResetError(Case c, QString text, QStringList serviceNames)
        : m_case(c), m_text(std::move(text)), m_serviceNames(std::move(serviceNames))
    {
    }
    Case m_case;
    QString m_text;
    QStringList m_serviceNames;
};

} // namespace sorvane
