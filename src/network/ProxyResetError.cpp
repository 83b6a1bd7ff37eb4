#include "network/ProxyResetError.h"

namespace sorvane {

QString ProxyResetError::description() const
{
    switch (m_case) {
    case Case::unavailable:
    case Case::operationFailed:
        return m_text;
    case Case::verificationFailed:
        return QStringLiteral("Proxy reset could not be verified for: ") + m_serviceNames.join(QStringLiteral(", "))
            + QStringLiteral(".");
    case Case::authorizationDenied:
        return QStringLiteral("Administrator approval is required to reset system proxy settings.");
    }
    return {};
}

} // namespace sorvane
