/*
 * Carries the reason and key of a failed read; the text separates only a missing key from other
 * reasons.
 */
#include "core/DecodingError.h"

namespace sorvane {

DecodingError::DecodingError(Reason reason, QString key) : m_reason(reason), m_key(std::move(key)) {}

QString DecodingError::description() const
{
    if (m_reason == Reason::missingKey)
        return QStringLiteral("The data couldn’t be read because it is missing.");
    return QStringLiteral("The data couldn’t be read because it isn’t in the correct format.");
}

} // namespace sorvane
