#include "shell/SorvaneApplicationDelegate.h"

#include "InstancePlaceHolder.h"
#include "support/FixtureApp.h"
#include "support/IsolatedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <optional>
#include <sched.h>

using namespace sorvane;

class ApplicationStartTest : public test::IsolatedTest {
protected:
    QProcessEnvironment environment() const
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return e;   // HOME, XDG_* and TMPDIR already point into the isolated folder
    }
};

namespace {

bool traceHas(const QString& trace, const QByteArray& event)
{
    QFile file(trace);
    return file.open(QIODevice::ReadOnly) && file.readAll().contains(event);
}

// Starts the application in `e`, tracing to `trace`, and waits until its window
// is drawn (or it ended first); whether it still runs is the caller's to check.
void startUntilDrawn(QProcess& process, QProcessEnvironment e, const QString& trace)
{
    e.insert(QStringLiteral("SORVANE_STARTUP_TRACE"), trace);
    process.setProcessEnvironment(e);
    process.start(QStringLiteral(SORVANE_TEST_BUNDLE_DIR "/Contents/MacOS/Sorvane"), {});
    ASSERT_TRUE(process.waitForStarted());
    EXPECT_TRUE(test::waitUntil(
        [&] { return traceHas(trace, "window-drawn") || process.state() == QProcess::NotRunning; }, 20000));
}

} // namespace

// Also where the temporary folder is deep: the isolated runtime folder under it
// is then too deep for a socket address.
TEST_F(ApplicationStartTest, ASecondStartHandsOverToTheFirstAndEnds)
{
    const QString app = QStringLiteral(SORVANE_TEST_BUNDLE_DIR "/Contents/MacOS/Sorvane");
    ASSERT_TRUE(QFileInfo(app).isExecutable());
    for (const int tempLength : {0, 60}) {
        SCOPED_TRACE(tempLength);
        std::optional<test::IsolatedEnvironment> deep;
        if (tempLength > 0) {
            QString temp = env().root() + QStringLiteral("/t");
            temp += QString(std::max(0, tempLength - int(temp.size())), QLatin1Char('x'));
            ASSERT_TRUE(QDir().mkpath(temp));
            qputenv("TMPDIR", QFile::encodeName(temp));
            deep.emplace();
            ASSERT_GT(QFile::encodeName(deep->runtimeDir() + QLatin1Char('/')
                                        + SorvaneApplicationDelegate::defaultInstanceName())
                          .size(),
                      SingleInstanceGuard::longestSocketPath());
        }
        const QString root = deep ? deep->root() : env().root();
        // The first copy has claimed its place once its window is drawn.
        const QString trace = root + QStringLiteral("/trace");
        QProcessEnvironment e = environment();   // the deep environment's, when there is one
        e.insert(QStringLiteral("SORVANE_STARTUP_TRACE"), trace);

        QProcess first;
        startUntilDrawn(first, e, trace);
        ASSERT_EQ(first.state(), QProcess::Running) << first.readAllStandardError().toStdString();

        QProcess second;
        second.setProcessEnvironment(e);
        second.start(app, {});
        ASSERT_TRUE(second.waitForFinished(20000));
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0);
        // The first copy keeps running, and found its place without complaint.
        EXPECT_EQ(first.state(), QProcess::Running);
        first.terminate();
        ASSERT_TRUE(first.waitForFinished(20000));
        EXPECT_FALSE(first.readAllStandardError().contains("single-instance"));
    }
}

// A copy that cannot make its single-instance socket runs on and says so.
TEST_F(ApplicationStartTest, AStartWithoutItsSocketSaysSo)
{
    const QString app = QStringLiteral(SORVANE_TEST_BUNDLE_DIR "/Contents/MacOS/Sorvane");
    ASSERT_TRUE(QFileInfo(app).isExecutable());
    test::InstancePlaceHolder holder(SorvaneApplicationDelegate::defaultInstanceName());
    ASSERT_TRUE(holder.held()) << holder.address().toStdString();
    QProcess process;
    startUntilDrawn(process, environment(), env().root() + QStringLiteral("/trace"));
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(process.state(), QProcess::Running);
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(20000));
    const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
    EXPECT_TRUE(errors.contains(QStringLiteral("single-instance socket ") + holder.address())) << errors.toStdString();
    EXPECT_TRUE(holder.intact());
}

