#pragma once

#include "core/AppInfo.h"
#include "core/CleanupCandidate.h"
#include "core/LaunchAgentInfo.h"

#include <QProcess>
#include <QString>
#include <QVariantMap>
#include <memory>

namespace sorvane::test {

// An application record as the inventory would give it.
AppInfo appRecord(const QString& path, const QString& bundleID, const QString& name = {});

// Writes <path>/Contents/Info.plist with the given dictionary (parents created).
void writeBundle(const QString& path, const QVariantMap& info);
// A bundle with that identifier and, when given, a real executable (a copy of
// /bin/sleep) under Contents/MacOS/<executable>.
void writeApp(const QString& path, const QString& bundleID, const QString& executable = {});

// Writes a launchd definition that runs `program`.
void writeLaunchDefinition(const QString& plistPath, const QString& label, const QString& program);

LaunchAgentInfo agent(const QString& label, const QString& program, bool requiresAdmin,
                      LaunchItemRuntimeState state = LaunchItemRuntimeState::notDetected);
CleanupCandidate candidate(const QString& path, CleanupCandidate::Kind kind, qint64 size = 0);

// Starts an executable of ours and stops it again when the object goes.
class ChildProgram {
public:
    explicit ChildProgram(const QString& executable);
    ~ChildProgram();
    bool started() const;

private:
    std::unique_ptr<QProcess> m_process;
};

} // namespace sorvane::test
