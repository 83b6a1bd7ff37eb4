#pragma once

#include "core/CleanupCandidate.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

namespace sorvane {

// What the leftover recheck still found right after an application was removed.
class PostUninstallCheck {
public:
    PostUninstallCheck(QString appName, QDateTime checkedAt, QList<CleanupCandidate> candidates);

    const QUuid& id() const { return m_id; }
    const QString& appName() const { return m_appName; }
    const QDateTime& checkedAt() const { return m_checkedAt; }
    const QList<CleanupCandidate>& candidates() const { return m_candidates; }

    qint64 totalBytes() const;
    // Selectable and not protected.
    QList<CleanupCandidate> removableCandidates() const;
    // Every other candidate: not selectable, or protected.
    QList<CleanupCandidate> lockedCandidates() const;

    bool operator==(const PostUninstallCheck&) const = default;

private:
    QUuid m_id;
    QString m_appName;
    QDateTime m_checkedAt;
    QList<CleanupCandidate> m_candidates;
};

size_t qHash(const PostUninstallCheck& check, size_t seed = 0);

} // namespace sorvane
