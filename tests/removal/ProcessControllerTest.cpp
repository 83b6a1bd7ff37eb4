#include "core/AppInfo.h"
#include "core/CleanupCandidate.h"
#include "platform/PropertyList.h"
#include "platform/RunningApplications.h"
#include "removal/LaunchAgentController.h"
#include "removal/ProcessController.h"
#include "support/IsolatedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUuid>

#include <unistd.h>

using namespace sorvane;
using sorvane::test::IsolatedTest;

namespace {

// A fixture application whose executable is a copy of a real program, started
// by the test itself; killed when the test ends.
class FixtureApp {
public:
    FixtureApp(const QString& bundle, const QString& identifier, const QString& program, const QStringList& arguments,
               const QString& executableFolder = QStringLiteral("Contents/MacOS"))
        : m_bundle(bundle)
    {
        QDir().mkpath(bundle + "/" + executableFolder);
        QFile plist(bundle + "/Contents/Info.plist");
        plist.open(QIODevice::WriteOnly);
        plist.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                    "<key>CFBundleIdentifier</key><string>" + identifier.toUtf8() + "</string>"
                    "<key>CFBundleName</key><string>Fixture</string></dict></plist>\n");
        plist.close();
        const QString executable = bundle + "/" + executableFolder + "/" + QFileInfo(program).fileName();
        QFile::copy(program, executable);
        QFile::setPermissions(executable, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_process.setProgram(executable);
        m_process.setArguments(arguments);
        m_process.start();
        m_process.waitForStarted();
    }
    ~FixtureApp()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    bool running() { return m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(0); }
    bool waitForExit() { return m_process.waitForFinished(10000); }
    // Waits until the program has written a line (a script's sign that its set-up ran).
    bool waitForLine() { return m_process.canReadLine() || (m_process.waitForReadyRead(10000) && m_process.canReadLine()); }
    AppInfo info(const QString& identifier = {}) const
    {
        AppInfo a;
        a.id = a.path = m_bundle;
        a.bundleIdentifier = identifier;
        return a;
    }
    const QString& bundle() const { return m_bundle; }

private:
    QString m_bundle;
    QProcess m_process;
};

QString uniqueIdentifier() { return "test.sorvane." + QUuid::createUuid().toString(QUuid::WithoutBraces); }

// sh ignoring the terminate request and waiting on its standard input; it says
// "ready" once the trap is set, so no request can arrive before it.
const QStringList ignoresTerminate = {"-c", "trap '' TERM; echo ready; read line"};

} // namespace

using ProcessControllerTest = IsolatedTest;

TEST_F(ProcessControllerTest, RunningTestMatchesByLocationIdentifierOrAnyProcessInsideTheBundle)
{
    const QString apps = env().systemRoot() + "/Applications";
    const QString id = uniqueIdentifier();
    FixtureApp app(apps + "/Sleeper.app", id, "/bin/sleep", {"600"});
    ASSERT_TRUE(app.running());

    EXPECT_TRUE(ProcessController::isAppRunning(app.info()));
    AppInfo copyElsewhere;
    copyElsewhere.path = apps + "/Copy.app";
    copyElsewhere.bundleIdentifier = id;
    EXPECT_TRUE(ProcessController::isAppRunning(copyElsewhere));
    copyElsewhere.bundleIdentifier = uniqueIdentifier();
    EXPECT_FALSE(ProcessController::isAppRunning(copyElsewhere));

    // A background tool outside Contents/MacOS is no registered application.
    FixtureApp tool(apps + "/Tooled.app", uniqueIdentifier(), "/bin/sleep", {"600"}, "Contents/Helpers");
    EXPECT_TRUE(ProcessController::isAppRunning(tool.info()));
    ProcessController::quitApp(tool.info(), true);
    EXPECT_TRUE(tool.running()) << "processes the snapshot alone finds are never asked to quit";
}

TEST_F(ProcessControllerTest, QuitSendsTheNormalRequestAndReturnsWhenTheAppIsGone)
{
    FixtureApp app(env().systemRoot() + "/Applications/Quits.app", uniqueIdentifier(), "/bin/sleep", {"600"});
    ASSERT_TRUE(ProcessController::isAppRunning(app.info()));
    ProcessController::quitApp(app.info(), false);
    EXPECT_TRUE(app.waitForExit());
    EXPECT_FALSE(ProcessController::isAppRunning(app.info()));
    // Nothing running: returns at once.
    ProcessController::quitApp(app.info(), false);
}

TEST_F(ProcessControllerTest, AnAppThatIgnoresTheRequestIsForcedOnlyWhenAllowed)
{
    for (bool allowForce : {false, true}) {
        SCOPED_TRACE(allowForce);
        FixtureApp app(env().systemRoot() + "/Applications/Stubborn" + QString::number(allowForce) + ".app",
                       uniqueIdentifier(), "/bin/sh", ignoresTerminate);
        ASSERT_TRUE(app.waitForLine());
        ASSERT_TRUE(sorvane::test::waitUntil([&] { return ProcessController::isAppRunning(app.info()); }));
        if (allowForce) {
            ProcessController::quitApp(app.info(), true);
            EXPECT_TRUE(app.waitForExit());
        } else {
            EXPECT_THROW(ProcessController::quitApp(app.info(), false), ProcessController::ProcessError);
            EXPECT_TRUE(app.running());
        }
    }
}

TEST_F(ProcessControllerTest, CancellationEndsTheWaitWithoutForcing)
{
    FixtureApp app(env().systemRoot() + "/Applications/Cancelled.app", uniqueIdentifier(), "/bin/sh", ignoresTerminate);
    ASSERT_TRUE(app.waitForLine());
    ASSERT_TRUE(sorvane::test::waitUntil([&] { return ProcessController::isAppRunning(app.info()); }));
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(ProcessController::quitApp(app.info(), true, stop.get_token()), CancellationError);
    EXPECT_TRUE(app.running());
}

