/*
 * Drives the app model through repair exports, extraction and batches, and checks the job phases,
 * messages, history and files they leave. A test queues damaged files, sets saveAnswer or
 * openAnswers before the call that shows a panel, and afterwards reads savePanels, openPanels and
 * revealed to see what the model asked for and showed. Exports return a future, so a test either
 * waits for it with finished() or cancels or removes jobs while it is pending. Scripts installed
 * as ffmpeg hold a video repair open long enough for that.
 */
#include "RepairWorkspaceFixtures.h"

#include "repair/RepairHistoryStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace sorvane::test {
namespace {

class RepairExportTest : public RepairWorkspaceTest {
protected:
    // Queues the files and waits for their diagnosis.
    void queue(const QStringList& files)
    {
        // A fatal failure here leaves queue() but not the calling test, which goes on to its next
        // line.
        ASSERT_TRUE(finished(model->addRepairFiles(files)));
    }
    // A ffmpeg that never finishes on its own, so a remux runs until cancelled.
    void useStalledFfmpeg() { addToolScript(QStringLiteral("ffmpeg"), "exec sleep 60\n"); }
};

// Follows one export from the panel to the history. The source is read before the export and
// compared afterwards, so a repair that touched it would show.
TEST_F(RepairExportTest, ExportWritesAVerifiedCopyBesideTheSourceAndRecordsIt)
{
    const QString pdf = brokenXrefPdf();
    const QByteArray original = contents(pdf);
    queue({pdf});

    saveAnswer = inFolder() + "/report-repaired.pdf";
    ASSERT_TRUE(finished(model->exportRepairCopy()));

    ASSERT_EQ(savePanels.size(), 1);
    EXPECT_EQ(savePanels[0].title, "Export repaired copy");
    EXPECT_EQ(savePanels[0].proposedName, "report-repaired.pdf");
    EXPECT_EQ(savePanels[0].directory, inFolder());

    ASSERT_TRUE(job(0).outcome.has_value());
    const FileRepairOutcome& outcome = *job(0).outcome;
    EXPECT_EQ(outcome.outputURL, *saveAnswer);
    // The repair may end as repaired or partial. The test accepts both, but the phase, the status
    // text, the kind of message and its warnings section must all agree with the outcome.
    EXPECT_EQ(job(0).phase, outcome.state == RepairOutcomeState::repaired ? RepairTaskPhase::repaired
                                                                           : RepairTaskPhase::partial);
    EXPECT_EQ(job(0).statusText, rawValue(outcome.state));
    EXPECT_DOUBLE_EQ(job(0).progress, 1.0);
    EXPECT_TRUE(QFileInfo(*saveAnswer).size() > 0);
    EXPECT_EQ(contents(pdf), original);

    EXPECT_EQ(model->actionResultKind(), outcome.warnings.isEmpty() ? ActionResultKind::success : ActionResultKind::warning);
    EXPECT_TRUE(model->actionMessage()->startsWith(outcome.message + "\nSaved to: " + *saveAnswer));
    EXPECT_EQ(model->actionMessage()->contains("\n\nWarnings:\n"), !outcome.warnings.isEmpty());
    EXPECT_EQ(revealed, QList<QStringList>({{*saveAnswer}}));
    // The workspace now holds the diagnosis of the written copy.
    ASSERT_TRUE(model->repairDiagnostic().has_value());
    EXPECT_EQ(model->repairDiagnostic()->sourceURL, *saveAnswer);

    ASSERT_EQ(model->repairHistory().size(), 1);
    const RepairHistoryRecord& record = model->repairHistory().first();
    EXPECT_EQ(record.sourceName, "report.pdf");
    EXPECT_EQ(record.outputName, "report-repaired.pdf");
    EXPECT_EQ(record.kind(), FileRepairKind::pdfDocument);
    EXPECT_EQ(record.state(), outcome.state);
    EXPECT_EQ(record.outputURL(), *saveAnswer);
    EXPECT_GT(record.outputSizeBytes, 0);
    // The store is loaded afresh, which shows that the record was saved and not just kept in the
    // model.
    EXPECT_EQ(RepairHistoryStore::load(), model->repairHistory());
    EXPECT_FALSE(model->repairInProgress());
    EXPECT_FALSE(model->repairStatusText().has_value());

    // Open and reveal go to the copy while it exists, and warn once it is gone.
    model->openRepairOutput(*saveAnswer);
    EXPECT_EQ(opened, QStringList({*saveAnswer}));
    ASSERT_TRUE(QFile::remove(*saveAnswer));
    model->setShowActionAlert(false);
    model->revealRepairOutput(*saveAnswer);
    // Still the one reveal made by the export itself: the missing copy led to a warning instead.
    EXPECT_EQ(revealed.size(), 1);
    EXPECT_EQ(model->actionResultKind(), ActionResultKind::warning);
    EXPECT_EQ(model->actionMessage(), QStringLiteral("This repaired copy is no longer available at its saved location."));

    model->clearRepairHistory();
    EXPECT_TRUE(model->repairHistory().isEmpty());
    EXPECT_TRUE(RepairHistoryStore::load().isEmpty());
}

// The folder chosen for one export is where the next chooser opens, after a
// screen change too, for the rest of the session; a new session starts afresh.
TEST_F(RepairExportTest, TheChosenFolderIsOfferedAgainForTheSession)
{
    const QString pdf = brokenXrefPdf();
    const QString jpeg = truncatedJpeg();
    queue({pdf, jpeg});
    QDir().mkpath(outFolder());

    model->selectRepairJob(job(0));
    saveAnswer = outFolder() + "/report-repaired.pdf";
    ASSERT_TRUE(finished(model->exportRepairCopy()));
    ASSERT_EQ(savePanels.size(), 1);
    EXPECT_EQ(savePanels[0].directory, inFolder()) << "nothing chosen yet: beside the damaged file";

    model->setSelectedSidebarItem(SidebarItem::recovery);
    model->setSelectedSidebarItem(SidebarItem::repair);
    model->selectRepairJob(job(1));
    // A dismissed panel is enough here, since its starting folder is recorded anyway. It also
    // leaves the jpeg ready.
    saveAnswer = std::nullopt;
    ASSERT_TRUE(finished(model->exportRepairCopy()));
    ASSERT_EQ(savePanels.size(), 2);
    EXPECT_EQ(savePanels[1].directory, outFolder());
    openAnswers = {{}};
    // The jpeg is still ready, which this call needs: with no ready job the batch stops before it
    // opens a panel. The folder chosen in the save panel must carry over to this folder panel.
    ASSERT_TRUE(finished(model->exportAllRepairableCopies()));
    ASSERT_EQ(openPanels.size(), 1);
    EXPECT_EQ(openPanels[0].directory, outFolder());

    // Another run of the application opens where the panel itself chooses.
    model = std::make_unique<AppModel>();
    queue({jpeg});
    model->selectRepairJob(job(0));
    // saveAnswer is still empty, so the export ends at the panel. Earlier panels stay in the list,
    // hence last().
    ASSERT_TRUE(finished(model->exportRepairCopy()));
    EXPECT_EQ(savePanels.last().directory, inFolder());
}

// The output must be compared with the source as a file, not as text. The three answers spell the
// same photo.jpg directly, with a redundant "/./" and through a linked folder, and all three have
// to be refused.
TEST_F(RepairExportTest, TheSourceItselfIsNeverTheOutput)
{
    const QString jpeg = truncatedJpeg();
    const QByteArray original = contents(jpeg);
    queue({jpeg});
    const QString linkedFolder = env().home() + "/linked-in";
    ASSERT_TRUE(QFile::link(inFolder(), linkedFolder));

    for (const QString& answer : {jpeg, inFolder() + "/./photo.jpg", linkedFolder + "/photo.jpg"}) {
        SCOPED_TRACE(answer.toStdString());
        model->setShowActionAlert(false);
        saveAnswer = answer;
        ASSERT_TRUE(finished(model->exportRepairCopy()));
        EXPECT_EQ(model->actionResultKind(), ActionResultKind::failure);
        EXPECT_EQ(model->actionMessage(),
                  QStringLiteral("Choose a different output path. Sorvane never overwrites the original file."));
        // A refusal is not a failed repair: the job stays ready and can be exported again to
        // another path.
        EXPECT_EQ(job(0).phase, RepairTaskPhase::ready);
        EXPECT_FALSE(model->repairInProgress());
    }
    EXPECT_EQ(contents(jpeg), original);
    EXPECT_TRUE(model->repairHistory().isEmpty());
}

// A ZIP without its central directory fails diagnosis, so no repaired copy can be exported, yet
// its entries can still be extracted. The job then moves from failed to partial, and the result is
// reported as a warning because the archive itself was not repaired.
TEST_F(RepairExportTest, ExtractionWritesTheReadableEntriesIntoANewFolder)
{
    const QString zip = zipWithoutCentralDirectory();
    const QByteArray original = contents(zip);
    queue({zip});
    ASSERT_EQ(job(0).phase, RepairTaskPhase::failed);

    // A diagnostic that allows no repaired copy refuses the export with its advice.
    ASSERT_TRUE(finished(model->exportRepairCopy()));
    EXPECT_EQ(model->actionResultKind(), ActionResultKind::failure);
    EXPECT_EQ(model->actionMessage(), job(0).diagnostic->recommendedAction);
    EXPECT_TRUE(savePanels.isEmpty());

    openAnswers = {{outFolder()}};
    ASSERT_TRUE(finished(model->extractReadableRepairContents()));
    ASSERT_EQ(openPanels.size(), 1);
    EXPECT_EQ(openPanels[0].title, "Choose a folder for recovered contents");
    EXPECT_TRUE(openPanels[0].canChooseDirectories);
    EXPECT_FALSE(openPanels[0].canChooseFiles);
    EXPECT_TRUE(openPanels[0].canCreateDirectories);

    ASSERT_TRUE(job(0).outcome.has_value());
    const QString folder = job(0).outcome->outputURL;
    // The contents go into a folder of their own directly below the chosen one, not loose into it.
    EXPECT_EQ(QFileInfo(folder).absolutePath(), outFolder());
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(contents(folder + "/c.txt"), QByteArray("third entry"));
    EXPECT_EQ(contents(folder + "/notes/a.txt"), QByteArray(400, 'a'));
    EXPECT_EQ(job(0).phase, RepairTaskPhase::partial);
    EXPECT_EQ(job(0).statusText, "Readable contents extracted");
    EXPECT_EQ(model->actionResultKind(), ActionResultKind::warning);
    EXPECT_TRUE(model->actionMessage()->contains("\nSaved to: " + folder));
    EXPECT_EQ(revealed, QList<QStringList>({{folder}}));
    // Extraction leaves no history record, unlike an exported copy.
    EXPECT_TRUE(model->repairHistory().isEmpty());
    EXPECT_EQ(contents(zip), original);
}

// Four files are queued, but the cut video fails diagnosis, so three are ready. Two of those are
// called report.pdf in different folders and would both become report-repaired.pdf in the one
// output folder; the later one gets " (2)".
TEST_F(RepairExportTest, BatchRepairWritesEveryReadyJobWithUniqueNames)
{
    const QString first = brokenXrefPdf();
    const QString jpeg = truncatedJpeg();
    QDir().mkpath(inFolder() + "/other");
    const QString second = env().writeFile(inFolder() + "/other/report.pdf", contents(first));
    const QString cut = mp4CutBeforeIndex();
    queue({first, cut, jpeg, second});
    ASSERT_EQ(model->readyRepairJobCount(), 3);

    openAnswers = {{outFolder()}};
    ASSERT_TRUE(finished(model->exportAllRepairableCopies()));
    EXPECT_EQ(openPanels[0].title, "Choose a folder for repaired copies");

    const QStringList expected = {outFolder() + "/report-repaired.pdf", outFolder() + "/photo-repaired.jpg",
                                  outFolder() + "/report-repaired (2).pdf"};
    // A batch reveals its copies together in one call, in queue order, rather than one by one.
    ASSERT_EQ(revealed.size(), 1);
    EXPECT_EQ(revealed[0], expected);
    for (const QString& file : expected)
        EXPECT_GT(QFileInfo(file).size(), 0) << file.toStdString();
    EXPECT_EQ(model->actionResultKind(), ActionResultKind::success);
    EXPECT_EQ(model->actionMessage(), "Exported 3 repaired copies to " + outFolder() + ".");
    EXPECT_EQ(job(1).phase, RepairTaskPhase::failed);   // the cut video was not in the batch
    EXPECT_FALSE(job(1).outcome.has_value());
    EXPECT_EQ(model->repairHistory().size(), 3);
    // Newest first.
    EXPECT_EQ(model->repairHistory().first().outputName, "report-repaired (2).pdf");
    // Exported jobs are no longer ready, so another batch would not pick them up again.
    EXPECT_EQ(model->readyRepairJobCount(), 0);
}

// The queue order sets the scene: the PDF is finished, the video hangs in the stalled ffmpeg, and
// the jpeg has not been started when the cancel arrives. Each job must end differently: with an
// outcome, cancelled, and still ready.
TEST_F(RepairExportTest, ACancelledBatchIsAWarningThatCountsTheCopiesWritten)
{
    useStalledFfmpeg();
    const QString pdf = brokenXrefPdf();
    const QString video = makeVideo(inFolder() + "/movie.mp4", 1);
    const QString jpeg = truncatedJpeg();
    const QByteArray originals[] = {contents(pdf), contents(video), contents(jpeg)};
    queue({pdf, video, jpeg});
    ASSERT_EQ(model->readyRepairJobCount(), 3);

    openAnswers = {{outFolder()}};
    const QFuture<void> batch = model->exportAllRepairableCopies();
    ASSERT_TRUE(waitUntil([&] { return job(1).phase == RepairTaskPhase::repairing; }, 120000));
    EXPECT_TRUE(model->repairInProgress());
    // Either wording may be showing at this moment; both count the video as second of three.
    EXPECT_TRUE(model->repairStatusText()->startsWith("2/3: ") || model->repairStatusText()->startsWith("Repairing 2 of 3: "));
    model->cancelRepair();
    ASSERT_TRUE(finished(batch));

    EXPECT_NE(job(0).phase, RepairTaskPhase::repairing);
    EXPECT_TRUE(job(0).outcome.has_value());
    EXPECT_EQ(job(1).phase, RepairTaskPhase::cancelled);
    EXPECT_EQ(job(1).statusText, "Repair cancelled");
    EXPECT_EQ(job(2).phase, RepairTaskPhase::ready);
    EXPECT_EQ(model->actionResultKind(), ActionResultKind::warning);
    EXPECT_EQ(model->actionMessage(), "Batch repair cancelled. Exported 1 repaired copy before cancellation.");
    // Copies finished before the cancel are kept and revealed, while the interrupted video leaves
    // no file under its output name.
    EXPECT_EQ(revealed, QList<QStringList>({{outFolder() + "/report-repaired.pdf"}}));
    EXPECT_FALSE(QFileInfo::exists(outFolder() + "/movie-repaired.mp4"));
    EXPECT_EQ(model->repairHistory().size(), 1);
    EXPECT_FALSE(model->repairInProgress());
    EXPECT_FALSE(model->repairStatusText().has_value());
    EXPECT_EQ(contents(pdf), originals[0]);
    EXPECT_EQ(contents(video), originals[1]);
    EXPECT_EQ(contents(jpeg), originals[2]);
}

// The batch starts with three ready jobs and loses the last while the second is running. The
// ffmpeg script loops until the release file exists and then exits with 1, so the test decides
// when the video repair fails.
TEST_F(RepairExportTest, ABatchSkipsJobsRemovedWhileItRuns)
{
    // A remux that fails once the test lets it go on.
    const QString release = env().root() + "/release";
    addToolScript(QStringLiteral("ffmpeg"), "while [ ! -e '" + release.toUtf8() + "' ]; do sleep 0.05; done\nexit 1\n");
    const QString pdf = brokenXrefPdf();
    const QString video = makeVideo(inFolder() + "/movie.mp4", 1);
    const QString jpeg = truncatedJpeg();
    queue({pdf, video, jpeg});
    ASSERT_EQ(model->readyRepairJobCount(), 3);

    openAnswers = {{outFolder()}};
    const QFuture<void> batch = model->exportAllRepairableCopies();
    ASSERT_TRUE(waitUntil([&] { return job(1).phase == RepairTaskPhase::repairing; }, 120000));
    // The job has to go before the release file is written; the other way round, the batch could
    // reach the jpeg first.
    model->removeRepairJob(job(2));
    env().writeFile(release, "go");
    ASSERT_TRUE(finished(batch));

    ASSERT_EQ(model->repairJobs().size(), 2);
    EXPECT_EQ(job(1).phase, RepairTaskPhase::failed);
    EXPECT_EQ(job(1).statusText, "Could not export repaired copy");
    EXPECT_FALSE(QFileInfo::exists(outFolder() + "/photo-repaired.jpg"));
    EXPECT_EQ(model->actionResultKind(), ActionResultKind::warning);
    // The removed job counts neither as exported nor as failed, so the message names the video
    // alone.
    EXPECT_EQ(model->actionMessage(), "Exported 1 repaired copy. Could not repair: movie.mp4.");
    EXPECT_EQ(model->repairHistory().size(), 1);
}

TEST_F(RepairExportTest, CancellingASingleExportKeepsItsProgressAndWarns)
{
    useStalledFfmpeg();
    const QString video = makeVideo(inFolder() + "/movie.mp4", 1);
    queue({video});
    saveAnswer = outFolder() + "/movie-repaired.mp4";
    const QFuture<void> exporting = model->exportRepairCopy();
    ASSERT_TRUE(waitUntil([&] { return job(0).progress > 0.05; }, 120000));
    // Read before the cancel: the job must keep the progress it had reached, not fall back to 0 or
    // jump to 1.
    const double progress = job(0).progress;
    model->cancelRepair();
    // Checked before waiting for the future, because the line is cleared once the export has
    // ended.
    EXPECT_EQ(model->repairStatusText(), QStringLiteral("Cancelling repair"));
    ASSERT_TRUE(finished(exporting));

    EXPECT_EQ(job(0).phase, RepairTaskPhase::cancelled);
    // A single export ends this text with a full stop; a cancelled job in a batch has the same
    // words without one.
    EXPECT_EQ(job(0).statusText, "Repair cancelled.");
    EXPECT_DOUBLE_EQ(job(0).progress, progress);
    EXPECT_EQ(model->actionResultKind(), ActionResultKind::warning);
    EXPECT_EQ(model->actionMessage(), QStringLiteral("Repair cancelled."));
    EXPECT_FALSE(QFileInfo::exists(*saveAnswer));
    EXPECT_TRUE(revealed.isEmpty());
    EXPECT_FALSE(model->repairStatusText().has_value());

    // With nothing running the line says so until the next operation ends.
    model->cancelRepair();
    EXPECT_EQ(model->repairStatusText(), QStringLiteral("Cancelling repair"));
}

// Removing a job does not stop its export. The export must still find its own job by identity when
// it ends: the jpeg moves from index 1 to 0, and a result stored by position would land on it.
TEST_F(RepairExportTest, AnExportWhoseJobWasRemovedChangesNoOtherJob)
{
    const QString pdf = brokenXrefPdf();
    const QString jpeg = truncatedJpeg();
    queue({pdf, jpeg});
    // A copy, because the removal shifts the positions and job(1) no longer exists afterwards.
    const FileRepairJob other = job(1);
    saveAnswer = outFolder() + "/report-repaired.pdf";
    const QFuture<void> exporting = model->exportRepairCopy();
    ASSERT_TRUE(model->repairInProgress());
    model->removeRepairJob(job(0));
    ASSERT_TRUE(finished(exporting));

    ASSERT_EQ(model->repairJobs().size(), 1);
    EXPECT_EQ(job(0).id, other.id);
    EXPECT_EQ(job(0).phase, RepairTaskPhase::ready);
    EXPECT_FALSE(job(0).outcome.has_value());
    ASSERT_TRUE(model->repairDiagnostic().has_value());
    // With its own job gone, the export must not replace the diagnosis on show with that of the
    // written copy, as it does when the job is still there.
    EXPECT_EQ(model->repairDiagnostic()->sourceURL, jpeg);
    // The copy was still written, shown and recorded.
    EXPECT_EQ(revealed, QList<QStringList>({{*saveAnswer}}));
    EXPECT_EQ(model->repairHistory().size(), 1);
}

// Two ways of doing nothing: without a ready job the batch explains itself and opens no panel,
// while a dismissed panel ends in silence, with no message and the jobs still ready.
TEST_F(RepairExportTest, NothingReadyAndDismissedPanelsChangeNothing)
{
    ASSERT_TRUE(finished(model->exportAllRepairableCopies()));
    EXPECT_EQ(model->actionResultKind(), ActionResultKind::info);
    EXPECT_EQ(model->actionMessage(), QStringLiteral("Add and diagnose at least one repairable file first."));
    EXPECT_TRUE(openPanels.isEmpty());

    queue({truncatedJpeg(), brokenXrefPdf()});
    // Lowered first, so that an alert seen below could come only from the dismissed panels.
    model->setShowActionAlert(false);
    ASSERT_TRUE(finished(model->exportAllRepairableCopies()));
    ASSERT_TRUE(finished(model->exportRepairCopy()));
    EXPECT_EQ(openPanels.size(), 1);
    EXPECT_EQ(savePanels.size(), 1);
    EXPECT_FALSE(model->showActionAlert());
    EXPECT_EQ(job(0).phase, RepairTaskPhase::ready);
    EXPECT_EQ(job(1).phase, RepairTaskPhase::ready);
    EXPECT_FALSE(model->repairInProgress());
}

} // namespace
} // namespace sorvane::test
