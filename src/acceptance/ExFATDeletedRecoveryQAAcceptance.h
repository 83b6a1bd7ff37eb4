#pragma once

#include <QStringList>
#include <optional>

namespace sorvane::ExFATDeletedRecoveryQAAcceptance {

// "--exfat-deleted-recovery-qa": scans an exFAT image for deleted file sets,
// exports the first free contiguous candidate and checks that it is a JPEG.
std::optional<int> runIfRequested(const QStringList& arguments);

} // namespace sorvane::ExFATDeletedRecoveryQAAcceptance
