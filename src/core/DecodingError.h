#pragma once

#include "core/SorvaneError.h"

namespace sorvane {

// A stored record that cannot be read back: a key is missing, or a value is
// null, of the wrong type or malformed.
class DecodingError : public SorvaneError {
public:
    enum class Reason { missingKey, wrongType, invalidValue };

    DecodingError(Reason reason, QString key);

    Reason reason() const { return m_reason; }
    const QString& key() const { return m_key; }
    QString description() const override;

private:
    Reason m_reason;
    QString m_key;
};

} // namespace sorvane
