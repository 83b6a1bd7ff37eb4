#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace sorvane::DeletedRecoveryQAAcceptance {

// "--deleted-recovery-qa": scans a FAT32 image for deleted entries, exports the
// first free contiguous candidates and checks that their signatures survived.
std::optional<int> runIfRequested(const QStringList& arguments);

namespace detail {
bool signatureMatches(const std::optional<QString>& signature, const QByteArray& data);
} // namespace detail

} // namespace sorvane::DeletedRecoveryQAAcceptance
