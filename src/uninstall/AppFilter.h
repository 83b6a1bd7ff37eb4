#pragma once

#include "core/RawValue.h"

#include <QHash>
#include <QList>
#include <QString>

namespace sorvane {

struct AppInfo;

// The filters of the applications screen, in the order the filter menus offer them.
enum class AppFilter { all, large, unused, running, background };

QString rawValue(AppFilter filter);
template <>
const QList<AppFilter>& allCases<AppFilter>();
inline QString id(AppFilter filter) { return rawValue(filter); }
inline size_t qHash(AppFilter filter, size_t seed = 0) { return ::qHash(rawValue(filter), seed); }
// The keyed title in the given language.
QString title(AppFilter filter, const QString& language);

namespace AppFilters {
// At least this many bytes in total (decimal) make an application large.
inline constexpr qint64 largeThresholdBytes = 500'000'000;

// The applications a filter keeps: every filter but `all` drops protected
// applications; `large` orders largest first, the others keep the given order.
QList<AppInfo> apply(AppFilter filter, const QList<AppInfo>& apps);
} // namespace AppFilters

} // namespace sorvane
