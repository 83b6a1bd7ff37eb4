#pragma once

#include "core/RawValue.h"

#include <QHash>
#include <QList>
#include <QString>

namespace sorvane {

// A group of outside services whose reachability the application probe checks.
enum class AppConnectionProfile { web, chatGPTCodex };

QString rawValue(AppConnectionProfile profile);
template <>
const QList<AppConnectionProfile>& allCases<AppConnectionProfile>();
inline QString id(AppConnectionProfile profile) { return rawValue(profile); }
inline size_t qHash(AppConnectionProfile profile, size_t seed = 0) { return ::qHash(int(profile), seed); }

namespace AppConnectionProfiles {

// One host a profile probes.
struct Target {
    QString id; // distinct within a profile
    QString title;
    QString host; // bare host name: no scheme, port or path

    bool operator==(const Target&) const = default;
};

// The profile's hosts in probing order.
QList<Target> targets(AppConnectionProfile profile);

} // namespace AppConnectionProfiles

} // namespace sorvane
