// The drive recovery workspace of the model: the source list and both lanes,
// on folders and FAT32/exFAT images made at test time.

#include "core/I18n.h"
#include "model/ModelFixtures.h"
#include "model/RecoveryLaneSupport.h"
#include "platform/DiskUtility.h"
#include "platform/FileViewer.h"
#include "platform/FolderChooser.h"
#include "platform/MountTable.h"
#include "platform/VolumeResources.h"
#include "recovery/ExternalRecoveryEngine.h"
#include "support/recovery/CameraCard.h"
#include "support/recovery/ExFATImageBuilder.h"
#include "support/recovery/FATImageTools.h"
#include "support/recovery/FuseImageMount.h"
#include "support/recovery/SimulatedCards.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>

#include <atomic>
#include <cmath>
#include <limits>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace sorvane::test {
namespace {

namespace DiskUtility = platform::DiskUtility;
namespace VolumeResources = platform::VolumeResources;
namespace FolderChooser = platform::FolderChooser;
using Candidate = FATDeletedRecoveryEngine::Candidate;

// Returns an empty array when the file can't be opened, so a missing export shows up as a content
// mismatch instead of an error. fuseDriverOf leans on the same result for a process that has ended
// since /proc was listed.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A raw reader whose reads wait while the gate is closed.
struct ReadGate {
    // Checked at the start of a read, so clearing it affects reads that have yet to begin. A read
    // already waiting needs a permit on `opened` as well.
    std::atomic_bool closed {false};
    // Reads that pass before the gate closes by itself.
    std::atomic_int freeReads {std::numeric_limits<int>::max()};
    // One permit opens the gate for good, because whoever takes it puts it back. A test that wants
    // to hold reads a second time must first acquire that permit itself, or the next waiter runs
    // straight through.
    QSemaphore opened;
    // Counts the reads that have reached the wait and is not lowered when they go on. Tests poll
    // it for a value above 0 to know that the export is inside a read, so it has to be set back to
    // 0 before a second round.
    std::atomic_int waiting {0};
};

// Puts the gate in front of the engine's own file reader. The gate is shared between the test and
// the readers made for it, and a null gate turns this into a plain pass-through.
class GatedImageReader : public FATDeletedRecoveryEngine::RawReader {
public:
    GatedImageReader(QString image, std::shared_ptr<ReadGate> gate) : m_file(std::move(image)), m_gate(std::move(gate)) {}
    QByteArray read(qint64 offset, qint64 length) override
    {
        // The short circuit leaves freeReads untouched while `closed` is set. Otherwise a read
        // takes one from the count and passes if the old value was above 0: with freeReads at 300,
        // the old values 300 down to 1 pass and the 301st read sees 0 and waits. Reads after that
        // also enter the branch, but go on at once if the permit is there.
        if (m_gate && (m_gate->closed || m_gate->freeReads.fetch_sub(1) <= 0)) {
            ++m_gate->waiting;
            // Blocks the engine's reading thread until the test releases a permit. The next line
            // hands that permit on, so a single release frees this read, other waiting reads and
            // the ones still to come.
            m_gate->opened.acquire();
            m_gate->opened.release();
        }
        return m_file.read(offset, length);
    }

private:
    FATDeletedRecoveryEngine::FileReader m_file;
    // Shared ownership keeps the semaphore alive for a read that is still waiting on it, even when
    // the test's own pointer has gone.
    std::shared_ptr<ReadGate> m_gate;
};

// A FIFO put in place of a source file after the scan: the export's read of it
// waits until the test opens its other end, and ends when the test closes it.
class FifoGate {
public:
    FifoGate(const QString& fifo, const QString& sourceFile) : m_fifo(QFile::encodeName(fifo))
    {
        // The steps run in this order because link() fails when the target name exists, so the
        // source file must go first. Both names then lead to one FIFO: the export opens it under
        // the source path, while the test keeps its own name outside the source folder. A hard
        // link needs both paths on one file system; if a step fails, made() reports false.
        m_made = ::mkfifo(m_fifo.constData(), 0600) == 0 && QFile::remove(sourceFile) &&
                 ::link(m_fifo.constData(), QFile::encodeName(sourceFile).constData()) == 0;
    }
    // A test that leaves early through a failed assertion still drops its write end, so a reader
    // holding the FIFO open gets end of file.
    ~FifoGate() { close(); }
    bool made() const { return m_made; }
    // Succeeds once the export has the FIFO open, and lets its open return.
    bool open()
    {
        // Opening a FIFO for writing with O_NONBLOCK fails as long as nobody has it open for
        // reading, which is what makes this usable as a probe in waitUntil. Once it has succeeded,
        // the descriptor is kept and later calls don't open a second one.
        if (m_fd < 0)
            m_fd = ::open(m_fifo.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return m_fd >= 0;
    }
    // Closing the one write end gives the export end of file with no bytes read. The copy of that
    // file therefore ends normally, as an empty file, and counts as copied. The descriptor is set
    // to -1 so that the destructor may call this again.
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    // Kept in the file system's encoding because it goes straight to the system calls.
    QByteArray m_fifo;
    bool m_made = false;
    int m_fd = -1;
};

// Fixture for both lanes. The revealer and the device reader factory it deals with are
// process-wide hooks, so whatever a test installs has to be removed again before the next one
// starts.
class RecoveryLanesTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        // Records the path an export asks to show instead of opening a file viewer. The lambda
        // holds `this`, so it must be taken out before the fixture is destroyed.
        platform::FileViewer::setRevealerForTesting([this](const QString& path) { revealed << path; });
    }
    void TearDown() override
    {
        // The factory is put in place by a model's prepare step and stays after that model is
        // gone, together with the image path and gate it captured. It is cleared here for tests
        // that never ran prepare as well, which does no harm.
        FATDeletedRecoveryEngine::setDeviceReaderFactory({});
        platform::FileViewer::setRevealerForTesting({});
        ModelTest::TearDown();
    }

    // A model whose raw reader reads `image` for every device, or the device
    // node itself when no image is given.
    std::unique_ptr<AppModel> recoveryModel(const QString& image = {}, std::shared_ptr<ReadGate> gate = {},
                                            std::function<void()> beforePrepare = {})
    {
        auto model = std::make_unique<AppModel>();
        AppModelServices services;
        services.terminateApplication = [this] { ++terminations; };
        // The factory is installed inside prepare, so it takes effect when a deleted-file scan
        // gets the reader ready and not when the model is built. beforePrepare runs ahead of that
        // and may block, which lets a test act while the scan is still preparing. The captures are
        // copies, since the lambda outlives this call.
        services.recoveryReader.prepare = [image, gate, beforePrepare] {
            if (beforePrepare)
                beforePrepare();
            FATDeletedRecoveryEngine::setDeviceReaderFactory([image, gate](const QString& device) {
                // With an image, the device name is ignored and the raw bytes come from the image
                // file, whatever device the card claims. Without one, a name such as loop41
                // becomes /dev/loop41.
                return std::make_unique<GatedImageReader>(image.isEmpty() ? QStringLiteral("/dev/") + device : image, gate);
            });
        };
        model->setServices(services);
        return model;
    }

    // A FAT32 image holding one live photo and `deleted` deleted ones.
    QString fat32Image(int deleted, QMap<QString, QByteArray>* deletedBytes = nullptr, QByteArray* keptBytes = nullptr)
    {
        // An empty path tells the caller that no image could be made, and the tests turn that into
        // a skip.
        if (!FATImageTools::available())
            return {};
        const QString image = env().tempDir() + QStringLiteral("/card.img");
        const QString scratch = env().makeDir(QStringLiteral("scratch"));
        // create() answers with an error text, so an empty result means the image was made.
        if (!FATImageTools::create(image, 40000).isEmpty())
            return {};
        FATImageTools::makeDirectory(image, QStringLiteral("::/DCIM"));
        const QByteArray kept = FATImageTools::jpeg(32, 99);
        FATImageTools::put(image, QStringLiteral("::/DCIM/KEEP.JPG"), kept, scratch);
        if (keptBytes)
            *keptBytes = kept;
        // The pictures are all written before the first one is removed. Writing and removing in
        // turn would let a later picture take over the directory entry or clusters that an earlier
        // one had just freed, and there would be fewer left to recover.
        for (int i = 0; i < deleted; ++i) {
            const QString name = QStringLiteral("PHOTO%1.JPG").arg(i, 2, 10, QLatin1Char('0'));
            // Both arguments depend on i, so the pictures differ and a mix-up between two
            // recovered files is caught by comparing bytes.
            const QByteArray bytes = FATImageTools::jpeg(24 + i % 8, i);
            FATImageTools::put(image, QStringLiteral("::/DCIM/") + name, bytes, scratch);
            // Keys the bytes by the name the file is recovered under. FAT marks a deleted entry by
            // overwriting the first character of its name, so that letter is lost. For PHOTO00.JPG
            // the dot is at index 7, mid(1, 6) gives HOTO00, and the key is _HOTO00.jpg.
            if (deletedBytes)
                deletedBytes->insert(QStringLiteral("_") + name.mid(1, name.indexOf(QLatin1Char('.')) - 1) +
                                         QStringLiteral(".jpg"),
                                     bytes);
        }
        for (int i = 0; i < deleted; ++i)
            FATImageTools::remove(image, QStringLiteral("::/DCIM/PHOTO%1.JPG").arg(i, 2, 10, QLatin1Char('0')));
        return image;
    }

    // The files hold text such as "jpeg-0" under a .jpg name. That is enough for the readable
    // lane, whose tests expect one candidate per file; the deleted lane needs real JPEG data and
    // uses the images instead.
    QString folderWithPhotos(const QString& name, int count)
    {
        const QString folder = env().makeDir(name);
        for (int i = 0; i < count; ++i)
            env().writeFile(folder + QStringLiteral("/photo-%1.jpg").arg(i), QByteArray("jpeg-") + QByteArray::number(i));
        return folder;
    }

    // Stays empty after a refused, failed or cancelled export, and gains one path when an export
    // succeeds.
    QStringList revealed;
};

