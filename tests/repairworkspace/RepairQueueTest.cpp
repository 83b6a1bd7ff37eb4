/*
 * Drives the repair queue of an AppModel directly, with no widgets, on damaged files that the
 * fixture writes to disk. A test adds paths, waits on the future the call hands back, then reads
 * jobs, selection and diagnostic from the model. Where the states in between matter, a handler on
 * the model's change signals records them while the pass runs. The order of the added files
 * matters, because jobs are looked up by their position in the queue.
 */
#include "RepairWorkspaceFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

namespace sorvane::test {
namespace {

using RepairQueueTest = RepairWorkspaceTest;

TEST_F(RepairQueueTest, AddingQueuesExistingFilesOnceAndDiagnosesThemInOrder)
{
    const QString pdf = brokenXrefPdf();
    const QString zip = zipWithoutCentralDirectory();
    const QString mp4 = mp4CutBeforeIndex();
    const QString jpeg = truncatedJpeg();
    QStringList statusLines;
    // A text is kept only when it differs from the last one kept, so repeated signals for one file
    // count once, and the cleared text at the end leaves no entry. Four entries therefore mean
    // four files taken one after another.
    QObject::connect(model.get(), &AppModel::repairStatusTextChanged, model.get(), [&] {
        if (model->repairStatusText() && (statusLines.isEmpty() || statusLines.last() != *model->repairStatusText()))
            statusLines << *model->repairStatusText();
    });

    const QFuture<void> pass = model->addRepairFiles({pdf, zip, inFolder(), inFolder() + "/missing.pdf", mp4, jpeg});
    // Six paths give four jobs: the folder and missing.pdf are left out without an error. The
    // count is read before the pass is awaited, so jobs must be in the queue when the call
    // returns.
    ASSERT_EQ(model->repairJobs().size(), 4);
    EXPECT_EQ(model->selectedRepairJobID(), job(0).id);
    EXPECT_TRUE(model->isDiagnosingRepair());
    ASSERT_TRUE(finished(pass));

    EXPECT_EQ(statusLines, QStringList({"Diagnosing report.pdf", "Diagnosing photos.zip", "Diagnosing clip.mp4",
                                        "Diagnosing photo.jpg"}));
    EXPECT_FALSE(model->isDiagnosingRepair());
    EXPECT_FALSE(model->repairStatusText().has_value());

    struct Expected {
        FileRepairKind kind;
        RepairTaskPhase phase;
        double progress;
        bool extractable;
    };
    // Rows stand in queue order and are matched by index. A diagnosed file that allows no export
    // ends as failed at 0.35, not at 0, and still carries its diagnostic; only the ZIP offers
    // extraction.
    const Expected expected[] = {
        {FileRepairKind::pdfDocument, RepairTaskPhase::ready, 1.0, false},
        {FileRepairKind::zipArchive, RepairTaskPhase::failed, 0.35, true},
        {FileRepairKind::videoContainer, RepairTaskPhase::failed, 0.35, false},
        {FileRepairKind::imageFile, RepairTaskPhase::ready, 1.0, false},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(job(i).diagnostic.has_value());
        EXPECT_EQ(job(i).diagnostic->kind, expected[i].kind);
        EXPECT_EQ(job(i).phase, expected[i].phase);
        EXPECT_DOUBLE_EQ(job(i).progress, expected[i].progress);
        EXPECT_EQ(job(i).diagnostic->canExtractReadableContent, expected[i].extractable);
        // A ready job shows a fixed phrase, while a failed one with a diagnostic repeats the
        // action that its diagnostic recommends.
        if (expected[i].phase == RepairTaskPhase::ready)
            EXPECT_EQ(job(i).statusText, "Copy export available");
        else
            EXPECT_EQ(job(i).statusText, job(i).diagnostic->recommendedAction);
    }
    EXPECT_EQ(model->readyRepairJobCount(), 2);
    ASSERT_TRUE(model->repairDiagnostic().has_value());
    // The diagnostic on show belongs to the selected first job, although the JPEG was the last to
    // be diagnosed.
    EXPECT_EQ(model->repairDiagnostic()->sourceURL, pdf);

    // Already queued, also under another spelling of its path: nothing new, no pass.
    const QFuture<void> again = model->addRepairFiles({pdf, inFolder() + "/../in/./photos.zip"});
    // The future is already finished on return, so a caller may wait on it without checking
    // whether anything was added.
    EXPECT_TRUE(again.isFinished());
    EXPECT_FALSE(model->isDiagnosingRepair());
    EXPECT_EQ(model->repairJobs().size(), 4);

    // The same new path twice in one call gives two jobs; a link to a queued file is a file of its own.
    const QString link = inFolder() + "/link.pdf";
    ASSERT_TRUE(QFile::link(pdf, link));
    const QString twice = inFile("twice.jpg", contents(jpeg));
    ASSERT_TRUE(finished(model->addRepairFiles({twice, twice, link})));
    // 4 queued jobs, plus 2 for the path given twice, plus 1 for the link make 7. The check for
    // duplicates thus looks at what was queued before the call, not at the call's own list.
    EXPECT_EQ(model->repairJobs().size(), 7);
    EXPECT_EQ(model->selectedRepairJobID(), job(0).id);
    EXPECT_EQ(model->repairDiagnostic()->sourceURL, pdf);
}

TEST_F(RepairQueueTest, OverlappingPassesKeepTheBusyStateUntilTheLastEnds)
{
    const QString pdf = brokenXrefPdf();
    // The second PDF needs its own name: under the default one it would have the path of the
    // first, which is already queued, and be left out.
    const QStringList others = {zipWithoutCentralDirectory(), truncatedJpeg(), brokenXrefPdf("second.pdf")};
    int clearedWhileWorkRemained = 0;
    int cleared = 0;
    // Only the change to idle is counted. At that moment no job may still be queued or under
    // diagnosis, which catches a flag that drops between the two passes even if it drops just
    // once.
    QObject::connect(model.get(), &AppModel::isDiagnosingRepairChanged, model.get(), [&] {
        if (model->isDiagnosingRepair())
            return;
        ++cleared;
        for (const FileRepairJob& queued : model->repairJobs()) {
            if (queued.phase == RepairTaskPhase::queued || queued.phase == RepairTaskPhase::diagnosing)
                ++clearedWhileWorkRemained;
        }
    });

    const QFuture<void> first = model->addRepairFiles({pdf});
    // Called before the first future is awaited, so both passes are open together.
    const QFuture<void> second = model->addRepairFiles(others);
    ASSERT_TRUE(finished(first));
    ASSERT_TRUE(finished(second));
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(clearedWhileWorkRemained, 0);
    EXPECT_FALSE(model->repairStatusText().has_value());
    for (const FileRepairJob& queued : model->repairJobs())
        EXPECT_TRUE(queued.diagnostic.has_value()) << queued.title().toStdString();
}

TEST_F(RepairQueueTest, ResultsOfRemovedJobsAreDropped)
{
    const QString zip = zipWithoutCentralDirectory();
    const QString pdf = brokenXrefPdf();

    struct Case {
        const char* name;
        bool clearQueue;
    };
    // The first round removes just the ZIP under diagnosis and expects the PDF to go on; the
    // second removes both jobs and expects nothing to come back.
    for (const Case c : {Case {"the first job removed", false}, Case {"the queue emptied", true}}) {
        SCOPED_TRACE(c.name);
        // Empties what the round before left. The first round ends with the PDF still queued, and
        // adding its path again would then bring no new job.
        for (const FileRepairJob& queued : model->repairJobs())
            model->removeRepairJob(queued);
        // Lets the handler post the removal once per round, however often the signal comes while
        // the first job is under diagnosis.
        bool removed = false;
        auto connection = QObject::connect(model.get(), &AppModel::repairJobsChanged, model.get(), [&] {
            // The test for an empty list must come before first(), which needs at least one
            // element.
            if (removed || model->repairJobs().isEmpty() || model->repairJobs().first().phase != RepairTaskPhase::diagnosing)
                return;
            removed = true;
            // Removed while the engine works on it, from the event loop as a click would.
            QMetaObject::invokeMethod(model.get(), [&] {
                // The loop runs over its own list, so the removals inside it cannot disturb it.
                const QList<FileRepairJob> jobs = model->repairJobs();
                for (const FileRepairJob& queued : jobs) {
                    if (c.clearQueue || queued.sourceURL == zip)
                        model->removeRepairJob(queued);
                }
            }, Qt::QueuedConnection);
        });
        ASSERT_TRUE(finished(model->addRepairFiles({zip, pdf})));
        // The handler refers to locals of this round, so it has to go before the next round
        // begins.
        QObject::disconnect(connection);
        ASSERT_TRUE(removed);

        if (c.clearQueue) {
            EXPECT_TRUE(model->repairJobs().isEmpty());
            EXPECT_FALSE(model->selectedRepairJobID().has_value());
            EXPECT_FALSE(model->repairDiagnostic().has_value());
            EXPECT_FALSE(model->selectedRepairJob().has_value());
        } else {
            ASSERT_EQ(model->repairJobs().size(), 1);
            EXPECT_EQ(job(0).sourceURL, pdf);
            // The ZIP was first and selected; with it gone the selection moves to the PDF, whose
            // diagnostic then shows.
            EXPECT_EQ(model->selectedRepairJobID(), job(0).id);
            ASSERT_TRUE(model->repairDiagnostic().has_value());
            EXPECT_EQ(model->repairDiagnostic()->sourceURL, pdf);
        }
    }
}

TEST_F(RepairQueueTest, SelectionAndRemoval)
{
    const QString pdf = brokenXrefPdf();
    const QString jpeg = truncatedJpeg();
    const QString zip = zipWithoutCentralDirectory();
    ASSERT_TRUE(finished(model->addRepairFiles({pdf, jpeg, zip})));
    // Kept as a copy because positions shift as jobs are removed, while the id stays the same.
    const FileRepairJob second = job(1);

    model->selectRepairJob(second);
    EXPECT_EQ(model->selectedRepairJob()->id, second.id);
    EXPECT_EQ(model->repairDiagnostic()->sourceURL, jpeg);

    // Adding while another job is selected keeps that selection and its diagnostic.
    ASSERT_TRUE(finished(model->addRepairFiles({brokenXrefPdf("later.pdf")})));
    EXPECT_EQ(model->selectedRepairJobID(), second.id);
    EXPECT_EQ(model->repairDiagnostic()->sourceURL, jpeg);

    // Removing another job keeps the selection; removing the selected one selects the first.
    model->removeRepairJob(job(2));
    EXPECT_EQ(model->selectedRepairJobID(), second.id);
    model->removeRepairJob(second);
    EXPECT_EQ(model->selectedRepairJobID(), job(0).id);
    EXPECT_EQ(model->repairDiagnostic()->sourceURL, pdf);

    // A selection that names no queued job falls back on the first job.
    model->setSelectedRepairJobID(QUuid::createUuid());
    EXPECT_EQ(model->selectedRepairJob()->id, job(0).id);

    model->selectRepairJob(job(0));
    // Each removal takes the selected first job, so the selection moves on until no job is left to
    // take it.
    while (!model->repairJobs().isEmpty())
        model->removeRepairJob(job(0));
    EXPECT_FALSE(model->selectedRepairJob().has_value());
    EXPECT_FALSE(model->selectedRepairJobID().has_value());
    EXPECT_FALSE(model->repairDiagnostic().has_value());
    // Nothing was touched on disk.
    EXPECT_TRUE(QFileInfo::exists(pdf));
    EXPECT_TRUE(QFileInfo::exists(jpeg));
}

TEST_F(RepairQueueTest, AFileThatCannotBeDiagnosedFailsWithAnAlertAndThePassGoesOn)
{
    const QString empty = inFile("empty.pdf", QByteArray());
    const QString jpeg = truncatedJpeg();
    ASSERT_TRUE(finished(model->addRepairFiles({empty, jpeg})));

    EXPECT_EQ(job(0).phase, RepairTaskPhase::failed);
    EXPECT_EQ(job(0).statusText, "Diagnosis failed");
    // Without a diagnostic the progress goes back to 0, unlike the 0.35 of a file that was
    // diagnosed but cannot be exported.
    EXPECT_DOUBLE_EQ(job(0).progress, 0);
    EXPECT_FALSE(job(0).diagnostic.has_value());
    EXPECT_EQ(job(0).errorMessage, QStringLiteral("This file is empty."));
    EXPECT_EQ(job(1).phase, RepairTaskPhase::ready);
    // The alert for the first file still stands after the second one succeeded.
    EXPECT_TRUE(model->showActionAlert());
    EXPECT_EQ(model->actionResultKind(), ActionResultKind::failure);
    EXPECT_EQ(model->actionMessage(), QStringLiteral("Could not diagnose empty.pdf: This file is empty."));
    EXPECT_EQ(model->readyRepairJobCount(), 1);
}

TEST_F(RepairQueueTest, TheChooserAddsWhatWasChosenInItsOrder)
{
    const QString pdf = brokenXrefPdf();
    const QString jpeg = truncatedJpeg();

    // No answer is set, so the panel counts as dismissed, yet it is still recorded in openPanels.
    model->chooseRepairFile();   // dismissed
    EXPECT_TRUE(model->repairJobs().isEmpty());
    ASSERT_EQ(openPanels.size(), 1);
    EXPECT_EQ(openPanels[0].title, "Choose files to diagnose");
    EXPECT_EQ(openPanels[0].message, "Sorvane will inspect files locally. Originals will not be changed.");
    EXPECT_TRUE(openPanels[0].allowsMultipleSelection);
    EXPECT_TRUE(openPanels[0].canChooseFiles);
    EXPECT_FALSE(openPanels[0].canChooseDirectories);
    ASSERT_EQ(openPanels[0].nameFilters.size(), 1);
    for (const char* pattern : {"*.pdf", "*.PDF", "*.zip", "*.docx", "*.mp4", "*.jpg", "*.apk"})
        EXPECT_TRUE(openPanels[0].nameFilters[0].contains(QString(pattern))) << pattern;

    model->setLanguage(QStringLiteral("简体中文"));
    // The outer list has one entry per panel, the inner one the files chosen in it. The picture
    // comes first here to show that the choice's order decides, not the order in which the files
    // were made.
    openAnswers = {{jpeg, pdf}};
    model->chooseRepairFile();
    EXPECT_EQ(openPanels[1].title, "选择要诊断的文件");
    EXPECT_EQ(openPanels[1].message, "仅在本机读取文件，不会修改原件。");
    ASSERT_EQ(model->repairJobs().size(), 2);
    EXPECT_EQ(job(0).sourceURL, jpeg);
    EXPECT_EQ(job(1).sourceURL, pdf);
    // No future is kept from the chooser, so the end of its pass is seen from the busy flag.
    EXPECT_TRUE(waitUntil([&] { return !model->isDiagnosingRepair(); }, 120000));
}

} // namespace
} // namespace sorvane::test
