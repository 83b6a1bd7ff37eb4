#pragma once

#include "core/CleanupCandidate.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace sorvane {

// The leftovers in the user's Library that share one identifier of an
// application that is no longer installed.
struct LeftoverGroup {
    QString id;
    QString name;
    QString matchToken;
    QList<CleanupCandidate> candidates;

    QString ownerText() const;
    QString ownerText(const QString& language) const;
    QString sourceDetailText() const;
    QString sourceDetailText(const QString& language) const;
    QString removalAdviceText() const;
    QString removalAdviceText(const QString& language) const;
    qint64 totalBytes() const;
    QString totalText() const;
    QString itemCountText() const;
    QString itemCountText(const QString& language) const;
    QString riskText() const;
    QString riskText(const QString& language) const;
    bool matchesSearch(const QString& query) const;

    bool operator==(const LeftoverGroup&) const = default;

private:
    // The words of the match token for the owner test.
    QStringList tokenPieces() const;
    bool hasUnknownOwner() const;
};

size_t qHash(const LeftoverGroup& group, size_t seed = 0);

} // namespace sorvane