// The percentage is cut and not rounded, so 0.999 reads 99% and 100% is kept for a step that is
// done. Values outside 0 to 1 are held at the ends: -0.2 gives 0% and 7.5 gives 100%. NaN compares
// false with everything, so an ordinary range check would miss it; the expected result is 0%.
TEST_F(RecoveryLanesTest, ProgressLinesTruncateAndHoldTheFractionInRange)
{
    const struct {
        double fraction;
        const char* expected;
    } cases[] = {
        {0.0, "0% · step"}, {0.5, "50% · step"}, {0.999, "99% · step"}, {1.0, "100% · step"},
        {-0.2, "0% · step"}, {7.5, "100% · step"}, {std::numeric_limits<double>::quiet_NaN(), "0% · step"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RecoveryLaneSupport::progressLine(c.fraction, QStringLiteral("step")), QString::fromUtf8(c.expected))
            << c.fraction;
}

// Building a model looks for no sources; the list fills at the first refresh or choice. Status
// text and report are expected to be absent, which is a different state from an empty text or a
// report with nothing found.
TEST_F(RecoveryLanesTest, NewModelHasNoSourceAndIdleEmptyLanes)
{
    auto model = recoveryModel();
    EXPECT_TRUE(model->recoveryVolumes().isEmpty());
    EXPECT_FALSE(model->selectedRecoveryVolume());
    EXPECT_EQ(model->recoveryScanState(), RecoveryScanState::idle());
    EXPECT_EQ(model->deletedRecoveryScanState(), RecoveryScanState::idle());
    EXPECT_FALSE(model->recoveryStatusText());
    EXPECT_FALSE(model->deletedRecoveryReport());
    EXPECT_TRUE(model->selectedRecoveryCandidates().isEmpty());
    EXPECT_TRUE(model->selectedDeletedRecoveryCandidates().isEmpty());
}

// One long sequence on a single model, where each step starts from the list and selection left by
// the one before. The counts follow that: two cards, three entries with a folder chosen by hand,
// two again once that folder leaves, and none after both cards are ejected.
TEST_F(RecoveryLanesTest, RefreshSelectAndChooseKeepOrResetTheLanes)
{
    SimulatedCards cards;
    const QString alpha = folderWithPhotos(QStringLiteral("media/ALPHA"), 3);
    const QString beta = folderWithPhotos(QStringLiteral("media/BETA"), 2);
    cards.insert({alpha, QStringLiteral("loop41"), QStringLiteral("vfat"), QStringLiteral("ALPHA")});
    cards.insert({beta, QStringLiteral("loop42"), QStringLiteral("vfat"), QStringLiteral("BETA")});
    auto model = recoveryModel();

    model->refreshRecoveryVolumes();
    ASSERT_EQ(model->recoveryVolumes().size(), 2);
    // The refresh selects the first listed source by itself; no selection call has been made yet.
    ASSERT_TRUE(model->selectedRecoveryVolume());
    EXPECT_EQ(model->selectedRecoveryVolume()->name, QStringLiteral("ALPHA"));

    // Fills the lane first, so that the refresh and the repeated selection below have results they
    // could lose.
    ASSERT_TRUE(await(model->scanSelectedRecoveryVolume()));
    EXPECT_EQ(model->recoveryCandidates().size(), 3);

    // Refreshing with the same source selected keeps the lanes; so does
    // selecting the identifier already selected.
    model->refreshRecoveryVolumes();
    model->selectRecoveryVolume(model->selectedRecoveryVolumeID());
    EXPECT_EQ(model->recoveryCandidates().size(), 3);

    // Another source empties both lanes.
    const QString betaID = model->recoveryVolumes().at(1).id;
    // The identifier is kept in a variable because it is used again much later, after the list has
    // changed its length and order and index 1 might mean another source.
    model->selectRecoveryVolume(betaID);
    EXPECT_EQ(model->selectedRecoveryVolume()->name, QStringLiteral("BETA"));
    EXPECT_TRUE(model->recoveryCandidates().isEmpty());
    EXPECT_FALSE(model->recoveryReport());
    EXPECT_EQ(model->recoveryScanState(), RecoveryScanState::idle());

    // A folder chosen by hand goes to the front and is selected; a cancelled
    // panel changes nothing.
    const QString chosen = folderWithPhotos(QStringLiteral("elsewhere/pictures"), 1);
    {
        // The override holds for the enclosing braces. An empty answer is how the chooser reports
        // a dismissed panel.
        FolderChooser::ScopedOverride panel([](const FolderChooser::Request&) { return std::nullopt; });
        model->chooseRecoverySource();
        EXPECT_EQ(model->recoveryVolumes().size(), 2);
    }
    {
        FolderChooser::Request asked;
        FolderChooser::ScopedOverride panel([&](const FolderChooser::Request& request) {
            asked = request;
            return std::optional<QString>(chosen);
        });
        model->chooseRecoverySource();
        EXPECT_EQ(asked.title, QStringLiteral("Choose a mounted recovery source"));
    }
    // Two cards plus the chosen folder. The folder stands first, which shifts the cards by one.
    ASSERT_EQ(model->recoveryVolumes().size(), 3);
    EXPECT_TRUE(model->recoveryVolumes().first().isManuallySelected);
    EXPECT_EQ(model->selectedRecoveryVolume()->mountURL, chosen);

    // A file is refused with the engine's text, and nothing changes.
    const QString file = env().writeFile(env().root() + QStringLiteral("/note.txt"), "x");
    {
        FolderChooser::ScopedOverride panel([&](const FolderChooser::Request&) { return std::optional<QString>(file); });
        model->chooseRecoverySource();
    }
    // The refusal is a failure with a message, and the count below stays at 3, so neither the list
    // nor the folder chosen before was replaced by the file.
    EXPECT_EQ(model->actionResultKind(), ActionResultKind::failure);
    EXPECT_EQ(model->actionMessage(), QStringLiteral("Choose a mounted folder or drive, not a file."));
    EXPECT_EQ(model->recoveryVolumes().size(), 3);

    // The folder chosen by hand stays through refreshes, with its results, for
    // as long as it is there; removed, it leaves and its lanes are reset.
    ASSERT_TRUE(await(model->scanSelectedRecoveryVolume()));
    // One photo, one candidate: a result that the refreshes below must carry over.
    ASSERT_EQ(model->recoveryCandidates().size(), 1);
    model->refreshRecoveryVolumes();
    // The second refresh starts from a list that already carries the hand-chosen folder over from
    // the first. A folder that survived one refresh and was dropped by the next would show here.
    model->refreshRecoveryVolumes();
    ASSERT_EQ(model->recoveryVolumes().size(), 3);
    EXPECT_EQ(model->selectedRecoveryVolume()->mountURL, chosen);
    EXPECT_EQ(model->recoveryCandidates().size(), 1);
    EXPECT_EQ(model->recoveryScanState(), RecoveryScanState::completed());
    ASSERT_TRUE(QDir(chosen).removeRecursively());
    model->refreshRecoveryVolumes();
    EXPECT_EQ(model->recoveryVolumes().size(), 2);
    // With the selected folder gone the selection moves to one of the cards, and the lanes are
    // emptied so that the old candidates are not shown under the new source.
    EXPECT_NE(model->selectedRecoveryVolume()->mountURL, chosen);
    EXPECT_TRUE(model->recoveryCandidates().isEmpty());
    EXPECT_EQ(model->recoveryScanState(), RecoveryScanState::idle());

    // Another source chosen, the folder leaves at the next refresh.
    const QString other = folderWithPhotos(QStringLiteral("elsewhere/other"), 1);
    {
        FolderChooser::ScopedOverride panel([&](const FolderChooser::Request&) { return std::optional<QString>(other); });
        model->chooseRecoverySource();
    }
    ASSERT_EQ(model->recoveryVolumes().size(), 3);
    // Selecting BETA does not drop the hand-chosen folder by itself. It is the refresh after it
    // that takes the list from 3 to 2, since that folder is carried over only while it is the
    // selected source.
    model->selectRecoveryVolume(betaID);
    model->refreshRecoveryVolumes();
    EXPECT_EQ(model->recoveryVolumes().size(), 2);
    EXPECT_EQ(model->selectedRecoveryVolume()->name, QStringLiteral("BETA"));

    // With no card left the selection is gone.
    cards.eject(alpha);
    cards.eject(beta);
    model->refreshRecoveryVolumes();
    EXPECT_TRUE(model->recoveryVolumes().isEmpty());
    // The selection becomes absent and does not keep the identifier of an ejected card.
    EXPECT_FALSE(model->selectedRecoveryVolumeID());
}

// Uses 25 files against a preselection limit of 20, so that both the limit and the way past it can
// be seen. Toggling and selecting everything are not held to that limit.
TEST_F(RecoveryLanesTest, ReadableScanPreselectsTheFirstTwentyAndTogglesSelection)
{
    SimulatedCards cards;
    const QString folder = folderWithPhotos(QStringLiteral("media/CARD"), 25);
    cards.insert({folder, QStringLiteral("loop41")});
    auto model = recoveryModel();
    model->refreshRecoveryVolumes();

    ASSERT_TRUE(await(model->scanSelectedRecoveryVolume()));
    EXPECT_EQ(model->recoveryScanState(), RecoveryScanState::completed());
    EXPECT_EQ(model->recoveryCandidates().size(), 25);
    EXPECT_EQ(model->selectedRecoveryCandidateIDs().size(), 20);
    // Checks which twenty were taken: the first ones in the order of the candidate list, not just
    // the right number of them.
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(model->selectedRecoveryCandidateIDs().contains(model->recoveryCandidates()[i].id()));
    EXPECT_EQ(model->recoveryStatusText(), QStringLiteral("Scan complete · found 25 readable files"));
    ASSERT_TRUE(model->recoveryReport());
    EXPECT_EQ(model->recoveryReport()->candidatesFound, 25);

    // The 25th candidate lies outside the preselection, so the first toggle adds it and gives 21,
    // and the second takes it out again and gives 20.
    const RecoveryCandidate last = model->recoveryCandidates().last();
    model->toggleRecoveryCandidate(last);
    EXPECT_EQ(model->selectedRecoveryCandidates().size(), 21);
    model->toggleRecoveryCandidate(last);
    EXPECT_EQ(model->selectedRecoveryCandidates().size(), 20);
    model->selectAllRecoveryCandidates();
    EXPECT_EQ(model->selectedRecoveryCandidates().size(), 25);

    // An empty source completes with its own status.
    const QString empty = env().makeDir(QStringLiteral("media/EMPTY"));
    cards.insert({empty, QStringLiteral("loop43"), QStringLiteral("vfat"), QStringLiteral("EMPTY")});
    model->refreshRecoveryVolumes();
    // EMPTY is second in the list, after the card on loop41, and that card stays selected through
    // the refresh, so the new one has to be selected explicitly.
    model->selectRecoveryVolume(model->recoveryVolumes().at(1).id);
    ASSERT_EQ(model->selectedRecoveryVolume()->name, QStringLiteral("EMPTY"));
    ASSERT_TRUE(await(model->scanSelectedRecoveryVolume()));
    EXPECT_EQ(model->recoveryScanState(), RecoveryScanState::completed());
    // Finding nothing is a completed scan with its own wording and still a report, not a failure.
    EXPECT_EQ(model->recoveryStatusText(), QStringLiteral("Scan complete · no supported visible files found"));
    EXPECT_TRUE(model->recoveryReport());
}

// The folder holds 4000 files so that the first scan is still running when the second request
// arrives. With a handful, the scan could be over by then and the busy lane would not be
// exercised.
TEST_F(RecoveryLanesTest, ReadableScanRefusalsWhenTheSourceIsGoneOrTheLaneIsBusy)
{
    SimulatedCards cards;
    const QString folder = folderWithPhotos(QStringLiteral("media/CARD"), 4000);
    cards.insert({folder, QStringLiteral("loop41")});
    auto model = recoveryModel();
    model->refreshRecoveryVolumes();

    const QFuture<void> running = model->scanSelectedRecoveryVolume();
    // Read before the event loop runs again. The await below lets progress lines through, and they
    // would replace this first status.
    const std::optional<QString> runningStatus = model->recoveryStatusText();
    // A second request while scanning leaves the running scan alone.
    ASSERT_TRUE(await(model->scanSelectedRecoveryVolume()));
    // The second request's future finishes at once while the first scan goes on, so a finished
    // future does not mean that the lane is idle.
    EXPECT_EQ(model->recoveryScanState(), RecoveryScanState::scanning());
    EXPECT_FALSE(model->showActionAlert());
    ASSERT_TRUE(await(running));
    EXPECT_EQ(model->recoveryScanState(), RecoveryScanState::completed());
    EXPECT_EQ(runningStatus, QStringLiteral("Preparing a read-only scan of CARD"));

    // The card is pulled: the scan and the export only say so.
    QDir(folder).removeRecursively();
    // The press is turned down before a scan begins. That is why the state is still the completed
    // one from the earlier scan, and the message is information and not a failure.
    ASSERT_TRUE(await(model->scanSelectedRecoveryVolume()));
    EXPECT_EQ(model->actionMessage(), QStringLiteral("The selected source is no longer mounted. Reconnect it, choose it again, then scan."));
    EXPECT_EQ(model->actionResultKind(), ActionResultKind::info);
    EXPECT_EQ(model->recoveryScanState(), RecoveryScanState::completed());
    // The export checks the source in the same way but has a wording of its own, which ends in
    // exporting and not in scanning again.
    ASSERT_TRUE(await(model->exportSelectedRecoveryCandidates()));
    EXPECT_EQ(model->actionMessage(), QStringLiteral("The selected source is no longer mounted. Reconnect it before exporting recovered files."));
}

// The destination chosen for one export is where the chooser opens for the
// next, after a screen change too, for the rest of the session only.
TEST_F(RecoveryLanesTest, TheChosenDestinationIsOfferedAgainForTheSession)
{
    SimulatedCards cards;
    const QString folder = folderWithPhotos(QStringLiteral("media/CARD"), 2);
    cards.insert({folder, QStringLiteral("loop41")});
    // An export onto the source's own file system is refused, and the source lies in the test's
    // folder. /dev/shm is normally a tmpfs of its own, so it serves as the other file system;
    // without it the test is skipped.
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/sorvane-test-XXXXXX"));
    if (!elsewhere.isValid())
        GTEST_SKIP() << "no second file system (/dev/shm) to export to";
    QList<FolderChooser::Request> asked;
    // The chooser reads this by reference at each request. It holds a folder for the first export
    // and is reset afterwards, so the later requests are answered as dismissed while still being
    // recorded in `asked`.
    std::optional<QString> answer = elsewhere.path();
    FolderChooser::ScopedOverride panel([&](const FolderChooser::Request& request) {
        asked << request;
        return answer;
    });

    auto model = recoveryModel();
    model->refreshRecoveryVolumes();
    ASSERT_TRUE(await(model->scanSelectedRecoveryVolume()));
    ASSERT_TRUE(await(model->exportSelectedRecoveryCandidates()));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].directory, QString()) << "nothing chosen yet";

    // Leaves the recovery screen and comes back, to show that the remembered folder belongs to the
    // model and not to the screen.
    model->setSelectedSidebarItem(SidebarItem::overview);
    model->setSelectedSidebarItem(SidebarItem::recovery);
    answer.reset();
    ASSERT_TRUE(await(model->exportSelectedRecoveryCandidates()));
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[1].directory, elsewhere.path());
    EXPECT_EQ(asked[1].title, QStringLiteral("Choose a different destination"));

    // A dismissed chooser keeps the folder chosen before; a new run starts afresh.
    ASSERT_TRUE(await(model->exportSelectedRecoveryCandidates()));
    // value(2) yields a default request when the chooser was not asked a third time, so the check
    // fails in an ordinary way instead of reading past the end of the list.
    EXPECT_EQ(asked.value(2).directory, elsewhere.path());
    // The old model is destroyed before its successor is built. The new one is expected to open
    // the chooser with no folder, so the choice is not stored anywhere that outlives the model.
    model.reset();
    model = recoveryModel();
    model->refreshRecoveryVolumes();
    ASSERT_TRUE(await(model->scanSelectedRecoveryVolume()));
    ASSERT_TRUE(await(model->exportSelectedRecoveryCandidates()));
    // The answer is still a dismissal, so nothing is exported here; what counts is the folder the
    // request carried.
    EXPECT_EQ(asked.last().directory, QString());
}

