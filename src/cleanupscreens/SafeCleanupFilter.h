#pragma once

#include "core/RawValue.h"
#include "core/SafeCleanupItem.h"

#include <QHashFunctions>
#include <optional>

namespace sorvane {

// The category segments of the cache and installer list.
enum class SafeCleanupFilter { all, installers, logs, caches };

QString rawValue(SafeCleanupFilter filter);
template <>
const QList<SafeCleanupFilter>& allCases<SafeCleanupFilter>();
inline QString id(SafeCleanupFilter filter) { return rawValue(filter); }
inline size_t qHash(SafeCleanupFilter filter, size_t seed = 0) { return ::qHash(rawValue(filter), seed); }
// The segment text in the language (the keyed table, English fallback).
QString title(SafeCleanupFilter filter, const QString& language);
// The category an item must have; nothing for `all`.
std::optional<SafeCleanupItem::Category> category(SafeCleanupFilter filter);

} // namespace sorvane
