/*
 * Splits the candidates of a recheck into removable and locked lists, both filtered on demand
 * through isRemovable, so each candidate lands in exactly one of them and keeps its order.
 */
#include "core/PostUninstallCheck.h"

#include "core/ByteTotals.h"

namespace sorvane {

namespace {
bool isRemovable(const CleanupCandidate& candidate)
{
    return candidate.isSelectable && candidate.safetyLevel != CleanupCandidate::SafetyLevel::protected_;
}
} // namespace

// A fresh id per construction makes two checks of the same findings unequal, as equality compares
// the id too; copies keep it.
PostUninstallCheck::PostUninstallCheck(QString appName, QDateTime checkedAt, QList<CleanupCandidate> candidates)
    : m_id(QUuid::createUuid()),
      m_appName(std::move(appName)),
      m_checkedAt(std::move(checkedAt)),
      m_candidates(std::move(candidates))
{
}

qint64 PostUninstallCheck::totalBytes() const
{
    return ByteTotals::sizeOf(m_candidates);
}

QList<CleanupCandidate> PostUninstallCheck::removableCandidates() const
{
    QList<CleanupCandidate> result;
    for (const CleanupCandidate& candidate : m_candidates) {
        if (isRemovable(candidate))
            result.append(candidate);
    }
    return result;
}

QList<CleanupCandidate> PostUninstallCheck::lockedCandidates() const
{
    QList<CleanupCandidate> result;
    for (const CleanupCandidate& candidate : m_candidates) {
        if (!isRemovable(candidate))
            result.append(candidate);
    }
    return result;
}

size_t qHash(const PostUninstallCheck& check, size_t seed)
{
    seed = qHashMulti(seed, check.id(), check.appName(), check.checkedAt());
    // Both iterators must come from one list; candidates() returns a reference, so they do.
    return qHashRange(check.candidates().cbegin(), check.candidates().cend(), seed);
}

} // namespace sorvane