TEST_F(ProcessControllerTest, MatchingRules)
{
    platform::RunningApplications::RunningApplication entry;
    entry.bundlePath = "/Applications/Other.app";
    entry.bundleIdentifier = "com.other";
    entry.executablePath = "/Applications/Foo.app/Contents/MacOS/foo";
    AppInfo foo;
    foo.path = "/Applications/Foo.app";
    foo.bundleIdentifier = "com.foo";
    EXPECT_TRUE(ProcessController::detail::matches(entry, foo, true));
    EXPECT_FALSE(ProcessController::detail::matches(entry, foo, false));
    entry.executablePath = "/Applications/Foo.app.old/Contents/MacOS/foo";
    EXPECT_FALSE(ProcessController::detail::matches(entry, foo, true)) << "the bundle path must be followed by /";
    entry.bundlePath = "/Applications/./Foo.app";
    EXPECT_TRUE(ProcessController::detail::matches(entry, foo, false));
    entry.bundlePath = "/Applications/Other.app";
    entry.bundleIdentifier = "com.foo";
    EXPECT_TRUE(ProcessController::detail::matches(entry, foo, false));
    foo.bundleIdentifier.clear();
    entry.bundleIdentifier.clear();
    EXPECT_FALSE(ProcessController::detail::matches(entry, foo, false));
    EXPECT_EQ(ProcessController::ProcessError::stillRunning().description(), "The app is still running after a normal quit request.");
}

TEST_F(ProcessControllerTest, BootoutStopsAndDisablesTheUserUnitOfTheLabelAndNeverHangs)
{
    const QString record = env().tempDir() + "/arguments";
    const QString recorder = env().writeFile(env().tempDir() + "/recorder", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + record.toUtf8() + "'\n");
    const QString refusing = env().writeFile(env().tempDir() + "/refusing", "#!/bin/sh\necho complaint >&2\nexit 5\n");
    const QString hanging = env().writeFile(env().tempDir() + "/hanging", "#!/bin/sh\nexec sleep 600\n");
    for (const QString& script : {recorder, refusing, hanging})
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const auto recorded = [&] {
        QFile file(record);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    const QString agents = env().makeDir("home/Library/LaunchAgents");
    const auto agentNamed = [&](const QString& fileName, const QVariant& label) {
        CleanupCandidate agent;
        agent.kind = CleanupCandidate::Kind::launchAgent;
        agent.path = agents + "/" + fileName;
        QVariantMap definition {{"Program", "/bin/true"}};
        if (label.isValid())
            definition.insert("Label", label);
        EXPECT_TRUE(platform::PropertyList::writeFile(agent.path, definition, platform::PropertyList::Format::Xml));
        return agent;
    };
    using Outcome = LaunchAgentController::BootoutOutcome;
    LaunchAgentController::detail::ScopedSettings settings({recorder, 10000});

    // A unit of the label in either user unit folder is stopped, then disabled.
    const CleanupCandidate loaded = agentNamed("com.x.agent.plist", "com.x.sync");
    env().writeFile(env().configHome() + "/systemd/user/com.x.sync.service", "[Service]\nExecStart=/bin/true\n");
    EXPECT_EQ(LaunchAgentController::bootout(loaded), Outcome::unloaded);
    EXPECT_EQ(recorded(), "--user\nstop\n--\ncom.x.sync.service\n--user\ndisable\n--\ncom.x.sync.service\n");
    QFile::remove(record);
    const CleanupCandidate unlabelled = agentNamed("org.y.helper.plist", {});
    env().writeFile(env().dataHome() + "/systemd/user/org.y.helper.service", "[Service]\n");
    EXPECT_EQ(LaunchAgentController::bootout(unlabelled), Outcome::unloaded);
    EXPECT_TRUE(recorded().contains("org.y.helper.service"));
    QFile::remove(record);

    // Nothing is started without a unit, for a label no unit can carry, or for
    // any other kind.
    CleanupCandidate helper = loaded;
    helper.kind = CleanupCandidate::Kind::privilegedHelper;
    const struct {
        const char* what;
        CleanupCandidate item;
        Outcome expected;
    } quiet[] = {
        {"no unit", agentNamed("com.none.plist", "com.none"), Outcome::notLoaded},
        {"label with a path", agentNamed("a.plist", "../../com.x.sync"), Outcome::notLoaded},
        {"label with a space", agentNamed("b.plist", "com.x sync"), Outcome::notLoaded},
        {"label like an option", agentNamed("c.plist", "--now"), Outcome::notLoaded},
        {"another kind", helper, Outcome::notALaunchAgent},
    };
    for (const auto& c : quiet) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LaunchAgentController::bootout(c.item), c.expected);
        EXPECT_FALSE(QFile::exists(record));
    }

    // Failures are outcomes, within the bound.
    {
        LaunchAgentController::detail::ScopedSettings refused({refusing, 10000});
        EXPECT_EQ(LaunchAgentController::bootout(loaded), Outcome::failed);
    }
    {
        LaunchAgentController::detail::ScopedSettings stalled({hanging, 200});
        EXPECT_EQ(LaunchAgentController::bootout(loaded), Outcome::failed);
    }
    {
        LaunchAgentController::detail::ScopedSettings missing({env().tempDir() + "/missing-program", 200});
        EXPECT_EQ(LaunchAgentController::bootout(loaded), Outcome::failed);
    }
    EXPECT_EQ(LaunchAgentController::detail::Settings{}.program, "/usr/bin/systemctl");
}
