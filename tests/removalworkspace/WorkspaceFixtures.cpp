/*
 * Builds the inputs of the workspace tests: records that exist in memory alone, bundles and
 * launchd definitions written to disk, and child processes. The record builders touch no files, so
 * their paths need not exist. writeApp goes through writeBundle and adds a copy of /bin/sleep,
 * which ChildProgram can then run from inside the bundle. The writers check with ASSERT_TRUE,
 * which leaves just the helper itself, so the calling test carries on after a failed write.
 */
#include "WorkspaceFixtures.h"

#include "platform/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace sorvane::test {

AppInfo appRecord(const QString& path, const QString& bundleID, const QString& name)
{
    AppInfo app;
    app.id = path;
    // Drops the last suffix alone: "/Applications/Tool 1.2.app" gives "Tool 1.2".
    app.name = name.isEmpty() ? QFileInfo(path).completeBaseName() : name;
    app.bundleIdentifier = bundleID;
    app.version = QStringLiteral("1");
    app.path = path;
    return app;
}

void writeBundle(const QString& path, const QVariantMap& info)
{
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/Contents/MacOS")));
    ASSERT_TRUE(platform::PropertyList::writeFile(path + QStringLiteral("/Contents/Info.plist"), info,
                                                  platform::PropertyList::Format::Xml));
}

void writeApp(const QString& path, const QString& bundleID, const QString& executable)
{
    QVariantMap info {{QStringLiteral("CFBundleIdentifier"), bundleID}};
    if (!executable.isEmpty())
        info.insert(QStringLiteral("CFBundleExecutable"), executable);
    writeBundle(path, info);
    if (!executable.isEmpty()) {
        const QString target = path + QStringLiteral("/Contents/MacOS/") + executable;
        // QFile::copy does not overwrite, so a second call for the same path and executable fails
        // here. The MacOS folder exists because writeBundle ran first.
        ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), target));
        QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::ExeOwner);
    }
}

void writeLaunchDefinition(const QString& plistPath, const QString& label, const QString& program)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(plistPath).absolutePath()));
    const QVariantMap definition {{QStringLiteral("Label"), label}, {QStringLiteral("Program"), program}};
    ASSERT_TRUE(platform::PropertyList::writeFile(plistPath, definition, platform::PropertyList::Format::Xml));
}

LaunchAgentInfo agent(const QString& label, const QString& program, bool requiresAdmin, LaunchItemRuntimeState state)
{
    // Filled by position, so the order must follow the fields of LaunchAgentInfo. The plist path
    // lies under LaunchDaemons even when requiresAdmin is false.
    return {label, label, QStringLiteral("/Library/LaunchDaemons/") + label + QStringLiteral(".plist"), program, false,
            true, requiresAdmin, std::nullopt, state};
}

CleanupCandidate candidate(const QString& path, CleanupCandidate::Kind kind, qint64 size)
{
    CleanupCandidate result;
    result.id = path;
    result.kind = kind;
    result.label = QFileInfo(path).fileName();
    result.path = path;
    result.sizeBytes = size;
    result.isSelectable = true;
    return result;
}

ChildProgram::ChildProgram(const QString& executable) : m_process(std::make_unique<QProcess>())
{
    // 300 is the number of seconds for sleep, long enough to outlast a test and short enough to
    // end by itself if the test run dies.
    m_process->start(executable, {QStringLiteral("300")});
    m_process->waitForStarted();
}

ChildProgram::~ChildProgram()
{
    // Waits after the kill so that the process has ended before its QProcess is destroyed.
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished();
    }
}

bool ChildProgram::started() const
{
    // False while still starting, after a failed start and once the program has ended.
    return m_process->state() == QProcess::Running;
}

} // namespace sorvane::test
