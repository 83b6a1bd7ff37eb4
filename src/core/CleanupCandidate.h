#pragma once

#include "core/AdaptiveColor.h"
#include "core/RawValue.h"

#include <QHash>
#include <QList>
#include <QString>

namespace sorvane {

// One item of a removal plan: a file or folder proposed for the Trash.
struct CleanupCandidate {
    enum class Kind {
        appBundle,
        appLink,
        cache,
        applicationSupport,
        preferences,
        savedState,
        logs,
        container,
        groupContainer,
        applicationScripts,
        installer,
        launchAgent,
        privilegedHelper,
    };

    enum class SafetyLevel { safe, likely, review, protected_ };

    QString id;
    Kind kind = Kind::appBundle;
    QString label;
    QString path;
    qint64 sizeBytes = 0;
    SafetyLevel safetyLevel = SafetyLevel::safe;
    QString evidence;
    bool defaultSelected = false;
    bool isSelectable = false;
    QString note;

    // Byte-count text of sizeBytes, never with a lower-bound prefix.
    QString sizeText() const;

    bool operator==(const CleanupCandidate&) const = default;
};

size_t qHash(const CleanupCandidate& candidate, size_t seed = 0);

QString rawValue(CleanupCandidate::Kind kind);
template <>
const QList<CleanupCandidate::Kind>& allCases<CleanupCandidate::Kind>();
QString title(CleanupCandidate::Kind kind, const QString& language);
inline size_t qHash(CleanupCandidate::Kind kind, size_t seed = 0) { return ::qHash(int(kind), seed); }

QString rawValue(CleanupCandidate::SafetyLevel level);
template <>
const QList<CleanupCandidate::SafetyLevel>& allCases<CleanupCandidate::SafetyLevel>();
inline size_t qHash(CleanupCandidate::SafetyLevel level, size_t seed = 0) { return ::qHash(int(level), seed); }

namespace SafetyLevels {
// safe, likely, review, protected: the order of the plan summaries.
const QList<CleanupCandidate::SafetyLevel>& summaryOrder();
} // namespace SafetyLevels

QString title(CleanupCandidate::SafetyLevel level, const QString& language);
// English default-selection text.
QString defaultAction(CleanupCandidate::SafetyLevel level);
QString defaultAction(CleanupCandidate::SafetyLevel level, const QString& language);
QString systemImage(CleanupCandidate::SafetyLevel level);
AdaptiveColor tint(CleanupCandidate::SafetyLevel level);

} // namespace sorvane