// Asked to end by the session (SIGTERM) or its terminal (SIGINT, SIGHUP), the
// application ends as Quit ends it: normally, its socket file removed, so the
// next start finds no stale file.
TEST_F(ApplicationStartTest, AnEndingSignalEndsItAsQuitDoesAndRemovesItsSocket)
{
    const QString app = QStringLiteral(SORVANE_TEST_BUNDLE_DIR "/Contents/MacOS/Sorvane");
    ASSERT_TRUE(QFileInfo(app).isExecutable());
    // A runtime folder of a short name, so the socket is a file even under a
    // deep temporary folder (where it would be an abstract socket, and leave none).
    const QString runtime = env().makeDir(QStringLiteral("r"));
    ASSERT_TRUE(QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const QString socket = runtime + QLatin1Char('/') + SorvaneApplicationDelegate::defaultInstanceName();
    const bool socketIsAFile = QFile::encodeName(socket).size() <= SingleInstanceGuard::longestSocketPath();
    SCOPED_TRACE(socketIsAFile ? "socket file " + socket.toStdString() : "abstract socket (the path is too long for a file)");
    QProcessEnvironment e = environment();
    e.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        QProcess process;
        startUntilDrawn(process, e, env().root() + QStringLiteral("/trace-%1").arg(signal));
        ASSERT_EQ(process.state(), QProcess::Running) << process.readAllStandardError().toStdString();
        ASSERT_EQ(QFileInfo::exists(socket), socketIsAFile);
        ASSERT_EQ(::kill(pid_t(process.processId()), signal), 0);
        ASSERT_TRUE(process.waitForFinished(20000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
        EXPECT_FALSE(QFileInfo::exists(socket)) << "the socket file is left behind";
    }
}

namespace {

// The first `count` CPUs this test may use, or none when it has fewer.
std::optional<cpu_set_t> firstCpus(int count)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof(allowed), &allowed) != 0)
        return std::nullopt;
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    int taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &chosen);
            ++taken;
        }
    }
    if (taken < count)
        return std::nullopt;
    return chosen;
}

// The highest row count of the application lists the window has drawn so far.
int drawnRows(const QString& trace)
{
    QFile file(trace);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    int rows = -1;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 3 && fields[0] == "list-drawn")
            rows = std::max(rows, fields[2].toInt());
    }
    return rows;
}

} // namespace

// On one or two CPUs the window must still come up and publish its inventory.
// The icons are large, so drawing them scales images on Qt's own thread pool
// while the inventory is read on the application's.
TEST_F(ApplicationStartTest, PublishesItsInventoryOnOneOrTwoCpus)
{
    const QString app = QStringLiteral(SORVANE_TEST_BUNDLE_DIR "/Contents/MacOS/Sorvane");
    ASSERT_TRUE(QFileInfo(app).isExecutable());
    constexpr int applications = 12;
    QImage icon(1024, 1024, QImage::Format_ARGB32);
    icon.fill(QColor(40, 120, 200));
    for (int i = 0; i < applications; ++i) {
        const QString bundle = env().systemRoot() + QStringLiteral("/Applications/Pinned %1.app").arg(i);
        test::makeFixtureApp(bundle, QStringLiteral("Pinned"),
                             {{QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.example.pinned%1").arg(i)},
                              {QStringLiteral("CFBundleName"), QStringLiteral("Pinned %1").arg(i)},
                              {QStringLiteral("CFBundleExecutable"), QStringLiteral("Pinned")},
                              {QStringLiteral("CFBundleIconFile"), QStringLiteral("icon.png")}});
        QDir().mkpath(bundle + QStringLiteral("/Contents/Resources"));
        ASSERT_TRUE(icon.save(bundle + QStringLiteral("/Contents/Resources/icon.png")));
    }

    for (const int cpus : {1, 2}) {
        SCOPED_TRACE(cpus);
        const std::optional<cpu_set_t> pinned = firstCpus(cpus);
        if (!pinned) {
            std::printf("fewer than %d CPUs available: that start is not tried\n", cpus);
            continue;
        }
        const QString trace = env().root() + QStringLiteral("/trace-%1").arg(cpus);
        QProcessEnvironment e = environment();
        e.insert(QStringLiteral("SORVANE_STARTUP_TRACE"), trace);
        QProcess process;
        process.setProcessEnvironment(e);
        const cpu_set_t set = *pinned;
        process.setChildProcessModifier([set] { ::sched_setaffinity(0, sizeof(set), &set); });
        process.start(app, {});
        ASSERT_TRUE(process.waitForStarted());
        // Generous for a loaded machine; a stuck start never gets there.
        const bool published = test::waitUntil(
            [&] { return drawnRows(trace) >= applications || process.state() == QProcess::NotRunning; }, 90'000);
        const int rows = drawnRows(trace);
        process.terminate();
        if (!process.waitForFinished(20'000)) {
            process.kill();
            process.waitForFinished(20'000);
        }
        ASSERT_TRUE(published) << "no inventory drawn within 90 s";
        EXPECT_GE(rows, applications) << process.readAllStandardError().toStdString();
    }
}
