#pragma once

#include "recovery/RecoveryCandidateKind.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace sorvane {

// One still-readable file found on a source.
struct RecoveryCandidate {
    QString sourceURL; // absolute path
    QString relativePath;
    RecoveryCandidateKind kind = RecoveryCandidateKind::other;
    qint64 sizeBytes = 0;
    std::optional<QDateTime> modifiedDate;

    QString id() const;
    QString name() const;
    QString sizeText() const;
    QString modifiedText() const;

    bool operator==(const RecoveryCandidate&) const = default;
};

size_t qHash(const RecoveryCandidate& candidate, size_t seed = 0);

} // namespace sorvane

// Its members are moved bitwise safely, so lists of hundreds of thousands grow
// without moving each one.
Q_DECLARE_TYPEINFO(sorvane::RecoveryCandidate, Q_RELOCATABLE_TYPE);
