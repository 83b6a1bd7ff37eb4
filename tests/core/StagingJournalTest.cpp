/*
 * Checks the journal that lists staging files by process, so that a later launch can delete what
 * an ended process left. The tests write and read journal lines in an isolated environment.
 * Whether a file is removed turns on two things: who owns its line, and whether its path names a
 * staging file.
 */
#include "core/StagingJournal.h"
#include "platform/Locations.h"
#include "support/IsolatedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using namespace sorvane;
using StagingJournalTest = test::IsolatedTest;

namespace {
QString journal()
{
    return platform::Locations::applicationSupportDirectory() + QStringLiteral("/staging-journal.txt");
}

// Writes a line as the journal stores it, identifier, tab, path, so a test can name any process as
// the owner. Append creates a missing file but not its folder, hence mkpath() first.
void appendLine(qint64 pid, const QString& path)
{
    QDir().mkpath(QFileInfo(journal()).path());
    QFile file(journal());
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(QByteArray::number(pid) + '\t' + path.toUtf8() + '\n');
}

// The identifier of a process that has ended and been reaped.
pid_t endedProcess()
{
    // The child leaves through _exit(), which skips the exit handlers inherited from the test
    // program. Until waitpid() collects it, it still holds its identifier as a zombie.
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return pid;
}
} // namespace

TEST_F(StagingJournalTest, RecordedUntilForgotten)
{
    const QString staging = env().tempDir() + QStringLiteral("/.photo.jpg.sorvane-0a1b2c3d4e5f.jpg");
    StagingJournal::record(staging);
    EXPECT_EQ(StagingJournal::recordedPaths(), QStringList{staging});
    StagingJournal::forget(staging);
    EXPECT_EQ(StagingJournal::recordedPaths(), QStringList());
    EXPECT_FALSE(QFileInfo::exists(journal()));
}

// What a killed Sorvane left behind goes at the next launch; files of a copy
// that still runs, and anything that is not a staging file, stay.
TEST_F(StagingJournalTest, LeftoversOfEndedProcessesAreRemovedAtLaunch)
{
    const QString folder = env().makeDir(QStringLiteral("out"));
    const QString left = env().writeFile(folder + QStringLiteral("/.clip.mp4.sorvane-111111111111.mp4"), "partial");
    const QString partial = env().writeFile(folder + QStringLiteral("/.sorvane-partial-222222222222"), "partial");
    const QString running = env().writeFile(folder + QStringLiteral("/.doc.pdf.sorvane-333333333333.pdf"), "in use");
    const QString notStaging = env().writeFile(folder + QStringLiteral("/notes.txt"), "mine");
    const QString target = env().writeFile(folder + QStringLiteral("/target.txt"), "mine");
    const QString link = folder + QStringLiteral("/.link.sorvane-444444444444");
    ASSERT_TRUE(QFile::link(target, link));
    const QString gone = folder + QStringLiteral("/.gone.sorvane-555555555555");
    const pid_t ended = endedProcess();
    appendLine(ended, left);
    // A line under this process's own identifier counts as a leftover as well, so its file goes.
    appendLine(::getpid(), partial);
    appendLine(1, running); // a process that runs: another copy at work
    appendLine(ended, notStaging);
    appendLine(ended, link);
    appendLine(ended, gone);
    appendLine(ended, QStringLiteral(".relative.sorvane-666666666666"));

    StagingJournal::removeLeftovers();
    EXPECT_FALSE(QFileInfo::exists(left));
    EXPECT_FALSE(QFileInfo::exists(partial));
    EXPECT_TRUE(QFileInfo::exists(running));
    EXPECT_TRUE(QFileInfo::exists(notStaging));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(target));
    // Lines are dropped even where the file was kept: notes.txt and the link lose theirs, and just
    // the running owner's line stays.
    EXPECT_EQ(StagingJournal::recordedPaths(), QStringList{running});
}
