#pragma once

#include "core/SorvaneError.h"

namespace sorvane {

// Ends a startup-item inspection that ran past its time limit. It counts as a
// failure, not as a cancellation.
class StartupInspectionError : public SorvaneError {
public:
    enum class Case { timedOut };

    explicit StartupInspectionError(Case errorCase = Case::timedOut) : m_case(errorCase) {}

    Case errorCase() const { return m_case; }
    QString description() const override;

    bool operator==(const StartupInspectionError& other) const { return m_case == other.m_case; }

private:
    Case m_case;
};

} // namespace sorvane
