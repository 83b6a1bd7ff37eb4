#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <vector>

namespace sorvane::test {

// Writes "<bundle>/Contents/MacOS/<name>" as a copy of a real program (so /proc
// shows the copy as the executable) and, when given, Contents/Info.plist.
// Returns the executable's path.
QString makeFixtureApp(const QString& bundlePath, const QString& executableName,
                       const QVariantMap& infoPlist = {}, const QString& program = QStringLiteral("/bin/sleep"));

// Processes a test starts and owns: killed and reaped when the object goes.
class OwnedProcesses {
public:
    ~OwnedProcesses();
    // Starts the program and waits until it runs; its pid.
    qint64 start(const QString& program, const QStringList& arguments = {QStringLiteral("60")});
    QProcess& last() { return *m_processes.back(); }
    // Waits (up to 10 s) for a whole line from the last process, one that says
    // it is ready, such as a shell that has set its signal traps.
    bool waitForLineFromLast();
    // A process to set up and start by hand; owned like the others (a modifier
    // should make it lead its own process group, as start() does).
    QProcess& add();

private:
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

} // namespace sorvane::test
