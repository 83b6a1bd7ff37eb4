/*
 * Calls the recovery self-check runners with the arguments a command line would give and checks
 * the exit status of each outcome. The folder runner gets small source folders, and the
 * deleted-file runners get disk images built in the temporary folder. The live helper check runs
 * against a substituted service backend, with its standard error captured in a file. Each expected
 * status depends on how far a run gets before it stops, so the fixtures are made to pass the
 * earlier checks and fail at one chosen point.
 */
#include "acceptance/DeletedRecoveryQAAcceptance.h"
#include "acceptance/ExFATDeletedRecoveryQAAcceptance.h"
#include "acceptance/RecoveryHelperLiveQAAcceptance.h"
#include "acceptance/RecoveryQAAcceptance.h"
#include "helperclient/HelperServiceManager.h"
#include "support/IsolatedEnvironment.h"
#include "support/recovery/CameraCard.h"
#include "support/recovery/ExFATImageBuilder.h"
#include "support/recovery/FATImageTools.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace sorvane;
using namespace sorvane::test;

namespace {

// What the action writes to standard error, read back from a file it went to.
QString standardErrorOf(const QString& file, const std::function<void()>& action)
{
    // Flushing first sends text already buffered to the old standard error, so the file holds only
    // what the action writes.
    std::fflush(stderr);
    const int saved = ::dup(2);
    const int target = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(target, 2);
    ::close(target);
    action();
    // Must come before the descriptor is put back, or text still buffered would go to the real
    // standard error and be missing from the result.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    QFile written(file);
    return written.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(written.readAll()) : QString();
}

} // namespace

class RecoveryRunnersTest : public IsolatedTest {
protected:
    // Puts the program name first, where a real argument list has it, so the runners see the
    // option from the second place on.
    QStringList args(std::initializer_list<QString> list) { return QStringList{QStringLiteral("Sorvane")} + QStringList(list); }
};

