#pragma once

#include "core/RawValue.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <optional>

namespace sorvane {

// The usage classification of one application: a level and a one-line English reason.
class UsageSummary {
public:
    enum class Level { active, recentlyUsed, rarelyUsed, probablyUnused, unknown, protected_ };

    // Classifies against the current time.
    UsageSummary(const std::optional<QDateTime>& lastUsedDate, bool isRunning, qint64 diskBytes,
                 qint64 launchAgentCount, bool isProtected);
    // Classifies against the given moment.
    UsageSummary(const std::optional<QDateTime>& lastUsedDate, bool isRunning, qint64 diskBytes,
                 qint64 launchAgentCount, bool isProtected, const QDateTime& now);

    Level level() const { return m_level; }
    const QString& reason() const { return m_reason; }

    bool operator==(const UsageSummary&) const = default;

    // Above this many bytes a recently used application reads as significant (decimal, not GiB).
    static constexpr qint64 significantDiskBytes = 5'000'000'000;

private:
    Level m_level;
    QString m_reason;
};

QString rawValue(UsageSummary::Level level);
template <>
const QList<UsageSummary::Level>& allCases<UsageSummary::Level>();
inline size_t qHash(UsageSummary::Level level, size_t seed = 0) { return ::qHash(int(level), seed); }
size_t qHash(const UsageSummary& summary, size_t seed = 0);

} // namespace sorvane
