#pragma once

#include "core/CleanupCandidate.h"
#include "core/LaunchAgentInfo.h"
#include "core/UsageSummary.h"

#include <QDateTime>
#include <QIcon>
#include <QList>
#include <QString>
#include <optional>

namespace sorvane {

// One installed application as the inventory scan found and measured it.
struct AppInfo {
    QString id;
    QString name;
    QString bundleIdentifier;
    QString version;
    QString path;
    qint64 sizeBytes = 0;
    qint64 relatedBytes = 0;
    qint64 cacheBytes = 0;
    qint64 supportBytes = 0;
    qint64 preferenceBytes = 0;
    qint64 savedStateBytes = 0;
    qint64 logBytes = 0;
    qint64 installerBytes = 0;
    qint64 installerCount = 0;
    qint64 memoryBytes = 0;   // 0 or less: nothing measured
    std::optional<QDateTime> lastUsedDate;
    std::optional<QDateTime> installedDate;
    bool isRunning = false;
    // Not seen running, but some of the user's processes could not be read
    // (stuck in an exec): it may run among them.
    bool runningUnknown = false;
    bool isProtected = false;
    QList<LaunchAgentInfo> launchAgents;
    QList<CleanupCandidate> cleanupCandidates;
    std::optional<QIcon> icon;
    bool diskSizeComplete = true;   // false: the sizes are lower bounds

    QString sizeText() const;
    qint64 totalDiskBytes() const;
    QString totalDiskText() const;
    QString relatedText() const;
    QString installerText() const;
    QString memoryText() const;
    QString lastUsedText() const;
    // English status word.
    QString statusText() const;
    UsageSummary usageSummary() const;
    bool isNetworkRelated() const;

    QString displayName(const QString& language) const;
    bool matchesSearch(const QString& query) const;
    // A copy with the launch items and the launch-item candidates of a startup inspection.
    AppInfo updatingStartup(const AppInfo& inspected) const;

    // The icon compares by identity, as the image object it stands for.
    bool operator==(const AppInfo& other) const;
};

size_t qHash(const AppInfo& app, size_t seed = 0);

} // namespace sorvane
