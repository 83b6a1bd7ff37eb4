#pragma once

#include "core/RawValue.h"

#include <QHash>
#include <QList>
#include <QString>

namespace sorvane {

// The screens of the main window. The raw value identifies the item; the
// title shown differs from it for several items.
enum class SidebarItem {
    home,
    overview,
    repair,
    recovery,
    apps,
    disk,
    memory,
    installers,
    leftovers,
    proxyReset,
    startupItems,
    stubborn,
    cleanupPlans,
    history,
    settings,
};

QString rawValue(SidebarItem item);
template <>
const QList<SidebarItem>& allCases<SidebarItem>();
inline QString id(SidebarItem item) { return rawValue(item); }
inline size_t qHash(SidebarItem item, size_t seed = 0) { return ::qHash(int(item), seed); }
QString title(SidebarItem item, const QString& language);
QString symbol(SidebarItem item);

namespace SidebarItems {
const QList<SidebarItem>& cleanerItems();
const QList<SidebarItem>& utilityItems();
const QList<SidebarItem>& commonItems();
} // namespace SidebarItems

} // namespace sorvane
