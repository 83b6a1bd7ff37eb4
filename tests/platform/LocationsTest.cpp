#include "platform/Locations.h"
#include "platform/SystemLocations.h"
#include "support/IsolatedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

using namespace sorvane::platform;
using sorvane::test::IsolatedTest;

using SystemLocationsTest = IsolatedTest;

TEST_F(SystemLocationsTest, PrefixesFixedLocationsWithTheTestRoot)
{
    const QString r = env().systemRoot();
    EXPECT_EQ(SystemLocations::path("/Applications"), r + "/Applications");
    EXPECT_EQ(SystemLocations::systemForm(r + "/Library/LaunchAgents/a.plist"), "/Library/LaunchAgents/a.plist");
    EXPECT_EQ(SystemLocations::systemForm(r + "x/Applications"), r + "x/Applications"); // not under the root
    EXPECT_EQ(SystemLocations::path("relative"), "relative");

    qunsetenv("SORVANE_SYSTEM_ROOT");
    EXPECT_EQ(SystemLocations::path("/Applications"), "/Applications");
    EXPECT_EQ(SystemLocations::systemForm("/Applications"), "/Applications");
}

TEST_F(SystemLocationsTest, HomeLocationsFollowHomeOnEveryCall)
{
    EXPECT_EQ(Locations::home(), env().home());
    EXPECT_EQ(Locations::inHome("Library/Caches"), env().home() + "/Library/Caches");
    EXPECT_EQ(Locations::applicationSupportDirectory(), env().dataHome() + "/Sorvane");
    EXPECT_FALSE(QFileInfo::exists(Locations::applicationSupportDirectory())); // reading creates nothing
}

TEST_F(SystemLocationsTest, PrivateTemporaryFolderIsOwnerOnly)
{
    const QString dir = Locations::privateTemporaryDirectory();
    ASSERT_FALSE(dir.isEmpty());
    EXPECT_TRUE(dir.startsWith(env().tempDir() + "/"));
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(dir).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A loosened folder is tightened again.
    ::chmod(QFile::encodeName(dir).constData(), 0777);
    EXPECT_EQ(Locations::privateTemporaryDirectory(), dir);
    ::lstat(QFile::encodeName(dir).constData(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(SystemLocationsTest, PrivateTemporaryFolderRefusesAPlantedLink)
{
    const QString expected = env().tempDir() + "/sorvane-" + QString::number(::getuid());
    const QString elsewhere = env().makeDir("elsewhere");
    ASSERT_TRUE(QFile::link(elsewhere, expected));
    EXPECT_TRUE(Locations::privateTemporaryDirectory().isEmpty());
}
