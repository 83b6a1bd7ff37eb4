// The root installer, run from the build's bundle under a test system root with
// a recording stand-in for systemctl.
#include "HelperTestSupport.h"

#include "helperclient/HelperServiceManager.h"
#include "support/IsolatedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace sorvane;
using namespace sorvane::test;

namespace {

class Installer : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        if (::geteuid() != 0)
            GTEST_SKIP() << "the installer runs as root";
        bundle = std::make_unique<RootOwnedBundle>();
        ASSERT_FALSE(bundle->path().isEmpty()) << bundle->failure().toStdString();
        root = env().systemRoot();
        QDir().mkpath(root + QStringLiteral("/run/systemd/system"));
        setSystemctl(0);
    }
    void setSystemctl(int status)
    {
        const QString script = root + QStringLiteral("/usr/bin/systemctl");
        env().writeFile(script, QStringLiteral("#!/bin/sh\necho \"$*\" >> '%1/systemctl.log'\nexit %2\n").arg(root).arg(status).toUtf8());
        ::chmod(QFile::encodeName(script).constData(), 0755);
    }
    int run(const QString& verb)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(bundle->daemon(), {verb});
        process.waitForFinished(60'000);
        return process.exitCode();
    }
    QString read(const QString& relative) const
    {
        QFile file(root + relative);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    QString root;
    std::unique_ptr<RootOwnedBundle> bundle;
};

} // namespace

TEST_F(Installer, InstallsACopyTheUnitsAndTheAllowedClientThenRemovesThem)
{
    ASSERT_EQ(run(QStringLiteral("install")), 0);
    const QString helper = QStringLiteral("/usr/local/libexec/sorvane/app.sorvane.KeldrithV5");
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(root + helper).constData(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    EXPECT_EQ(read(QStringLiteral("/etc/sorvane/allowed-clients")), bundle->path() + QStringLiteral("/Contents/MacOS/Sorvane\n"));
    const QString socketUnit = read(QStringLiteral("/etc/systemd/system/app.sorvane.KeldrithV5.socket"));
    EXPECT_TRUE(socketUnit.contains(QLatin1String("ListenStream=/run/sorvane/app.sorvane.KeldrithV5.sock\n")));
    EXPECT_TRUE(socketUnit.contains(QLatin1String("SocketMode=0666\n")));
    EXPECT_TRUE(socketUnit.contains(QLatin1String("DirectoryMode=0755\n")));
    EXPECT_TRUE(read(QStringLiteral("/etc/systemd/system/app.sorvane.KeldrithV5.service"))
                    .contains(QStringLiteral("ExecStart=") + helper + QLatin1Char('\n')))
        << "the service runs the root-owned copy, never the bundle";
    EXPECT_EQ(read(QStringLiteral("/systemctl.log")), QStringLiteral("daemon-reload\nenable --now app.sorvane.KeldrithV5.socket\n"));

    // systemctl would have made the enabling link.
    env().writeFile(root + QStringLiteral("/etc/systemd/system/sockets.target.wants/app.sorvane.KeldrithV5.socket"), "");
    EXPECT_EQ(HelperServiceManager::detail::systemStatus(), RecoveryHelperServiceState::enabled);

    ASSERT_EQ(run(QStringLiteral("uninstall")), 0);
    for (const char* gone : {"/usr/local/libexec/sorvane/app.sorvane.KeldrithV5", "/etc/sorvane/allowed-clients",
                             "/etc/systemd/system/app.sorvane.KeldrithV5.socket",
                             "/etc/systemd/system/app.sorvane.KeldrithV5.service"})
        EXPECT_FALSE(QFile::exists(root + QLatin1String(gone))) << gone;
    EXPECT_TRUE(read(QStringLiteral("/systemctl.log")).endsWith(QLatin1String("daemon-reload\n")));
    EXPECT_EQ(HelperServiceManager::detail::systemStatus(), RecoveryHelperServiceState::notRegistered);
}

TEST_F(Installer, LeavesNothingHalfInstalled)
{
    setSystemctl(1);
    EXPECT_EQ(run(QStringLiteral("install")), 4);
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/etc/systemd/system/app.sorvane.KeldrithV5.socket")));
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/usr/local/libexec/sorvane/app.sorvane.KeldrithV5")));

    QDir(root + QStringLiteral("/run/systemd")).removeRecursively();
    QFile::remove(root + QStringLiteral("/systemctl.log"));
    setSystemctl(0);
    EXPECT_EQ(run(QStringLiteral("install")), 3);
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/etc/sorvane/allowed-clients")));
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/systemctl.log")));
}