TEST_F(RecoveryLanesTest, ReadableCancelMidScanEndsIdleWithNothingPublished)
{
    SimulatedCards cards;
    const QString folder = folderWithPhotos(QStringLiteral("media/CARD"), 4000);
    cards.insert({folder, QStringLiteral("loop41")});
    auto model = recoveryModel();
    model->refreshRecoveryVolumes();

    // The cancel follows on the same thread without the event loop running in between, so the
    // scan's end can't be handled before it. The 4000 files make it likely that the walk itself is
    // interrupted as well.
    const QFuture<void> scan = model->scanSelectedRecoveryVolume();
    model->cancelRecoveryScan();
    EXPECT_EQ(model->recoveryStatusText(), QStringLiteral("Cancelling safely"));
    // The future of a cancelled scan still finishes. Cancelling sets the status at once, but the
    // lane turns idle only when the scan has really ended.
    ASSERT_TRUE(await(scan));
    EXPECT_EQ(model->recoveryScanState(), RecoveryScanState::idle());
    EXPECT_EQ(model->recoveryStatusText(), QStringLiteral("Readable-file scan cancelled"));
    EXPECT_TRUE(model->recoveryCandidates().isEmpty());
    // Whatever the scan had found up to then is dropped, and no report is kept, so a partial list
    // can't be taken for a full one. A cancel the user asked for raises no alert either.
    EXPECT_FALSE(model->recoveryReport());
    EXPECT_FALSE(model->showActionAlert());

    // Late progress lines of the cancelled scan never replace the closing text.
    QCoreApplication::processEvents();
    EXPECT_EQ(model->recoveryStatusText(), QStringLiteral("Readable-file scan cancelled"));

    // Cancel with nothing running only sets the status.
    model->cancelRecoveryScan();
    EXPECT_EQ(model->recoveryStatusText(), QStringLiteral("Cancelling safely"));
    EXPECT_EQ(model->recoveryScanState(), RecoveryScanState::idle());
}

TEST_F(RecoveryLanesTest, ChoosingAnotherSourceMidScanCancelsItAndDropsItsResult)
{
    SimulatedCards cards;
    const QString alpha = folderWithPhotos(QStringLiteral("media/ALPHA"), 4000);
    const QString beta = folderWithPhotos(QStringLiteral("media/BETA"), 2);
    cards.insert({alpha, QStringLiteral("loop41"), QStringLiteral("vfat"), QStringLiteral("ALPHA")});
    cards.insert({beta, QStringLiteral("loop42"), QStringLiteral("vfat"), QStringLiteral("BETA")});
    auto model = recoveryModel();
    model->refreshRecoveryVolumes();

    const QFuture<void> scan = model->scanSelectedRecoveryVolume();
    // Selecting another source is what cancels here; cancelRecoveryScan is not called. The old
    // future is still awaited, so that its ending has the chance to disturb the new lane.
    model->selectRecoveryVolume(model->recoveryVolumes().at(1).id);
    ASSERT_TRUE(await(scan));
    // Delivers whatever the old scan had queued for this thread. Without it, a late progress line
    // could arrive after the checks and go unnoticed.
    QCoreApplication::processEvents();
    // The new source's lane is untouched by the old scan's end or its progress.
    EXPECT_EQ(model->recoveryScanState(), RecoveryScanState::idle());
    // The new source's lane has no status at all, not even the text of a cancelled scan, because
    // that scan belonged to the other source.
    EXPECT_FALSE(model->recoveryStatusText());
    EXPECT_TRUE(model->recoveryCandidates().isEmpty());

    // And a scan of the new source runs at once.
    ASSERT_TRUE(await(model->scanSelectedRecoveryVolume()));
    EXPECT_EQ(model->recoveryCandidates().size(), 2);
}

TEST_F(RecoveryLanesTest, DeletedLaneRefusesASourceWithoutRawDevice)
{
    const QString folder = folderWithPhotos(QStringLiteral("plain/folder"), 1);
    SimulatedCards cards;   // knows nothing about this folder
    auto model = recoveryModel();
    {
        FolderChooser::ScopedOverride panel([&](const FolderChooser::Request&) { return std::optional<QString>(folder); });
        model->chooseRecoverySource();
    }
    ASSERT_TRUE(model->selectedRecoveryVolume());
    ASSERT_TRUE(await(model->scanDeletedFiles()));
    // Three texts come from one refusal: the state holds the short reason, the status line says
    // that the scan could not start, and the message tells the user what to do. The message is
    // information although the state is a failure.
    EXPECT_EQ(model->deletedRecoveryScanState(), RecoveryScanState::failed(QStringLiteral("The selected raw device is unavailable.")));
    EXPECT_EQ(model->deletedRecoveryStatusText(), QStringLiteral("Scan could not start · the selected drive changed or disconnected"));
    EXPECT_EQ(model->actionMessage(), QStringLiteral("The selected drive changed or disconnected. Reconnect it, choose it again, then scan."));
    EXPECT_EQ(model->actionResultKind(), ActionResultKind::info);
    // The folder chosen by hand is still there, so it stays listed and selected.
    ASSERT_EQ(model->recoveryVolumes().size(), 1);
    EXPECT_EQ(model->selectedRecoveryVolume()->mountURL, folder);
}