TEST_F(RecoveryRunnersTest, ReadableRunnerStatuses)
{
    // The expected statuses need makeDir() and tempDir() to lie on different file systems: a
    // destination made beside the source must be refused with 1, while runs that write to
    // tempDir() get as far as 4 or 7.
    const QString source = env().makeDir(QStringLiteral("source"));
    const QString empty = env().makeDir(QStringLiteral("empty"));
    // A single small picture is enough to be a candidate, gives the filter for b.jpg nothing to
    // match, and keeps the scan too short for a cancellation to be noticed.
    env().writeFile(source + QStringLiteral("/a.jpg"), FATImageTools::jpeg(8));
    const QString file = env().writeFile(env().tempDir() + QStringLiteral("/plain.txt"), "x");
    struct Case {
        const char* what;
        QStringList arguments;
        int status;
    };
    const QString qa = QStringLiteral("--recovery-qa");
    const QString src = QStringLiteral("--source");
    const QString dst = QStringLiteral("--destination");
    // The two rows with an empty folder differ only in the minimum: by default the shortage of
    // candidates gives 2, and with a minimum of 0 the run gets past that and ends with 1.
    const std::vector<Case> cases = {
        {"source is a file", args({qa, src, file, dst, env().tempDir()}), 1},
        {"empty source", args({qa, src, empty, dst, env().tempDir()}), 2},
        {"empty source, no minimum", args({qa, src, empty, dst, env().tempDir(), QStringLiteral("--minimum-candidates"), QStringLiteral("0")}), 1},
        {"destination inside the source", args({qa, src, source, dst, source + QStringLiteral("/out")}), 1},
        {"destination on the source's file system", args({qa, src, source, dst, env().makeDir(QStringLiteral("beside"))}), 1},
        {"name filter matches nothing", args({qa, src, source, dst, env().tempDir(), QStringLiteral("--only-name"), QStringLiteral("b.jpg")}), 4},
        {"cancelled, but the scan was too small to notice", args({qa, src, source, dst, env().tempDir(), QStringLiteral("--cancel-during-scan")}), 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecoveryQAAcceptance::runIfRequested(c.arguments), c.status) << c.what;
}

TEST_F(RecoveryRunnersTest, DeletedRunnersStatuses)
{
    const QString out = env().tempDir() + QStringLiteral("/out");
    // exFAT: the first free candidate is a PNG (status 5); with a reused run only (status 3).
    ExFATImageBuilder pngFirst;
    ExFATImageBuilder::FileOptions deleted;
    deleted.deleted = true;
    // The deleted PNG is the only file added, so the image offers one candidate of the wrong type
    // for this runner.
    pngFirst.addFile(QStringLiteral("big.png"), FATImageTools::png(64), pngFirst.rootCluster(), deleted);
    const QString pngImage = env().tempDir() + QStringLiteral("/png.img");
    ASSERT_TRUE(pngFirst.writeTo(pngImage));
    const QString exfat = QStringLiteral("--exfat-deleted-recovery-qa");
    EXPECT_EQ(ExFATDeletedRecoveryQAAcceptance::runIfRequested(args({exfat, QStringLiteral("--image"), pngImage, QStringLiteral("--destination"), out})), 5);
    // Same image, but one candidate is fewer than the two demanded. Status 2 instead of 5 shows
    // that the count is judged before the type of the first candidate.
    EXPECT_EQ(ExFATDeletedRecoveryQAAcceptance::runIfRequested(args({exfat, QStringLiteral("--image"), pngImage, QStringLiteral("--destination"), out,
                                                                     QStringLiteral("--minimum-candidates"), QStringLiteral("2")})), 2);

    ExFATImageBuilder reused;
    const auto entry = reused.addFile(QStringLiteral("a.jpg"), FATImageTools::jpeg(8), reused.rootCluster(), deleted);
    // Marks the deleted file's first cluster as in use again, as if newer data had taken it. This
    // needs the entry returned by addFile() and must happen before the image is written.
    reused.setAllocated(entry.firstCluster, true);
    const QString reusedImage = env().tempDir() + QStringLiteral("/reused.img");
    ASSERT_TRUE(reused.writeTo(reusedImage));
    EXPECT_EQ(ExFATDeletedRecoveryQAAcceptance::runIfRequested(args({exfat, QStringLiteral("--image"), reusedImage, QStringLiteral("--destination"), out})), 3);

    // A card of 70,000 empty files, then a folder of six deleted photos: all six are found.
    const QString fullImage = env().tempDir() + QStringLiteral("/full.img");
    const CameraCard full {70'000, CameraCard::shortName, 6, true};
    // Confirms that the card really holds six deleted photos, so a failure below is the runner's
    // and not the fixture's.
    ASSERT_EQ(full.writeTo(fullImage).size(), 6);
    // The minimum of 6 ties status 0 to finding them all: with five the run would end with 2, as
    // in the PNG case above.
    EXPECT_EQ(ExFATDeletedRecoveryQAAcceptance::runIfRequested(args({exfat, QStringLiteral("--image"), fullImage, QStringLiteral("--destination"), out,
                                                                     QStringLiteral("--minimum-candidates"), QStringLiteral("6")})), 0);

    // The FAT32 runner refuses an exFAT image as an engine error, and a missing image too.
    const QString fat = QStringLiteral("--deleted-recovery-qa");
    // The exFAT runner got as far as status 3 with this same image, so the refusal here is about
    // the format and not about a file that cannot be read.
    EXPECT_EQ(DeletedRecoveryQAAcceptance::runIfRequested(args({fat, QStringLiteral("--image"), reusedImage, QStringLiteral("--destination"), out})), 1);
    EXPECT_EQ(DeletedRecoveryQAAcceptance::runIfRequested(args({fat, QStringLiteral("--image"), env().tempDir() + QStringLiteral("/none.img"), QStringLiteral("--destination"), out})), 1);
}

// A Reader that waits for approval: the result's key stays as scripts read it,
// and what follows says what approves the Reader on this system.
TEST_F(RecoveryRunnersTest, LiveRegisterCheckTellsHowTheReaderIsApprovedHere)
{
    // The functions are matched to the backend's fields by position. The second and third have the
    // same signature, so swapping them would still compile. The state never leaves
    // requiresApproval, and the function that takes a duration returns at once, so no real waiting
    // happens.
    HelperServiceManager::setBackend(HelperServiceManager::Backend{
        [] { return RecoveryHelperServiceState::requiresApproval; },
        [] { return std::optional<QString>(QStringLiteral("The administrator approval was not given.")); },
        [] { return std::optional<QString>(); },
        [](std::chrono::milliseconds) {},
        [] { return false; },
    });
    int status = -1;
    const QString errors = standardErrorOf(env().tempDir() + QStringLiteral("/stderr.txt"), [&] {
        // A runner that does not take the request returns no value; -1 keeps that apart from every
        // status expected here.
        status = RecoveryHelperLiveQAAcceptance::runIfRequested(args({QStringLiteral("--recovery-helper-register-qa")})).value_or(-1);
    });
    // The backend is set through a static call and would outlast this test, so it is reset before
    // any check can end the test early.
    HelperServiceManager::setBackend(std::nullopt);
    EXPECT_EQ(status, 77);
    // Scripts look for this key at the very start of the output, so nothing may be printed before
    // it.
    EXPECT_TRUE(errors.startsWith(QStringLiteral("NEEDS_APPROVAL: "))) << errors.toStdString();
    for (const char* step : {"administrator prompt", "polkit authentication agent", "polkit rule",
                             "sudo systemctl enable --now app.sorvane.KeldrithV5.socket"})
        EXPECT_TRUE(errors.contains(QLatin1String(step))) << step;
    // These words belong to macOS; the advice must name only the steps that exist on this system.
    for (const char* elsewhere : {"System Settings", "Login Items", "XPC"})
        EXPECT_FALSE(errors.contains(QLatin1String(elsewhere))) << elsewhere;
}
