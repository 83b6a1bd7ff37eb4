#pragma once

#include "core/CleanupCandidate.h"
#include "core/LeftoverGroup.h"
#include "core/RawValue.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace sorvane {

// The filter segments of the leftovers screen; each names one kind of leftover
// file, and a group passes when it holds at least one file of that kind.
enum class LeftoverFilter { all, containers, groupContainers, scripts, caches, support, preferences };

QString rawValue(LeftoverFilter filter);
template <>
const QList<LeftoverFilter>& allCases<LeftoverFilter>();
inline QString id(LeftoverFilter filter) { return rawValue(filter); }
inline size_t qHash(LeftoverFilter filter, size_t seed = 0) { return ::qHash(rawValue(filter), seed); }

// The segment text in the interface language (the keyed table, English fallback).
QString title(LeftoverFilter filter, const QString& language);
// The kind a group must hold; nothing for `all`.
std::optional<CleanupCandidate::Kind> kind(LeftoverFilter filter);
bool matches(LeftoverFilter filter, const LeftoverGroup& group);

} // namespace sorvane
