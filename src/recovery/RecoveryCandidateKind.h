#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

namespace sorvane {

enum class RecoveryCandidateKind { photo, video, document, audio, archive, other };

QString rawValue(RecoveryCandidateKind kind);
std::optional<RecoveryCandidateKind> recoveryCandidateKindFromRawValue(QStringView text);
const QList<RecoveryCandidateKind>& allRecoveryCandidateKinds();
// Icon name of the kind.
QString symbol(RecoveryCandidateKind kind);

namespace RecoveryCandidateKindRules {
// The kind of a file from the last extension of its name, ignoring case.
RecoveryCandidateKind detect(const QString& pathOrName);
} // namespace RecoveryCandidateKindRules

} // namespace sorvane