TEST_F(RecoveryLanesTest, DeletedLaneNamesASourceMountedWithoutADrive)
{
    // The folder stands in for a mount of its own; the mount table says which.
    const QString folder = folderWithPhotos(QStringLiteral("mnt/CARD"), 1);
    // The device number of the real folder goes into the mount table line below, so that looking
    // the folder up by device as well as by path leads to that line.
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    SimulatedCards cards;   // no device behind the folder
    // The mount type decides the wording. fuse and fuseblk count as a user-space driver, nfs4 and
    // fuse.sshfs as a network share, although sshfs is itself served through FUSE. The window
    // language changes the message but not the status line, which is expected in English in all
    // four cases.
    const struct {
        const char* type;
        const char* source;
        const char* language;
        const char* message;
        const char* status;
    } cases[] = {
        {"fuse", "fusefat", "English",
         "Deleted-file scans need the drive itself; %1 is mounted through a user-space driver, which does not give "
         "Sorvane the drive behind it. Its readable files can still be scanned and exported.",
         "Scan could not start · the source is mounted through a user-space driver"},
        {"fuseblk", "/home/user/card.img", "简体中文",
         "扫描已删除文件需要直接读取驱动器本身；%1 是通过用户空间驱动挂载的，Sorvane 无法读取其背后的驱动器。仍可扫描并导出其中可读取的文件。",
         "Scan could not start · the source is mounted through a user-space driver"},
        {"nfs4", "server:/photos", "English",
         "Deleted-file scans need the drive itself; %1 is a network share, whose drive belongs to another computer. "
         "Its readable files can still be scanned and exported.",
         "Scan could not start · the source is a network share"},
        {"fuse.sshfs", "user@server:/photos", "简体中文",
         "扫描已删除文件需要直接读取驱动器本身；%1 是网络共享，其驱动器属于另一台计算机。仍可扫描并导出其中可读取的文件。",
         "Scan could not start · the source is a network share"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // Follows the layout of /proc/self/mountinfo: mount id, parent id, major:minor, root,
        // mount point, options, a lone dash, then type, source and super options. A device 8:1
        // would give "36 25 8:1 / <folder> rw,nosuid,nodev - fuse fusefat rw". The dash matters,
        // since the fields ahead of it may vary in number.
        const QByteArray line = QByteArray("36 25 ") + QByteArray::number(major(info.st_dev)) + ':' +
                                QByteArray::number(minor(info.st_dev)) + " / " + QFile::encodeName(folder) +
                                " rw,nosuid,nodev - " + c.type + ' ' + c.source + " rw\n";
        // Captures the line by value, so that the table doesn't depend on this iteration's local
        // variable.
        platform::MountTable::setMountInfoForTesting([line] { return line; });
        auto model = recoveryModel();
        model->setLanguage(QString::fromUtf8(c.language));
        {
            FolderChooser::ScopedOverride panel([&](const FolderChooser::Request&) { return std::optional<QString>(folder); });
            model->chooseRecoverySource();
        }
        ASSERT_TRUE(await(model->scanDeletedFiles()));
        // Taken out as soon as the scan has ended, so that the rest of this round and the next
        // model's start don't see this mount.
        platform::MountTable::setMountInfoForTesting(std::nullopt);
        EXPECT_EQ(model->actionMessage(), QString::fromUtf8(c.message).arg(model->selectedRecoveryVolume()->name));
        EXPECT_EQ(model->actionResultKind(), ActionResultKind::info);
        EXPECT_EQ(model->deletedRecoveryStatusText(), QString::fromUtf8(c.status));
        EXPECT_TRUE(model->deletedRecoveryScanState().isFailure());
        EXPECT_EQ(model->deletedRecoveryRemedy(), AppModel::RecoveryRemedy::none);
        EXPECT_EQ(model->selectedRecoveryVolume()->mountURL, folder);
    }
}

TEST_F(RecoveryLanesTest, DeletedScanOnAnImagePreselectsHighValidatedCandidates)
{
    const QString image = fat32Image(3);
    if (image.isEmpty())
        GTEST_SKIP() << "mkfs.fat and mtools are needed for FAT32 images";
    SimulatedCards cards;
    const QString folder = env().makeDir(QStringLiteral("media/CARD"));
    // The folder is empty and only plays the mount point. What the scan finds comes from the image
    // that recoveryModel put behind the device name.
    cards.insert({folder, QStringLiteral("loop41")});
    auto model = recoveryModel(image);
    model->refreshRecoveryVolumes();

    const QFuture<void> scan = model->scanDeletedFiles();
    // State and status change within the call itself, before the event loop has run, so the window
    // shows the press at once. The first status is about the reader's permission, because the
    // reader is made ready before the drive is read.
    EXPECT_EQ(model->deletedRecoveryScanState(), RecoveryScanState::scanning());
    EXPECT_EQ(model->deletedRecoveryStatusText(), QStringLiteral("Checking Recovery Reader permission for CARD"));
    ASSERT_TRUE(await(scan));
    ASSERT_EQ(model->deletedRecoveryScanState(), RecoveryScanState::completed()) << model->actionMessage()->toStdString();
    // The image also holds the live KEEP.JPG. Three candidates and not four means that files still
    // present are left to the readable lane.
    ASSERT_EQ(model->deletedRecoveryCandidates().size(), 3);
    EXPECT_EQ(model->deletedRecoveryStatusText(), QStringLiteral("Scan complete · found 3 deleted-file candidates"));
    for (const Candidate& candidate : model->deletedRecoveryCandidates()) {
        EXPECT_EQ(candidate.confidence, FATDeletedRecoveryEngine::Confidence::high) << candidate.name.toStdString();
        EXPECT_TRUE(model->selectedDeletedRecoveryCandidateIDs().contains(candidate.id));
    }

    // Toggling by hand; select-ready takes only contiguous, free, validated ones.
    const Candidate first = model->deletedRecoveryCandidates().first();
    // A candidate of high confidence is preselected, so the first toggle takes it out: 3 becomes
    // 2. Selecting the ready ones then brings it back to 3.
    model->toggleDeletedRecoveryCandidate(first);
    EXPECT_EQ(model->selectedDeletedRecoveryCandidates().size(), 2);
    model->selectAllDeletedRecoveryCandidates();
    EXPECT_EQ(model->selectedDeletedRecoveryCandidates().size(), 3);
}

TEST_F(RecoveryLanesTest, DeletedScanPicksTheEngineByFileSystem)
{
    // An exFAT image read through a card that says "ExFAT" goes to the exFAT
    // engine; the same card claiming another format goes to the FAT32 engine,
    // which refuses it.
    ExFATImageBuilder builder;
    // The entry is written already marked as deleted, so neither a mount nor a tool to remove it
    // is needed.
    builder.addFile(QStringLiteral("gone.jpg"), FATImageTools::jpeg(24, 3), builder.rootCluster(),
                    ExFATImageBuilder::FileOptions {.deleted = true});
    const QString image = env().tempDir() + QStringLiteral("/card.exfat");
    ASSERT_TRUE(builder.writeTo(image));
    SimulatedCards cards;
    const QString folder = env().makeDir(QStringLiteral("media/CARD"));
    // The spelling differs in case from the usual "exfat", so this also covers that the format
    // name is matched without regard to case.
    cards.insert({folder, QStringLiteral("loop41"), QStringLiteral("ExFAT")});
    auto model = recoveryModel(image);
    model->refreshRecoveryVolumes();
    ASSERT_TRUE(await(model->scanDeletedFiles()));
    ASSERT_EQ(model->deletedRecoveryScanState(), RecoveryScanState::completed());
    ASSERT_EQ(model->deletedRecoveryCandidates().size(), 1);
    EXPECT_EQ(model->deletedRecoveryCandidates().first().sourceFormat, QStringLiteral("exFAT"));

    // Changes the card in place while the image behind it stays exFAT, so the name given by the
    // system decides here. The refresh is needed because the model works on the volume it read at
    // the last one.
    cards.card(folder)->fileSystem = QStringLiteral("apfs");
    model->refreshRecoveryVolumes();
    ASSERT_TRUE(await(model->scanDeletedFiles()));
    EXPECT_TRUE(model->deletedRecoveryScanState().isFailure());
    EXPECT_TRUE(model->actionMessage()->startsWith(QStringLiteral("Could not inspect deleted files: ")));
    EXPECT_TRUE(model->deletedRecoveryStatusText()->startsWith(QStringLiteral("Scan could not start · ")));
}

// A scan that found nothing because its entry limit left a folder unread says
// so, and how many folders, rather than speaking of overwritten files.
TEST_F(RecoveryLanesTest, AnEmptyScanThatALimitEndedSaysSoInsteadOfOverwrittenFiles)
{
    const QString image = env().tempDir() + QStringLiteral("/full.exfat");
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    ASSERT_EQ((CameraCard {179'996, CameraCard::shortName, 6, true}.writeTo(image).size()), 6);
    SimulatedCards cards;
    const QString folder = env().makeDir(QStringLiteral("media/CARD"));
    cards.insert({folder, QStringLiteral("loop41"), QStringLiteral("exfat")});
    auto model = recoveryModel(image);
    model->refreshRecoveryVolumes();
    ASSERT_TRUE(await(model->scanDeletedFiles()));
    // Reaching the limit still ends as completed with an empty list. The message is what tells the
    // user that the result is partial, so an empty list alone must not be read as a card with
    // nothing on it.
    ASSERT_EQ(model->deletedRecoveryScanState(), RecoveryScanState::completed());
    EXPECT_TRUE(model->deletedRecoveryCandidates().isEmpty());
    EXPECT_EQ(model->actionMessage(), QStringLiteral("The scan stopped at the read limit for this drive before it read every "
                                                     "folder: 1 folder not fully read. Deleted files in those folders are not listed."));
}

TEST_F(RecoveryLanesTest, DeletedScanOfAnUnnamedFormatReadsTheBootSectorOnceTheReaderIsReady)
{
    // The system named no file system for the card (a FUSE mount without a
    // udev database): the scan reads it from the drive, through the reader.
    const QString fat = fat32Image(2);
    if (fat.isEmpty())
        GTEST_SKIP() << "mkfs.fat and mtools are needed for FAT32 images";
    ExFATImageBuilder builder;
    builder.addFile(QStringLiteral("gone.jpg"), FATImageTools::jpeg(24, 3), builder.rootCluster(),
                    ExFATImageBuilder::FileOptions {.deleted = true});
    const QString exfat = env().tempDir() + QStringLiteral("/card.exfat");
    ASSERT_TRUE(builder.writeTo(exfat));
    // One MiB of zero bytes: there is a drive to read, but its first sector describes no file
    // system.
    const QString blank = env().writeFile(env().tempDir() + QStringLiteral("/blank.img"), QByteArray(1 << 20, '\0'));
    const struct {
        const char* what;
        QString image;
        // A count of 0 marks the case that must fail, which the loop below treats separately.
        qsizetype found;
        QString format;
    } cases[] = {
        {"FAT32", fat, 2, QStringLiteral("FAT32")},
        {"exFAT", exfat, 1, QStringLiteral("exFAT")},
        {"neither", blank, 0, QString()},
    };
    SimulatedCards cards;
    const QString folder = env().makeDir(QStringLiteral("media/CARD"));
    cards.insert({folder, QStringLiteral("loop41"), QString()});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new model for each image, because the image path is fixed in the model's services when
        // it is built.
        auto model = recoveryModel(c.image);
        model->refreshRecoveryVolumes();
        // Shows the starting point of the test: the volume carries this general text in place of a
        // format name, so the engine can't be picked from it.
        ASSERT_EQ(model->selectedRecoveryVolume()->fileSystem, QStringLiteral("Mounted volume"));
        ASSERT_TRUE(await(model->scanDeletedFiles()));
        // A drive with neither format is a failure with a message naming the source, not a
        // completed scan with no results. There is no candidate to look at, so the loop goes on
        // before the checks on the first one.
        if (c.found == 0) {
            EXPECT_TRUE(model->deletedRecoveryScanState().isFailure());
            EXPECT_EQ(model->actionMessage(),
                      QStringLiteral("Could not inspect deleted files: CARD holds no FAT32 or exFAT file system that Sorvane "
                                     "can read. Deleted-file recovery is available for FAT32 and exFAT USB and SD media."));
            EXPECT_EQ(model->deletedRecoveryRemedy(), AppModel::RecoveryRemedy::none);
            continue;
        }
        ASSERT_EQ(model->deletedRecoveryScanState(), RecoveryScanState::completed()) << model->actionMessage()->toStdString();
        ASSERT_EQ(model->deletedRecoveryCandidates().size(), c.found);
        EXPECT_EQ(model->deletedRecoveryCandidates().first().sourceFormat, c.format);
    }
}

TEST_F(RecoveryLanesTest, DeletedScanWhileThePreparationWaits)
{
    const QString image = fat32Image(1);
    if (image.isEmpty())
        GTEST_SKIP() << "mkfs.fat and mtools are needed for FAT32 images";
    SimulatedCards cards;
    const QString alpha = env().makeDir(QStringLiteral("media/ALPHA"));
    const QString beta = env().makeDir(QStringLiteral("media/BETA"));
    cards.insert({alpha, QStringLiteral("loop41"), QStringLiteral("vfat"), QStringLiteral("ALPHA")});
    cards.insert({beta, QStringLiteral("loop42"), QStringLiteral("vfat"), QStringLiteral("BETA")});

    struct Case {
        const char* name;
        // Runs on the test's thread while prepare is held up, so it acts on a scan that has
        // started but not yet read anything.
        std::function<void(AppModel&)> whilePreparing;
        RecoveryScanState state;
        std::optional<QString> status;
        bool message;
    };
    // None of the three actions may raise an alert. The cancel leaves its closing status, the
    // change of source leaves no status on the new lane, and the second press lets the first scan
    // run on to its one candidate.
    const Case cases[] = {
        {"cancel", [](AppModel& model) { model.cancelDeletedRecoveryScan(); }, RecoveryScanState::idle(),
         QStringLiteral("Deleted-file scan cancelled"), false},
        // Another source: the old scan is cancelled and leaves the new lane alone.
        {"another source", [](AppModel& model) { model.selectRecoveryVolume(model.recoveryVolumes().at(1).id); },
         RecoveryScanState::idle(), std::nullopt, false},
        // A second press while busy changes nothing.
        {"second press", [](AppModel& model) { static_cast<void>(model.scanDeletedFiles()); },
         RecoveryScanState::completed(), QStringLiteral("Scan complete · found 1 deleted-file candidate"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // `entered` tells the test that prepare has been reached, `release` lets it go on. Both
        // are declared ahead of the model, so they are destroyed after it and outlive the lambda
        // that refers to them.
        QSemaphore entered;
        QSemaphore release;
        auto model = recoveryModel(image, {}, [&] {
            entered.release();
            release.acquire();
        });
        model->refreshRecoveryVolumes();
        const QFuture<void> scan = model->scanDeletedFiles();
        // Waits up to 10 seconds without running the event loop. That works because prepare runs
        // on another thread; on this one it would block in the call above.
        ASSERT_TRUE(entered.tryAcquire(1, 10000));
        c.whilePreparing(*model);
        // Compared as std::string, since comparing two char pointers would compare addresses. The
        // interim text belongs to the cancel case and has to be checked before prepare is
        // released, as the closing text replaces it.
        if (std::string(c.name) == "cancel")
            EXPECT_EQ(model->deletedRecoveryStatusText(), QStringLiteral("Cancelling safely"));
        release.release();
        ASSERT_TRUE(await(scan));
        // Lets late notifications of the scan arrive before the final state and status are
        // checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(model->deletedRecoveryScanState(), c.state);
        EXPECT_EQ(model->deletedRecoveryStatusText(), c.status);
        EXPECT_EQ(model->showActionAlert(), c.message);
    }
}

TEST_F(RecoveryLanesTest, DeletedScanRefusesAnotherFormatBeforePreparingTheHelper)
{
    SimulatedCards cards;
    const QString folder = env().makeDir(QStringLiteral("home/pictures"));
    cards.insert({folder, QStringLiteral("sda2"), QStringLiteral("ext4"), QStringLiteral("pictures")});
    // Builds its own services because this test counts how often the reader is prepared. The
    // prepare step installs no factory, which is fine as long as the scan never gets that far.
    auto model = std::make_unique<AppModel>();
    AppModelServices services;
    int prepared = 0;
    services.recoveryReader.prepare = [&prepared] { ++prepared; };
    model->setServices(services);
    model->refreshRecoveryVolumes();
    ASSERT_TRUE(model->selectedRecoveryVolume());
    ASSERT_TRUE(await(model->scanDeletedFiles()));
    // The format is known from the mount, so the refusal comes first and the user is not asked for
    // permission to read a drive that could not be scanned anyway.
    EXPECT_EQ(prepared, 0);
    const QString refusal = QStringLiteral("Deleted-file recovery is available for FAT32 and exFAT USB and SD media. pictures uses ext4.");
    // The state holds the bare refusal, while the message puts the lane's usual prefix in front of
    // it.
    EXPECT_EQ(model->deletedRecoveryScanState(), RecoveryScanState::failed(refusal));
    EXPECT_EQ(model->actionMessage(), QStringLiteral("Could not inspect deleted files: ") + refusal);
    EXPECT_EQ(model->deletedRecoveryRemedy(), AppModel::RecoveryRemedy::none);
}

TEST_F(RecoveryLanesTest, DeletedScanReportsTheReadersRefusal)
{
    SimulatedCards cards;
    const QString folder = env().makeDir(QStringLiteral("media/CARD"));
    cards.insert({folder, QStringLiteral("loop41")});
    auto model = std::make_unique<AppModel>();
    AppModelServices services;
    // An exception thrown while the reader is prepared must end the scan as a failure. Its text is
    // then expected in three places: bare in the state, and with a prefix of their own in the
    // status and in the message.
    services.recoveryReader.prepare = [] {
        throw FATDeletedRecoveryEngine::RecoveryError::administratorAuthorizationFailed(
            QStringLiteral("Allow the Recovery Reader, then scan again."));
    };
    services.recoveryReader.needsApproval = [] { return true; };
    model->setServices(services);
    model->refreshRecoveryVolumes();
    ASSERT_TRUE(await(model->scanDeletedFiles()));
    EXPECT_EQ(model->deletedRecoveryScanState(),
              RecoveryScanState::failed(QStringLiteral("Allow the Recovery Reader, then scan again.")));
    EXPECT_EQ(model->deletedRecoveryStatusText(),
              QStringLiteral("Scan could not start · Allow the Recovery Reader, then scan again."));
    EXPECT_EQ(model->actionMessage(),
              QStringLiteral("Could not inspect deleted files: Allow the Recovery Reader, then scan again."));
    EXPECT_EQ(model->actionResultKind(), ActionResultKind::failure);
    // Passes on what the services' needsApproval answers; the bare model further down, which has
    // no services, answers false.
    EXPECT_TRUE(model->recoveryHelperNeedsApproval());

    // A Reader that does not serve this user, or this program, or cannot ask
    // polkit: the approval it wants, the installed Sorvane and where this copy
    // runs from, or polkit to check, named in the window's language; never a
    // service to restart.
    const QString copy = QStringLiteral("/home/someone/sorvane/build/Sorvane.app");
    const struct {
        const char* name;
        FATDeletedRecoveryEngine::RecoveryError error;
        const char* key;
    } refusals[] = {
        {"person", FATDeletedRecoveryEngine::RecoveryError::readerRefused(), "recoveryReaderRefused"},
        {"program", FATDeletedRecoveryEngine::RecoveryError::readerRefusedProgram(copy), "recoveryReaderRefusedProgram"},
        {"polkit", FATDeletedRecoveryEngine::RecoveryError::polkitUnavailable(), "recoveryReaderPolkitUnavailable"},
    };
    // Three refusals in two languages make six texts, and a set keeps equal ones once. A missing
    // translation that fell back to English, or two refusals sharing a text, would leave fewer
    // than the six expected below.
    QSet<QString> told;
    for (const auto& refusal : refusals) {
        for (const char* language : {"English", "简体中文"}) {
            SCOPED_TRACE(std::string(refusal.name) + " " + language);
            auto refused = std::make_unique<AppModel>();
            AppModelServices refusing;
            // The error is copied into the lambda, which throws its own copy when the scan
            // prepares the reader.
            refusing.recoveryReader.prepare = [error = refusal.error] { throw error; };
            refused->setServices(refusing);
            refused->setLanguage(QString::fromUtf8(language));
            refused->refreshRecoveryVolumes();
            ASSERT_TRUE(await(refused->scanDeletedFiles()));
            QString text = I18n::t(QString::fromUtf8(refusal.key), QString::fromUtf8(language));
            // Only a text with a place for the path is given one, as QString::arg warns when there
            // is no marker to fill.
            if (text.contains(QLatin1String("%1")))
                text = text.arg(copy);
            EXPECT_EQ(refused->actionMessage(), QStringLiteral("Could not inspect deleted files: ") + text);
            EXPECT_EQ(refused->deletedRecoveryRemedy(), AppModel::RecoveryRemedy::none);
            EXPECT_FALSE(text.contains(QLatin1String("restart"))) << text.toStdString();
            told.insert(text);
        }
    }
    EXPECT_EQ(told.size(), 6);
    const QString program = I18n::t(QStringLiteral("recoveryReaderRefusedProgram"), QStringLiteral("English")).arg(copy);
    // Checks the English wording for the parts a user needs: why the program was refused, where
    // this copy runs from, and the two ways to install it.
    for (const char* said : {"serves only the installed Sorvane", "it runs from /home/someone/sorvane/build/Sorvane.app.",
                             "sudo apt-get install", "sudo cmake --install"})
        EXPECT_TRUE(program.contains(QLatin1String(said))) << said;
    const QString programChinese = I18n::t(QStringLiteral("recoveryReaderRefusedProgram"), QStringLiteral("简体中文")).arg(copy);
    EXPECT_TRUE(programChinese.contains(copy));
    EXPECT_TRUE(programChinese.contains(QStringLiteral("已安装的 Sorvane")));

    // Without any reader the lane says so instead of pretending to scan.
    auto bare = std::make_unique<AppModel>();
    bare->refreshRecoveryVolumes();
    ASSERT_TRUE(await(bare->scanDeletedFiles()));
    EXPECT_TRUE(bare->deletedRecoveryScanState().isFailure());
    EXPECT_FALSE(bare->recoveryHelperNeedsApproval());
}

// Two cards can be mounted at the same path, above all unnamed ones, so the path does not prove
// that it is still the same medium. The candidates point at positions on the card that was
// scanned; reading those from another card would yield unrelated data.
TEST_F(RecoveryLanesTest, AnotherMediumAtTheSamePlaceResetsTheLanesBeforeExport)
{
    const QString image = fat32Image(2);
    if (image.isEmpty())
        GTEST_SKIP() << "mkfs.fat and mtools are needed for FAT32 images";
    SimulatedCards cards;
    const QString folder = env().makeDir(QStringLiteral("media/NO NAME"));
    cards.insert({folder, QStringLiteral("loop41"), QStringLiteral("vfat"), QStringLiteral("NO NAME")});
    auto model = recoveryModel(image);
    model->refreshRecoveryVolumes();
    ASSERT_TRUE(await(model->scanDeletedFiles()));
    ASSERT_EQ(model->deletedRecoveryCandidates().size(), 2);

    // The card is swapped for one of another size in the same slot.
    cards.card(folder)->label = QStringLiteral("OTHER");
    bool panelShown = false;
    // Records whether the chooser was opened at all. The change is noticed first, so the user
    // isn't asked for a destination for an export that can't take place.
    FolderChooser::ScopedOverride panel([&](const FolderChooser::Request&) {
        panelShown = true;
        return std::optional<QString>(env().makeDir(QStringLiteral("out")));
    });
    ASSERT_TRUE(await(model->exportSelectedDeletedRecoveryCandidates()));
    EXPECT_FALSE(panelShown);
    EXPECT_EQ(model->actionResultKind(), ActionResultKind::info);
    EXPECT_TRUE(model->actionMessage()->startsWith(QStringLiteral("A different drive is now mounted")));
    // The lane is emptied, since its candidates describe the medium that is gone. The user has to
    // scan again before exporting.
    EXPECT_TRUE(model->deletedRecoveryCandidates().isEmpty());
    EXPECT_EQ(model->deletedRecoveryScanState(), RecoveryScanState::idle());
}

// An exFAT card holding `count` deleted pictures in one folder.
QString exFATCardWithDeletedPictures(const QString& image, int count)
{
    // This argument and the folder's below grow with the count: 2000 pictures give 4096 + 2000 =
    // 6096 here and 2000 / 40 + 2 = 52 for the folder.
    ExFATImageBuilder builder(4096 + quint32(count));
    const quint32 folder = builder.addDirectory(QStringLiteral("DCIM"), builder.rootCluster(), quint32(count / 40 + 2)).firstCluster;
    ExFATImageBuilder::FileOptions deleted;
    deleted.deleted = true;
    for (int i = 0; i < count; ++i)
        builder.addFile(QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0')), FATImageTools::jpeg(16, i), folder, deleted);
    // An empty path reports that the image could not be written; the caller asserts on it.
    return builder.writeTo(image) ? image : QString();
}

TEST_F(RecoveryLanesTest, RunningExportOutlivesRefreshesAndEndsWithItsMessageWhenTheSourceGoes)
{
    const QString image = exFATCardWithDeletedPictures(env().tempDir() + QStringLiteral("/card.exfat"), 2000);
    ASSERT_FALSE(image.isEmpty());
    // The card is mounted through FUSE and chosen by hand, so a refresh does not
    // list it, and the recovered files go to another device, as they must.
    auto mount = std::make_unique<FuseImageMount>(image, env().root() + QStringLiteral("/mnt/CARD"));
    if (!mount->skipReason().isEmpty())
        GTEST_SKIP() << mount->skipReason().toStdString();
    ASSERT_TRUE(mount->isMounted()) << mount->failure().toStdString();
    auto gate = std::make_shared<ReadGate>();
    // The raw reads go to the image file and not through the mount. They would go on working after
    // the card is unmounted, so the second part shows that the model itself stops the export and
    // doesn't wait for a read error.
    auto model = recoveryModel(image, gate);
    const auto chooseCard = [&] {
        FolderChooser::ScopedOverride panel([&](const FolderChooser::Request&) { return std::optional<QString>(mount->mountPoint()); });
        model->chooseRecoverySource();
    };
    chooseCard();
    ASSERT_TRUE(model->selectedRecoveryVolume());
    // Taken now, because the message after the card is pulled names it and the selection can't be
    // asked by then.
    const QString name = model->selectedRecoveryVolume()->name;
    const QString destination = env().makeDir(QStringLiteral("recovered"));
    // Answers the export's request for a destination. chooseCard puts its own answer in front of
    // this one for the length of its call, and the second export relies on this one being in force
    // again.
    FolderChooser::ScopedOverride panel([&](const FolderChooser::Request&) { return std::optional<QString>(destination); });

    // Run twice, once for each export, as the card is chosen anew in between. It ends with all
    // 2000 candidates selected, the number that both export messages refer to.
    const auto scanAll = [&] {
        ASSERT_TRUE(await(model->scanDeletedFiles()));
        ASSERT_EQ(model->deletedRecoveryCandidates().size(), 2000) << model->actionMessage().value_or(QString()).toStdString();
        model->selectAllDeletedRecoveryCandidates();
        ASSERT_EQ(model->selectedDeletedRecoveryCandidates().size(), 2000);
    };
    scanAll();

    // A refresh, the screen shown again (another refresh), another source picked
    // and another folder chosen, all while the export waits in its reads: the
    // card stays listed and selected, and the export completes.
    gate->closed = true;
    QFuture<void> copy = model->exportSelectedDeletedRecoveryCandidates();
    // From here on the export is known to be inside a read, so the refreshes and the selection
    // below really happen during it and not before or after.
    ASSERT_TRUE(waitUntil([&] { return gate->waiting > 0; })) << model->actionMessage().value_or(QString()).toStdString();
    model->refreshRecoveryVolumes();
    model->refreshRecoveryVolumes();
    ASSERT_TRUE(model->selectedRecoveryVolume());
    EXPECT_EQ(model->selectedRecoveryVolume()->mountURL, mount->mountPoint());
    // The request is answered with information and changes nothing: the running export keeps its
    // source, and the state stays at exporting.
    model->selectRecoveryVolume(QStringLiteral("/elsewhere#manual"));
    EXPECT_EQ(model->actionResultKind(), ActionResultKind::info);
    EXPECT_TRUE(model->actionMessage()->startsWith(QStringLiteral("An export is running from the selected source.")));
    EXPECT_EQ(model->selectedRecoveryVolume()->mountURL, mount->mountPoint());
    EXPECT_EQ(model->deletedRecoveryScanState(), RecoveryScanState::exporting());
    // Both steps have a part: clearing the flag lets new reads pass without waiting, and the
    // permit wakes the one that is blocked.
    gate->closed = false;
    gate->opened.release();
    ASSERT_TRUE(await(copy));
    EXPECT_EQ(model->deletedRecoveryScanState(), RecoveryScanState::completed());
    EXPECT_EQ(model->deletedRecoveryStatusText(), QStringLiteral("Deleted-file export complete"));
    EXPECT_TRUE(model->actionMessage()->startsWith(QStringLiteral("Recovered 2000 deleted-file candidates")))
        << model->actionMessage()->toStdString();
    // Done, the card chosen by hand stays listed and selected through a refresh.
    model->refreshRecoveryVolumes();
    ASSERT_TRUE(model->selectedRecoveryVolume());
    EXPECT_EQ(model->selectedRecoveryVolume()->mountURL, mount->mountPoint());

    // The card is pulled mid-export: the export ends cancelled, saying what was
    // copied and where, and the lane is idle and empty.
    chooseCard();
    // Takes back the permit left over from the first round. If it stayed, the read that should
    // stop at the end of freeReads would find it and go through, and the card could not be pulled
    // mid-export. The waiting count is cleared for the same reason, as waitUntil would otherwise
    // see the old value.
    gate->opened.acquire();
    gate->waiting = 0;
    scanAll();
    // Set after the scan, whose reads would otherwise use it up. The export gets 300 reads and
    // stops at the next, which leaves it with some of the 2000 pictures copied but not all.
    gate->freeReads = 300;
    copy = model->exportSelectedDeletedRecoveryCandidates();
    ASSERT_TRUE(waitUntil([&] { return gate->waiting > 0; }));
    // Unmounts the card while the read is held. The refresh after it finds the source gone and
    // asks the export to stop, but that can take effect only once the read returns, hence the
    // interim status.
    mount.reset();
    model->refreshRecoveryVolumes();
    EXPECT_EQ(model->deletedRecoveryStatusText(), QStringLiteral("Cancelling safely"));
    // One permit is enough even though freeReads is used up: the reads still to come pass it along
    // until the export notices the cancel.
    gate->opened.release();
    ASSERT_TRUE(await(copy));
    EXPECT_EQ(model->deletedRecoveryScanState(), RecoveryScanState::idle());
    EXPECT_EQ(model->deletedRecoveryStatusText(), QStringLiteral("Deleted-file export cancelled"));
    EXPECT_TRUE(model->deletedRecoveryCandidates().isEmpty());
    // A warning and not a failure, since files were copied and are still there.
    EXPECT_EQ(model->actionResultKind(), ActionResultKind::warning);
    const QString message = *model->actionMessage();
    EXPECT_TRUE(message.startsWith(QStringLiteral("Export cancelled because ") + name + QStringLiteral(" is no longer ")))
        << message.toStdString();
    const QStringList folders = QDir(destination).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // One folder from the completed export and one from the stopped one. They are sorted by name,
    // and the later export's folder is taken to be the last.
    ASSERT_EQ(folders.size(), 2);
    const QString stoppedFolder = destination + QLatin1Char('/') + folders.last();
    // Counted on disk and then looked for in the message, so the number told to the user must
    // agree with what is really in the folder. The bounds below make sure that the stop fell in
    // the middle.
    const qsizetype copied = QDir(stoppedFolder).entryList(QDir::Files).size();
    ASSERT_GT(copied, 0);
    ASSERT_LT(copied, 2000);
    EXPECT_TRUE(message.contains(QStringLiteral("%1 of 2000 selected files had been copied; they remain in %2.")
                                     .arg(copied)
                                     .arg(stoppedFolder)))
        << message.toStdString();
}

// The one export folder made in `destination`, and the recovered files in it.
std::pair<QString, int> exportedFolder(const QString& destination)
{
    const QStringList folders = QDir(destination).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Gives an empty path and a count of 0 unless there is exactly one folder. That also covers
    // the time before the export has made its folder, so the function can be polled.
    if (folders.size() != 1)
        return {};
    const QString folder = destination + QLatin1Char('/') + folders.first();
    int files = 0;
    // The report lies next to the recovered files and must not be counted as one of them.
    for (const QString& name : QDir(folder).entryList(QDir::Files))
        files += name == QLatin1String("Sorvane-Recovery-Report.txt") ? 0 : 1;
    return {folder, files};
}

TEST_F(RecoveryLanesTest, ReadableExportEndsAtOnceWhenTheSourceFolderGoes)
{
    SimulatedCards cards;
    const QString folder = folderWithPhotos(QStringLiteral("media/CARD"), 20);
    cards.insert({folder, QStringLiteral("loop41")});
    auto model = recoveryModel();
    model->refreshRecoveryVolumes();
    ASSERT_TRUE(await(model->scanSelectedRecoveryVolume()));
    // Twenty photos match the preselection limit, so they are all selected without a further call.
    ASSERT_EQ(model->selectedRecoveryCandidates().size(), 20);
    // Recovered files go to another file system, as they must.
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/sorvane-test-XXXXXX"));
    if (!elsewhere.isValid())
        GTEST_SKIP() << "no second file system (/dev/shm) to export to";
    const QString destination = elsewhere.path();
    FolderChooser::ScopedOverride panel([&](const FolderChooser::Request&) { return std::optional<QString>(destination); });

    // The sixth file's read waits; meanwhile the whole source folder goes.
    FifoGate gate(env().tempDir() + QStringLiteral("/gate"), model->selectedRecoveryCandidates().at(5).sourceURL);
    ASSERT_TRUE(gate.made());
    const QFuture<void> copy = model->exportSelectedRecoveryCandidates();
    // open() first succeeds when the export has the sixth file open, so the first five are done at
    // this point.
    ASSERT_TRUE(waitUntil([&] { return gate.open(); }));
    // Removing the folder takes away the FIFO's name in it, but the export's open descriptor stays
    // valid. The files after the sixth no longer exist when their turn comes.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    gate.close();
    ASSERT_TRUE(await(copy));

    const auto [stopped, copied] = exportedFolder(destination);
    ASSERT_FALSE(stopped.isEmpty());
    // Five real photos plus the sixth, whose read met a regular end of file when the gate closed.
    // The other 14 were not there any more.
    EXPECT_EQ(copied, 6);
    EXPECT_EQ(model->actionResultKind(), ActionResultKind::warning);
    EXPECT_EQ(model->actionMessage(), QStringLiteral("Export cancelled because CARD is no longer mounted. 6 of 20 selected "
                                                     "files had been copied; they remain in ") + stopped + QStringLiteral("."));
    EXPECT_EQ(model->recoveryScanState(), RecoveryScanState::idle());
    EXPECT_TRUE(model->recoveryCandidates().isEmpty());
    EXPECT_TRUE(revealed.isEmpty());
    // The report tells of the lost source once, and of no file one by one.
    const QString report = QString::fromUtf8(readAll(stopped + QStringLiteral("/Sorvane-Recovery-Report.txt")));
    // A single line covers the lost source. Without the early stop, the 14 remaining files would
    // each have added an error of their own.
    EXPECT_EQ(report.count(QStringLiteral("no longer mounted")), 1) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Export stopped: CARD is no longer mounted. 6 of 20 selected files had been copied")));
    EXPECT_FALSE(report.contains(QStringLiteral("Could not export")));
}

// A card whose driver stops answering when told to: whoever looks at it waits
// until it answers again. Readings of the sources give up after 200 ms meanwhile.
struct HangingCard {
    // Atomic because the test sets it while a reading on another thread looks at it.
    std::atomic_bool hang {false};
    // Works like the read gate: a permit, once given, is passed on and stays. One card can
    // therefore hang once; setting `hang` again after answerAgain would no longer hold anything
    // up.
    QSemaphore answer;

    // Replaces the system's view of the volumes with one that lists this folder alone. The
    // backend's lambda refers to this object, so the object must stay until no reading is under
    // way.
    explicit HangingCard(const QString& folder)
    {
        VolumeResources::setBackend(VolumeResources::Backend {
            [folder] { return QStringList {folder}; },
            [this](const QString&) -> std::optional<VolumeResources::Values> {
                // Waits on the thread that does the reading. The caller gives up after the limit,
                // but the reading itself stays blocked until the card answers.
                if (hang) {
                    answer.acquire();
                    answer.release();
                }
                return VolumeResources::Values {QStringLiteral("CARD"), true, true, 64 << 20, 32 << 20, false};
            }});
        RecoveryLaneSupport::detail::setReadingLimit(std::chrono::milliseconds(200));
    }
    // Puts the limit back to 4 seconds, as the setting is shared by the whole process and would
    // otherwise affect later tests.
    ~HangingCard() { RecoveryLaneSupport::detail::setReadingLimit(std::chrono::milliseconds(4000)); }

    // Answers again and waits until the reading that hung has ended.
    bool answerAgain()
    {
        // Cleared before the permit is given, so that a new reading doesn't hang. Waiting for the
        // pending one matters because it still uses this object's semaphore.
        hang = false;
        answer.release();
        return waitUntil([] { return !RecoveryLaneSupport::detail::readingIsPending(); });
    }
};

TEST_F(RecoveryLanesTest, RefreshWhileAReadHangsCancelsWhenTheReadReturns)
{
    SimulatedCards cards;
    const QString folder = folderWithPhotos(QStringLiteral("media/CARD"), 20);
    cards.insert({folder, QStringLiteral("loop41")});
    HangingCard card(folder);
    auto model = recoveryModel();
    model->refreshRecoveryVolumes();
    ASSERT_TRUE(await(model->scanSelectedRecoveryVolume()));
    ASSERT_EQ(model->selectedRecoveryCandidates().size(), 20);
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/sorvane-test-XXXXXX"));
    if (!elsewhere.isValid())
        GTEST_SKIP() << "no second file system (/dev/shm) to export to";
    const QString destination = elsewhere.path();
    FolderChooser::ScopedOverride panel([&](const FolderChooser::Request&) { return std::optional<QString>(destination); });

    // Holds the export in its sixth file, as in the test above, but here the folder stays in place
    // and it is the card that stops answering.
    FifoGate gate(env().tempDir() + QStringLiteral("/gate"), model->selectedRecoveryCandidates().at(5).sourceURL);
    ASSERT_TRUE(gate.made());
    const QFuture<void> copy = model->exportSelectedRecoveryCandidates();
    ASSERT_TRUE(waitUntil([&] { return gate.open(); }));
    // Refresh Media while the read and the driver hang: the window does not
    // wait for them, and the export is asked to stop.
    card.hang = true;
    // Returns once the 200 ms limit has passed, although the driver doesn't answer. The source
    // stays selected and the state stays at exporting, because the export can't end while its read
    // is blocked.
    model->refreshRecoveryVolumes();
    EXPECT_EQ(model->recoveryStatusText(), QStringLiteral("Cancelling safely"));
    EXPECT_EQ(model->recoveryScanState(), RecoveryScanState::exporting());
    EXPECT_EQ(model->selectedRecoveryVolume()->mountURL, folder);
    model->refreshRecoveryVolumes();   // the first reading still waits: nothing more
    EXPECT_EQ(model->recoveryStatusText(), QStringLiteral("Cancelling safely"));

    // The driver answers again and the read returns: the export ends there.
    ASSERT_TRUE(card.answerAgain());
    gate.close();
    ASSERT_TRUE(await(copy));
    const auto [stopped, copied] = exportedFolder(destination);
    ASSERT_FALSE(stopped.isEmpty());
    EXPECT_EQ(copied, 6);
    // The reason is the one noted when the refresh gave up, "stopped responding", and not that the
    // card was unmounted, as its folder is still there.
    EXPECT_EQ(model->actionMessage(), QStringLiteral("Export cancelled because CARD stopped responding. 6 of 20 selected "
                                                     "files had been copied; they remain in ") + stopped + QStringLiteral("."));
    EXPECT_EQ(model->recoveryScanState(), RecoveryScanState::idle());
    QCoreApplication::processEvents();
    EXPECT_FALSE(model->recoveryStatusText());
}

// ---- On a FAT32 image mounted through FUSE, as a card is ----------------------

class MountedCardTest : public RecoveryLanesTest {
protected:
    void SetUp() override
    {
        // The base class goes first, since the image and the mount point are made in the folders
        // it sets up.
        RecoveryLanesTest::SetUp();
        // A skip in the base class only returns from that function, so it has to be checked here
        // before more is set up.
        if (IsSkipped())
            return;
        m_image = fat32Image(2, &m_deletedBytes, &m_visible);
        if (m_image.isEmpty())
            GTEST_SKIP() << "mkfs.fat and mtools are needed for FAT32 images";
        m_mount = std::make_unique<FuseImageMount>(m_image, env().root() + QStringLiteral("/mnt/CARD"));
        // Not being able to mount through FUSE on this system skips the test, whereas a mount that
        // was tried and failed is an error.
        if (!m_mount->skipReason().isEmpty())
            GTEST_SKIP() << m_mount->skipReason().toStdString();
        ASSERT_TRUE(m_mount->isMounted()) << m_mount->failure().toStdString();
    }
    void TearDown() override
    {
        // Unmounts before the base class cleans up, because the mount point and the image lie in
        // the test's own folders.
        m_mount.reset();
        RecoveryLanesTest::TearDown();
    }

    // The mounted image chosen with "Choose Source".
    void chooseCard(AppModel& model)
    {
        FolderChooser::ScopedOverride panel(
            [this](const FolderChooser::Request&) { return std::optional<QString>(m_mount->mountPoint()); });
        model.chooseRecoverySource();
    }

    QString m_image;
    // The bytes of KEEP.JPG, the one file that was not deleted.
    QByteArray m_visible;
    // Keyed by the names the files are recovered under, such as _HOTO00.jpg, and not by the names
    // they were written with.
    QMap<QString, QByteArray> m_deletedBytes;
    // A pointer, because the mount can only be made once the image exists, and may never be made
    // if the test is skipped.
    std::unique_ptr<FuseImageMount> m_mount;
};

// The folder is chosen by hand, yet it must be traced back to the device behind its mount. The
// deleted lane depends on that, as it reads the device and not the folder.
TEST_F(MountedCardTest, ChosenCardIsSeenWithItsDeviceAndFormat)
{
    auto model = recoveryModel();
    chooseCard(*model);
    const std::optional<ExternalRecoveryVolume> volume = model->selectedRecoveryVolume();
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->deviceIdentifier, m_mount->deviceIdentifier());
    EXPECT_EQ(volume->fileSystem, QStringLiteral("vfat"));
    EXPECT_TRUE(ExternalRecoveryEngine::rawDeviceIsAvailable(*volume));
}

TEST_F(MountedCardTest, BothLanesExportByteExactOffTheCard)
{
    // No image is passed, so the deleted lane reads the device node that was found for the mount,
    // the whole way from the chosen folder to the raw bytes.
    auto model = recoveryModel();
    chooseCard(*model);
    // Lies in the test's folder but outside the mount, and so on another file system than the
    // card.
    const QString destination = env().makeDir(QStringLiteral("recovered"));
    FolderChooser::ScopedOverride panel([&](const FolderChooser::Request&) { return std::optional<QString>(destination); });

    ASSERT_TRUE(await(model->scanSelectedRecoveryVolume()));
    ASSERT_EQ(model->recoveryScanState(), RecoveryScanState::completed());
    // The two deleted pictures are invisible to this lane, which goes through the mounted folder.
    ASSERT_EQ(model->recoveryCandidates().size(), 1);   // KEEP.JPG
    ASSERT_TRUE(await(model->exportSelectedRecoveryCandidates()));
    EXPECT_EQ(model->actionResultKind(), ActionResultKind::success) << model->actionMessage()->toStdString();
    EXPECT_EQ(model->actionMessage(), QStringLiteral("Exported 1 readable file to a separate recovery folder. The source volume was not changed."));
    EXPECT_EQ(model->recoveryScanState(), RecoveryScanState::completed());
    // The readable lane clears its status after a successful export, while the deleted lane
    // further down keeps a closing text.
    EXPECT_FALSE(model->recoveryStatusText());
    ASSERT_EQ(revealed.size(), 1);
    // Searched through subfolders because the export makes a folder of its own inside the
    // destination.
    QDirIterator seen(destination, {QStringLiteral("KEEP.JPG")}, QDir::Files, QDirIterator::Subdirectories);
    ASSERT_TRUE(seen.hasNext());
    EXPECT_EQ(readAll(seen.next()), m_visible);

    ASSERT_TRUE(await(model->scanDeletedFiles()));
    ASSERT_EQ(model->deletedRecoveryScanState(), RecoveryScanState::completed()) << model->actionMessage()->toStdString();
    ASSERT_EQ(model->selectedDeletedRecoveryCandidates().size(), 2);
    ASSERT_TRUE(await(model->exportSelectedDeletedRecoveryCandidates()));
    EXPECT_EQ(model->actionResultKind(), ActionResultKind::success) << model->actionMessage()->toStdString();
    EXPECT_EQ(model->deletedRecoveryScanState(), RecoveryScanState::completed());
    EXPECT_EQ(model->deletedRecoveryStatusText(), QStringLiteral("Deleted-file export complete"));
    int compared = 0;
    for (auto it = m_deletedBytes.cbegin(); it != m_deletedBytes.cend(); ++it) {
        QDirIterator found(destination, {it.key()}, QDir::Files, QDirIterator::Subdirectories);
        ASSERT_TRUE(found.hasNext()) << it.key().toStdString();
        EXPECT_EQ(readAll(found.next()), it.value()) << it.key().toStdString();
        ++compared;
    }
    // Guards the loop above: with an empty map it would compare nothing and still pass.
    EXPECT_EQ(compared, 2);
}

TEST_F(MountedCardTest, ExportOntoTheCardIsRefused)
{
    auto model = recoveryModel();
    chooseCard(*model);
    // A folder inside the card, not its top, so the refusal can't rest on comparing the
    // destination with the mount point alone.
    const QString onCard = m_mount->mountPoint() + QStringLiteral("/DCIM");
    FolderChooser::ScopedOverride panel([&](const FolderChooser::Request&) { return std::optional<QString>(onCard); });

    ASSERT_TRUE(await(model->scanSelectedRecoveryVolume()));
    ASSERT_TRUE(await(model->exportSelectedRecoveryCandidates()));
    EXPECT_EQ(model->actionResultKind(), ActionResultKind::failure);
    EXPECT_EQ(model->actionMessage(), QStringLiteral("Could not export recovery files: Choose a different drive or folder. "
                                                     "Sorvane never exports recovered files back onto the source media."));
    EXPECT_TRUE(model->recoveryScanState().isFailure());

    ASSERT_TRUE(await(model->scanDeletedFiles()));
    ASSERT_TRUE(await(model->exportSelectedDeletedRecoveryCandidates()));
    // Both lanes refuse, with slightly different texts ("never writes" here, "never exports"
    // above), so each has to be checked against its own.
    EXPECT_EQ(model->actionMessage(), QStringLiteral("Could not export deleted-file candidates: Choose a different drive or "
                                                     "folder. Sorvane never writes recovered files back onto the source media."));
    EXPECT_TRUE(model->deletedRecoveryScanState().isFailure());
    EXPECT_TRUE(revealed.isEmpty());
}

TEST_F(MountedCardTest, ExportThatCopiedNothingIsAFailure)
{
    auto model = recoveryModel();
    chooseCard(*model);
    const QString destination = env().makeDir(QStringLiteral("recovered"));
    FolderChooser::ScopedOverride panel([&](const FolderChooser::Request&) { return std::optional<QString>(destination); });

    // The readable files vanish between scan and export.
    ASSERT_TRUE(await(model->scanSelectedRecoveryVolume()));
    ASSERT_EQ(model->recoveryCandidates().size(), 1);
    // Removes the files through the mount while the card itself stays mounted. That sets this
    // apart from a lost source: the export is not cancelled but fails, as not one file could be
    // copied.
    for (const RecoveryCandidate& candidate : model->recoveryCandidates())
        ASSERT_TRUE(QFile::remove(candidate.sourceURL));
    ASSERT_TRUE(await(model->exportSelectedRecoveryCandidates()));
    EXPECT_EQ(model->actionResultKind(), ActionResultKind::failure) << model->actionMessage()->toStdString();
    EXPECT_TRUE(model->actionMessage()->startsWith(QStringLiteral("Could not export recovery files: ")));
    EXPECT_TRUE(model->recoveryScanState().isFailure());
    EXPECT_TRUE(revealed.isEmpty());
}

TEST_F(MountedCardTest, CancelMidExportEndsIdleAndKeepsTheSelection)
{
    auto gate = std::make_shared<ReadGate>();
    // Reads the image through the gate instead of the device node, so the test can hold the export
    // in a read.
    auto model = recoveryModel(m_image, gate);
    chooseCard(*model);
    const QString destination = env().makeDir(QStringLiteral("recovered"));
    FolderChooser::ScopedOverride panel([&](const FolderChooser::Request&) { return std::optional<QString>(destination); });

    ASSERT_TRUE(await(model->scanDeletedFiles()));
    ASSERT_EQ(model->selectedDeletedRecoveryCandidates().size(), 2);
    // Closed after the scan, so the next read to wait belongs to the export.
    gate->closed = true;
    const QFuture<void> copy = model->exportSelectedDeletedRecoveryCandidates();
    ASSERT_TRUE(waitUntil([&] { return gate->waiting > 0; }));
    EXPECT_EQ(model->deletedRecoveryScanState(), RecoveryScanState::exporting());
    // A scan press during the export changes nothing.
    ASSERT_TRUE(await(model->scanDeletedFiles()));
    // The press returns a finished future and leaves the export running, just as a second scan
    // press does during a scan.
    EXPECT_EQ(model->deletedRecoveryScanState(), RecoveryScanState::exporting());
    // The cancel comes before the gate opens, so the export finds it as soon as its read returns
    // and can't finish first. The gate's flag stays set; later reads get through on the permit.
    model->cancelDeletedRecoveryScan();
    gate->opened.release();
    ASSERT_TRUE(await(copy));
    EXPECT_EQ(model->deletedRecoveryScanState(), RecoveryScanState::idle());
    EXPECT_EQ(model->deletedRecoveryStatusText(), QStringLiteral("Deleted-file export cancelled"));
    EXPECT_FALSE(model->showActionAlert());
    // After a cancel by the user the source is still there, so the candidates and the selection
    // remain and the export can be tried again. When the source is lost, the lane is emptied
    // instead. There is no alert here either.
    EXPECT_EQ(model->selectedDeletedRecoveryCandidates().size(), 2);
    EXPECT_TRUE(revealed.isEmpty());
}

TEST_F(RecoveryLanesTest, ScanAndExportPressesDoNotWaitForAHungSource)
{
    SimulatedCards cards;
    const QString folder = folderWithPhotos(QStringLiteral("media/CARD"), 4);
    cards.insert({folder, QStringLiteral("loop42")});
    HangingCard card(folder);
    auto model = recoveryModel();
    model->refreshRecoveryVolumes();
    ASSERT_TRUE(await(model->scanSelectedRecoveryVolume()));
    ASSERT_EQ(model->selectedRecoveryCandidates().size(), 4);

    // The card's driver stops answering: each press ends at once with the
    // source unavailable, and nothing starts from it.
    const RecoveryScanState finished = model->recoveryScanState();
    card.hang = true;
    // The press looks at the source first and gives up after the 200 ms limit. A card that doesn't
    // answer in that time is treated like one that is no longer mounted.
    ASSERT_TRUE(await(model->scanSelectedRecoveryVolume()));
    EXPECT_EQ(model->recoveryScanState(), finished);
    EXPECT_EQ(model->actionMessage(),
              QStringLiteral("The selected source is no longer mounted. Reconnect it, choose it again, then scan."));
    ASSERT_TRUE(await(model->exportSelectedRecoveryCandidates()));
    EXPECT_EQ(model->recoveryScanState(), finished);
    // The selection survives, so the export can be repeated once the card answers.
    EXPECT_EQ(model->selectedRecoveryCandidates().size(), 4);
    EXPECT_EQ(model->actionMessage(),
              QStringLiteral("The selected source is no longer mounted. Reconnect it before exporting recovered files."));

    // The blocked reading still uses the card's semaphore, so it has to end before the card goes
    // out of scope.
    ASSERT_TRUE(card.answerAgain());
}

// The process serving the FUSE mount at `mountPoint`, or 0.
pid_t fuseDriverOf(const QString& mountPoint)
{
    // Directories in /proc whose name is a number are processes; the others, such as sys, are
    // passed over through toInt's success flag.
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number)
            continue;
        // The arguments in cmdline are separated by NUL bytes. A process that ended in the
        // meantime gives empty contents, which can't match the program name below.
        const QList<QByteArray> arguments = readAll(QStringLiteral("/proc/") + entry + QStringLiteral("/cmdline")).split('\0');
        // Matches on the mount point as well as the program, so another fusefat process on the
        // machine is not taken for this one.
        if (!arguments.isEmpty() && arguments.first().endsWith("fusefat") && arguments.contains(QFile::encodeName(mountPoint)))
            return pid;
    }
    return 0;
}

TEST_F(RecoveryLanesTest, ReadableExportEndsAtOnceWhenTheCardsReadsFail)
{
    if (!FATImageTools::available())
        GTEST_SKIP() << "mkfs.fat and mtools are needed for FAT32 images";
    const QString image = env().tempDir() + QStringLiteral("/card.img");
    const QString scratch = env().makeDir(QStringLiteral("scratch"));
    ASSERT_TRUE(FATImageTools::create(image, 80000).isEmpty());
    // More than the preselection limit of 20, which is why the test selects everything explicitly
    // before the export.
    constexpr int count = 30;
    // Thirty files of 1 MiB each make the export last long enough to be interrupted. The fill
    // character runs from 'a' to 'a' + 29, which is 126 and still fits a char.
    for (int i = 0; i < count; ++i)
        FATImageTools::put(image, QStringLiteral("::/IMG_%1.JPG").arg(i, 2, 10, QLatin1Char('0')),
                           QByteArray(1 << 20, char('a' + i)), scratch);
    FuseImageMount mount(image, env().root() + QStringLiteral("/mnt/CARD"));
    if (!mount.skipReason().isEmpty())
        GTEST_SKIP() << mount.skipReason().toStdString();
    ASSERT_TRUE(mount.isMounted()) << mount.failure().toStdString();
    const pid_t driver = fuseDriverOf(mount.mountPoint());
    // Must be checked before the signals are sent: kill() with process id 0 would hit the test's
    // own process group.
    ASSERT_GT(driver, 0);
    auto model = recoveryModel();
    {
        FolderChooser::ScopedOverride panel([&](const FolderChooser::Request&) { return std::optional<QString>(mount.mountPoint()); });
        model->chooseRecoverySource();
    }
    const QString name = model->selectedRecoveryVolume()->name;
    ASSERT_TRUE(await(model->scanSelectedRecoveryVolume()));
    model->selectAllRecoveryCandidates();
    ASSERT_EQ(model->selectedRecoveryCandidates().size(), count);
    const QString destination = env().makeDir(QStringLiteral("recovered"));
    FolderChooser::ScopedOverride panel([&](const FolderChooser::Request&) { return std::optional<QString>(destination); });

    // Once the first file is out, the card's driver dies: every read after
    // that fails ("Transport endpoint is not connected").
    const QFuture<void> copy = model->exportSelectedRecoveryCandidates();
    // Polls the destination until one recovered file is there. The driver is then stopped before
    // it is killed, so that it doesn't serve further reads in between.
    ASSERT_TRUE(waitUntil([&] { return exportedFolder(destination).second > 0; }, 30000));
    ::kill(driver, SIGSTOP);
    ::kill(driver, SIGKILL);
    // No refresh is made here. The export has to recognise from the failing reads alone that the
    // card is gone, and end by itself.
    ASSERT_TRUE(await(copy));

    const auto [stopped, copied] = exportedFolder(destination);
    // At least one file was seen before the kill, and fewer than 30 may be there after it, so the
    // export did stop partway.
    ASSERT_GT(copied, 0);
    ASSERT_LT(copied, count);
    EXPECT_EQ(model->actionResultKind(), ActionResultKind::warning);
    EXPECT_EQ(model->actionMessage(), QStringLiteral("Export cancelled because %1 is no longer mounted. %2 of %3 selected "
                                                     "files had been copied; they remain in %4.")
                                          .arg(name).arg(copied).arg(count).arg(stopped));
    const QString report = QString::fromUtf8(readAll(stopped + QStringLiteral("/Sorvane-Recovery-Report.txt")));
    // The loss is reported once, and the remaining files are not listed as separate errors
    // although reading them would have failed too.
    EXPECT_EQ(report.count(QStringLiteral("no longer mounted")), 1) << report.toStdString();
    EXPECT_FALSE(report.contains(QStringLiteral("Could not export"))) << report.toStdString();
    EXPECT_EQ(model->recoveryScanState(), RecoveryScanState::idle());
}

} // namespace
} // namespace sorvane::test
