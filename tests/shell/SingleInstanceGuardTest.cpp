#include "shell/SingleInstanceGuard.h"

#include "support/IsolatedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace sorvane;
using sorvane::test::IsolatedTest;

class SingleInstanceGuardTest : public IsolatedTest {};

TEST_F(SingleInstanceGuardTest, SecondCopyActivatesTheFirstAndStandsDown)
{
    SingleInstanceGuard first(QStringLiteral("guard-test"));
    ASSERT_EQ(first.claim(), SingleInstanceGuard::Role::primary);
    EXPECT_TRUE(first.socketPath().startsWith(env().runtimeDir() + QLatin1Char('/')));
    QSignalSpy activations(&first, &SingleInstanceGuard::activationRequested);

    SingleInstanceGuard second(QStringLiteral("guard-test"));
    EXPECT_EQ(second.claim(), SingleInstanceGuard::Role::secondary);
    EXPECT_TRUE(sorvane::test::waitUntil([&] { return activations.count() == 1; }));

    // A copy under another name is not affected.
    SingleInstanceGuard other(QStringLiteral("guard-test-other"));
    EXPECT_EQ(other.claim(), SingleInstanceGuard::Role::primary);
}

TEST_F(SingleInstanceGuardTest, ASocketLeftByACopyThatEndedIsTakenOver)
{
    {
        SingleInstanceGuard gone(QStringLiteral("guard-stale"));
        ASSERT_EQ(gone.claim(), SingleInstanceGuard::Role::primary);
    }
    // Leave a dead file where the socket was, as a crashed copy would.
    const QString path = env().runtimeDir() + QStringLiteral("/guard-stale");
    env().writeFile(path, "stale");
    SingleInstanceGuard next(QStringLiteral("guard-stale"));
    EXPECT_EQ(next.claim(), SingleInstanceGuard::Role::primary);
}

TEST_F(SingleInstanceGuardTest, AnOpenRuntimeFolderIsNotUsed)
{
    QFile::setPermissions(env().runtimeDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                  | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
    const QString dir = SingleInstanceGuard::runtimeDirectory();
    EXPECT_NE(dir, env().runtimeDir());
    EXPECT_FALSE(dir.isEmpty());
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(SingleInstanceGuard::runtimeDirectory(), dir);
}

TEST_F(SingleInstanceGuardTest, PeerCredentialsOfAConnectedSocket)
{
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    EXPECT_TRUE(SingleInstanceGuard::peerIsSameUser(pair[0]));
    ::close(pair[0]);
    ::close(pair[1]);
    int notASocket[2];
    ASSERT_EQ(::pipe(notASocket), 0);
    EXPECT_FALSE(SingleInstanceGuard::peerIsSameUser(notASocket[0]));
    ::close(notASocket[0]);
    ::close(notASocket[1]);
}
