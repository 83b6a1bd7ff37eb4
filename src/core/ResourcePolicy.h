#pragma once

#include "core/ResourceAppRow.h"
#include "core/SidebarItem.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace sorvane {

// Pure rules of the performance check: what may be quit, CPU figures, display
// order and when to poll. No state; callable from any thread.
namespace ResourcePolicy {

// A quick-quit candidate needs at least this much memory (decimal, inclusive).
inline constexpr std::uint64_t quickQuitMinimumBytes = 500'000'000;
// Bundle identifiers of system components, lower case.
const QStringList& systemBundleIDs();
// Sync, remote-desktop, VPN and proxy tools, lower case, matched as substrings.
const QStringList& sessionKeywords();

// The outermost application bundle enclosing a path: the text before the first
// ".app/" (case-sensitive) plus ".app"; absent for a relative path or one without
// ".app/".
std::optional<QString> appRoot(const QString& path);

// "self", "system", "input", "session" or nothing, first rule that holds.
std::optional<QString> protection(const QString& path, const QString& bundleID, const QString& selfPath);

// The rows a quick quit may pick, largest memory first, ties by id.
QList<ResourceAppRow> quickQuitCandidates(const QList<ResourceAppRow>& rows, const QString& selfPath);
// The same with the program's own process identifier given (tests).
QList<ResourceAppRow> quickQuitCandidates(const QList<ResourceAppRow>& rows, const QString& selfPath,
                                          std::int32_t ownPid);

// Of the displayed candidates, the fresh rows that are still candidates with the
// same running instances, in the displayed order. Nothing unseen is added.
QList<ResourceAppRow> revalidatedQuickQuitPlan(const QList<ResourceAppRow>& displayed,
                                               const QList<ResourceAppRow>& fresh, const QString& selfPath);

// Percent of one core between two readings of the same process instance.
std::optional<double> cpuPercent(const std::optional<ResourceProcess>& old, const ResourceProcess& current,
                                 double interval);

// Display order: rows already on screen keep their places (unless reorder), new
// ones are ranked by CPU (when byCPU) then memory, ties by id.
QList<ResourceAppRow> orderedRows(QList<ResourceAppRow> rows, const QStringList& previousIDs, bool byCPU,
                                  bool reorder = false);

// Periodic refreshes run only while the application is active, a window is
// visible and the overview, applications or running-apps screen is selected (an
// empty selection counts as home).
bool shouldPoll(bool appActive, bool windowVisible, std::optional<SidebarItem> sidebar);

} // namespace ResourcePolicy
} // namespace sorvane
