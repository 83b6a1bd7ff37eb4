#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <optional>
#include <string_view>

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
// The same for a file name's raw bytes (UTF-8), without building a QString for ASCII extensions.
RecoveryCandidateKind detectFileName(std::string_view name);
} // namespace RecoveryCandidateKindRules

} // namespace sorvane
