/*
 * Checks the widgets of the repair screen against a live AppModel. A test changes the model and
 * reads the widgets, or clicks, drops and types on the widgets and reads the model; the row texts
 * are checked alone, from jobs built by hand. Several tests share one queue of five mixed results
 * and address its jobs by position. Panels and buttons that do not apply are null, so tests ask
 * the screen for them again after each change instead of keeping pointers.
 */
#include "RepairWorkspaceFixtures.h"

#include "support/ThemeSwitch.h"
#include "core/AppLanguage.h"
#include "repairworkspace/FileDropCard.h"
#include "repairworkspace/RepairDetailPanels.h"
#include "repairworkspace/RepairQueuePanel.h"
#include "repairworkspace/RepairQueueRow.h"
#include "repairworkspace/RepairWorkspacePanel.h"
#include "repairworkspace/ZadiDezurEziView.h"
#include "shell/DetailRouter.h"
#include "shell/EmptyStateCard.h"
#include "support/Screenshots.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace sorvane::test {
namespace {

// Fills just the fields that a test varies plus a fixed path that is never opened. The findings
// come by value and are moved in; left out, the list is empty.
FileRepairDiagnostic diagnosticOf(FileRepairKind kind, bool canRepair, QList<RepairFinding> findings = {})
{
    FileRepairDiagnostic diagnostic;
    diagnostic.sourceURL = QStringLiteral("/in/file");
    diagnostic.kind = kind;
    diagnostic.canAttemptRepair = canRepair;
    diagnostic.findings = std::move(findings);
    return diagnostic;
}

TEST(RepairQueueRowText, StatusLineAndBadgeFollowThePhaseAndLanguage)
{
    const FileRepairDiagnostic passedZip = diagnosticOf(
        FileRepairKind::zipArchive, true, {RepairFinding("Archive test", "ok", RepairFindingLevel::ok)});
    const FileRepairDiagnostic pdf = diagnosticOf(FileRepairKind::pdfDocument, true);
    struct Case {
        const char* name;
        FileRepairJob job;
        QString language;
        QString status;
        QString badge;
    };
    const QString zh = QStringLiteral("简体中文");
    // Shows when the model's own text gives way. A ready ZIP with a passed check ignores its text
    // "x", and a ready PDF shows "Ready" instead of "Copy export available". While diagnosing or
    // after a failed diagnosis the text is shown as it is. "Français" gets English words, as a
    // language without its own texts does here.
    const Case cases[] = {
        {"ready zip read check passed", FileRepairJob("/in/a.zip", passedZip, {}, RepairTaskPhase::ready, "x"), "English",
         "No structural damage detected", "Readable"},
        {"the same in Chinese", FileRepairJob("/in/a.zip", passedZip, {}, RepairTaskPhase::ready, "x"), zh, "未发现结构损坏",
         "读取正常"},
        {"ready pdf", FileRepairJob("/in/a.pdf", pdf, {}, RepairTaskPhase::ready, "Copy export available"), "English", "Ready",
         "Ready"},
        {"diagnosing in English shows the model's text",
         FileRepairJob("/in/a.pdf", {}, {}, RepairTaskPhase::diagnosing, "Inspecting structure"), "Français",
         "Inspecting structure", "Diagnosing"},
        {"queued in Chinese shows the phase", FileRepairJob("/in/a.pdf"), zh, title(RepairTaskPhase::queued, zh),
         title(RepairTaskPhase::queued, zh)},
        {"failed diagnosis", FileRepairJob("/in/a.pdf", {}, {}, RepairTaskPhase::failed, "Diagnosis failed"), "English",
         "Diagnosis failed", "Could not repair"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both texts come from static functions of job and language, so no widget or model is
        // needed.
        EXPECT_EQ(RepairQueueRow::statusLine(c.job, c.language), c.status);
        EXPECT_EQ(RepairQueueRow::badgeWord(c.job, c.language), c.badge);
    }
    // The bar belongs to phases in which work is running; a failed job has come to its end and
    // shows none.
    EXPECT_TRUE(RepairQueueRow::showsProgress(FileRepairJob("/a", {}, {}, RepairTaskPhase::verifying)));
    EXPECT_FALSE(RepairQueueRow::showsProgress(FileRepairJob("/a", {}, {}, RepairTaskPhase::failed)));
}

class RepairScreenTest : public RepairWorkspaceTest {
protected:
    // The screen refers to the fixture's model. Held as a local of the test, it is destroyed
    // before the fixture and so never outlives that model.
    std::unique_ptr<ZadiDezurEziView> makeScreen()
    {
        auto screen = std::make_unique<ZadiDezurEziView>(*model);
        // A fixed size keeps row positions and pictures independent of the default size of the
        // widget.
        screen->resize(1280, 900);
        return screen;
    }
    // A queue of mixed results: a ready PDF with an exported copy, a ZIP that only
    // allows extraction, a video cut before its index, a truncated picture and a
    // file that could not be diagnosed.
    void queueMixedResults()
    {
        const QString pdf = brokenXrefPdf();
        // The order sets the positions other tests rely on: 0 PDF, 1 ZIP, 2 video, 3 picture, 4
        // empty document. ASSERT_TRUE requires a void function, and a failure leaves only this
        // helper, not the test that called it.
        ASSERT_TRUE(finished(model->addRepairFiles({pdf, zipWithoutCentralDirectory(), mp4CutBeforeIndex(),
                                                    truncatedJpeg(), inFile("empty.docx", QByteArray())})));
        // The answer for the save panel must be set before the export asks for it. The export
        // works on the selected job, hence the selection of the PDF.
        saveAnswer = outFolder() + "/report-repaired.pdf";
        model->selectRepairJob(job(0));
        ASSERT_TRUE(finished(model->exportRepairCopy()));
        // The empty document and the export each raise an alert; it is put away so that callers
        // start without one.
        model->setShowActionAlert(false);
    }
    // Gives null when no child has the name and type, which tests use to show that a part is
    // absent.
    template <typename T>
    static T* named(QWidget* root, const char* name)
    {
        return root->findChild<T*>(QString::fromLatin1(name));
    }
};

TEST_F(RepairScreenTest, Screenshots)
{
    queueMixedResults();
    for (const ScreenshotVariant& v : screenshotVariants()) {
        SCOPED_TRACE(v.suffix().toStdString());
        // Theme, language and selection are set before the screen is built, so that it is made in
        // the variant from its first layout on.
        ThemeSwitch theme(v.theme);
        model->setLanguage(v.language);
        model->selectRepairJob(job(0));
        auto screen = makeScreen();
        // Both cards start collapsed on a new screen, so they are opened for each variant.
        screen->workspacePanel()->findingsPanel()->setExpanded(true);
        screen->workspacePanel()->historyPanel()->setExpanded(true);
        saveScreenshot(screen.get(), QStringLiteral("repair-queue-exported-") + v.suffix());
        model->selectRepairJob(job(1));
        saveScreenshot(screen.get(), QStringLiteral("repair-queue-extractable-") + v.suffix());
        model->selectRepairJob(job(3));
        saveScreenshot(screen.get(), QStringLiteral("repair-queue-picture-") + v.suffix());
    }
    // The last variant may have left another language, while the picture of the empty screen is
    // named as English.
    model->setLanguage("English");
    while (!model->repairJobs().isEmpty())
        model->removeRepairJob(job(0));
    auto screen = makeScreen();
    saveScreenshot(screen.get(), QStringLiteral("repair-empty-en-light"));
}

TEST_F(RepairScreenTest, HeaderButtonsFollowTheReadyCountAndTheBusyFlags)
{
    auto screen = makeScreen();
    // With nothing ready the button does not exist at all; it is not merely disabled.
    EXPECT_EQ(screen->exportAllButton(), nullptr);
    EXPECT_EQ(screen->queuePanel()->countText(), "0");
    EXPECT_NE(screen->queuePanel()->emptyState(), nullptr);
    EXPECT_TRUE(screen->addFilesButton()->isEnabled());

    const QFuture<void> pass = model->addRepairFiles({truncatedJpeg()});
    // Checked before any waiting, so the buttons must be disabled by the time the call returns.
    // Both ways to add files are locked, the header's and the drop card's.
    EXPECT_FALSE(screen->addFilesButton()->isEnabled());
    EXPECT_FALSE(screen->queuePanel()->dropCard()->chooseButton()->isEnabled());
    ASSERT_TRUE(finished(pass));
    EXPECT_EQ(screen->exportAllButton(), nullptr);   // one ready job is not a batch

    ASSERT_TRUE(finished(model->addRepairFiles({brokenXrefPdf(), mp4CutBeforeIndex()})));
    ASSERT_NE(screen->exportAllButton(), nullptr);
    // The picture and the PDF are ready, the cut video is not: 2 on the button, while the queue's
    // count includes all 3.
    EXPECT_EQ(screen->exportAllButton()->text(), "Export All Ready (2)");
    EXPECT_TRUE(screen->exportAllButton()->isEnabled());
    EXPECT_EQ(screen->queuePanel()->countText(), "3");
    EXPECT_EQ(screen->queuePanel()->emptyState(), nullptr);
    EXPECT_EQ(screen->queuePanel()->list()->model()->rowCount(), 3);

    // The header's buttons reach the model: the chooser, then the batch.
    openAnswers = {{}, {outFolder()}};
    screen->addFilesButton()->click();
    ASSERT_EQ(openPanels.size(), 1);
    screen->exportAllButton()->click();
    // The busy flag alone could also be false before the export has begun; the alert marks that it
    // has ended.
    ASSERT_TRUE(waitUntil([&] { return !model->repairInProgress() && model->showActionAlert(); }, 120000));
    EXPECT_EQ(model->actionMessage(), "Exported 2 repaired copies to " + outFolder() + ".");
}

TEST_F(RepairScreenTest, DroppedFilesAreAddedOneCallEach)
{
    auto screen = makeScreen();
    screen->show();
    FileDropCard* card = screen->queuePanel()->dropCard();
    const QString pdf = brokenXrefPdf();
    const QString jpeg = truncatedJpeg();

    QMimeData text;
    text.setText("not a file");
    // The events are built by hand and sent straight to the card, so they are handled before
    // sendEvent returns and need no real drag.
    QDragEnterEvent plain(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(card, &plain);
    EXPECT_FALSE(plain.isAccepted());
    EXPECT_FALSE(card->isDropTargeted());

    QMimeData files;
    // Four URLs lead to two jobs: the folder is not a file, and the PDF's second call finds it
    // already queued. Passed together in one call, the repeated path would give two jobs.
    files.setUrls({QUrl::fromLocalFile(pdf), QUrl::fromLocalFile(inFolder()), QUrl::fromLocalFile(jpeg),
                   QUrl::fromLocalFile(pdf)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(card, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(card->isDropTargeted());
    // Accepting the drag marked the card as a target; the drop has to take that mark away again.
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(card, &drop);
    EXPECT_FALSE(card->isDropTargeted());
    // The drop returns before anything is queued.
    EXPECT_TRUE(model->repairJobs().isEmpty());
    // The size is part of the condition because the model is also idle before the first dropped
    // file is added.
    ASSERT_TRUE(waitUntil([&] { return model->repairJobs().size() == 2 && !model->isDiagnosingRepair(); }, 120000));
    EXPECT_EQ(job(0).sourceURL, pdf);
    EXPECT_EQ(job(1).sourceURL, jpeg);
}

TEST_F(RepairScreenTest, RowsSelectAndRemoveTheirJobs)
{
    ASSERT_TRUE(finished(model->addRepairFiles({brokenXrefPdf(), truncatedJpeg(), zipWithoutCentralDirectory()})));
    auto screen = makeScreen();
    screen->show();
    QListView* list = screen->queuePanel()->list();
    const QRect second = list->visualRect(list->model()->index(1, 0));
    // The point lies inside the row but away from its remove button, so the click selects.
    screen->queuePanel()->clickRow(second.topLeft() + QPoint(40, 20));
    EXPECT_EQ(model->selectedRepairJobID(), job(1).id);
    EXPECT_EQ(screen->workspacePanel()->summaryCard()->findChild<QLabel*>("jobTitle")->text(), "photo.jpg");

    // The button's place is asked from the row's own geometry function, so the test follows when
    // the layout moves it.
    const QRect remove = RepairQueueRow::removeButtonRect(
        QRect(second.topLeft(), QSize(second.width(), RepairQueueRow::rowHeight)));
    screen->queuePanel()->clickRow(remove.center());
    // The selected picture is gone: the ZIP moves up to index 1 and the selection falls back on
    // the first job.
    ASSERT_EQ(model->repairJobs().size(), 2);
    EXPECT_EQ(job(1).title(), "photos.zip");
    EXPECT_EQ(model->selectedRepairJobID(), job(0).id);
    EXPECT_EQ(list->model()->rowCount(), 2);
}

// A queue longer than the screen's height scrolls inside the space the screen
// has, three rows at least (a short window scrolls the page): at the end of the
// list its last row is whole on view.
TEST_F(RepairScreenTest, TheLastQueuedRowScrollsWhollyIntoView)
{
    QStringList files;
    // Empty files are enough, since a job whose diagnosis fails keeps its row too. Each needs its
    // own name.
    for (int i = 0; i < 12; ++i)
        files << inFile(QStringLiteral("empty-%1.docx").arg(i), QByteArray());
    ASSERT_TRUE(finished(model->addRepairFiles(files)));
    // The window holds the screen as the main window does.
    for (const QSize size : {QSize(1000, 560), QSize(1280, 900)}) {
        SCOPED_TRACE(size.height());
        // Declared before the window because the factory writes to it by reference. It stays null
        // until the router builds the screen, so setSelection must come before the first use.
        ZadiDezurEziView* screen = nullptr;
        DetailRouter window([&](SidebarItem) { return screen = new ZadiDezurEziView(*model); });
        window.setSelection(SidebarItem::repair);
        window.setFixedSize(size);
        window.show();
        QListView* list = screen->queuePanel()->list();
        ASSERT_TRUE(waitUntil([&] { return list->isVisible() && list->viewport()->height() > 0; }));
        // Rows are laid out after the list shows: scrolled to its end once they are,
        // the last row ends inside the list.
        EXPECT_TRUE(waitUntil([&] {
            list->scrollToBottom();
            const QRect last = list->visualRect(list->model()->index(list->model()->rowCount() - 1, 0));
            return last.top() >= 0 && last.top() + RepairQueueRow::rowHeight <= list->viewport()->height();
        }));
        // The point one step below the viewport's last pixel row, in the screen's coordinates. It
        // may therefore equal the screen's height, but not pass it.
        const QPoint viewportBottom = list->viewport()->mapTo(screen, QPoint(0, list->viewport()->height()));
        EXPECT_LE(viewportBottom.y(), screen->height()) << "the list's scrolling area ends inside the screen";
        EXPECT_GE(list->viewport()->height(), 3 * RepairQueueRow::rowHeight);
    }
}

// The queue follows the keyboard: Tab reaches it on the chosen file and the
// arrows choose the file they land on.
TEST_F(RepairScreenTest, TheQueueFollowsTheArrows)
{
    ASSERT_TRUE(finished(model->addRepairFiles({brokenXrefPdf(), truncatedJpeg(), zipWithoutCentralDirectory()})));
    // Chosen before the screen exists, so the list has to take its current row from the model when
    // it is built.
    model->selectRepairJob(job(1));
    auto screen = makeScreen();
    screen->show();
    screen->activateWindow();
    // A widget has the keyboard focus only in the active window, so the focus check below depends
    // on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
    QListView* list = screen->queuePanel()->list();
    list->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(list->hasFocus());
    EXPECT_EQ(list->currentIndex().row(), 1);
    // From row 1, Down goes to 2, Home to 0, and Up at row 0 stays there instead of wrapping to
    // the end.
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(model->selectedRepairJobID(), job(2).id);
    QTest::keyClick(list, Qt::Key_Home);
    EXPECT_EQ(model->selectedRepairJobID(), job(0).id);
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(model->selectedRepairJobID(), job(0).id);
}

TEST_F(RepairScreenTest, TheSummaryCardOffersWhatTheDiagnosisAllows)
{
    queueMixedResults();
    auto screen = makeScreen();
    // Asks for the card on every use, so that a card replaced after a change is not read through
    // an old pointer.
    auto card = [&] { return screen->workspacePanel()->summaryCard(); };

    // The exported PDF: export again, open and reveal its copy.
    ASSERT_NE(card()->exportButton(), nullptr);
    EXPECT_EQ(card()->extractButton(), nullptr);
    EXPECT_EQ(card()->cancelButton(), nullptr);
    ASSERT_NE(card()->openButton(), nullptr);
    EXPECT_EQ(card()->openButton()->text(), "Open Verified Copy");
    // Drops anything recorded earlier, so that the list holds exactly the one call made by this
    // click.
    revealed.clear();
    card()->revealButton()->click();
    EXPECT_EQ(revealed, QList<QStringList>({{outFolder() + "/report-repaired.pdf"}}));
    EXPECT_EQ(named<QLabel>(card(), "outputName")->text(), "report-repaired.pdf");

    // The ZIP without a central directory: only the rescue.
    model->selectRepairJob(job(1));
    EXPECT_EQ(card()->exportButton(), nullptr);
    ASSERT_NE(card()->extractButton(), nullptr);
    EXPECT_NE(named<QWidget>(card(), "rescuePill"), nullptr);
    EXPECT_EQ(named<QLabel>(card(), "statusWord")->text(), "Could not repair");
    // The cut entry list and the rescue do not contradict each other.
    EXPECT_FALSE(named<QLabel>(card(), "jobSummary")->text().contains("will not extract"));
    EXPECT_EQ(named<RepairViewParts::Pill>(card(), "readinessBadge")->text(), "Diagnosis only");
    // Extraction asks for a folder, not for a file name, so its answer goes into openAnswers and
    // not into saveAnswer.
    openAnswers = {{outFolder()}};
    card()->extractButton()->click();
    // Waits for the outcome of this job by position; the exported PDF at 0 has had its own since
    // the queue was set up.
    ASSERT_TRUE(waitUntil([&] { return job(1).outcome.has_value() && !model->repairInProgress(); }, 120000));
    ASSERT_NE(card()->openButton(), nullptr);
    EXPECT_EQ(card()->openButton()->text(), "Open Recovered Contents");
    // After the rescue the header and the preview say what it did.
    EXPECT_EQ(named<QWidget>(card(), "rescuePill"), nullptr);
    EXPECT_EQ(named<RepairViewParts::Pill>(card(), "readinessBadge")->text(), "Contents extracted");
    EXPECT_EQ(named<QLabel>(card(), "jobSummary")->text(), job(1).outcome->message);
    for (const QLabel* label : screen->findChildren<QLabel*>())
        EXPECT_NE(label->text(), "No entry list available yet.");

    // A file whose diagnosis failed: the top row only, the preview and the history.
    model->selectRepairJob(job(4));
    EXPECT_EQ(named<QWidget>(card(), "readinessBadge"), nullptr);
    EXPECT_EQ(card()->exportButton(), nullptr);
    // With no diagnostic to sum up, the card shows the path of the file.
    EXPECT_EQ(named<QLabel>(card(), "jobSummary")->text(), job(4).sourceURL);
    EXPECT_EQ(screen->workspacePanel()->findingsPanel(), nullptr);
    // The history does not depend on the selected job: it holds the export made while the queue
    // was set up.
    EXPECT_NE(screen->workspacePanel()->historyPanel(), nullptr);

    // Chinese texts.
    model->setLanguage(QStringLiteral("简体中文"));
    model->selectRepairJob(job(0));
    EXPECT_EQ(card()->openButton()->text(), "打开导出内容");
    EXPECT_EQ(card()->exportButton()->text(), "导出验证副本");
}

TEST_F(RepairScreenTest, TheHeaderFollowsAnExportThatFailed)
{
    const QString pdf = brokenXrefPdf();
    ASSERT_TRUE(finished(model->addRepairFiles({pdf})));
    auto screen = makeScreen();
    auto card = [&] { return screen->workspacePanel()->summaryCard(); };
    model->selectRepairJob(job(0));
    EXPECT_EQ(named<RepairViewParts::Pill>(card(), "readinessBadge")->text(), "Export available");

    // The file is replaced by one no tool can read before the export runs.
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Header and end marker look like a PDF, but nothing between them can be read as objects to
    // rebuild from.
    file.write("%PDF-1.4\n" + QByteArray(3000, 'x') + "\ntrailer\n<< >>\n%%EOF\n");
    // Closing writes the buffered bytes to disk, where the export reads them.
    file.close();
    saveAnswer = outFolder() + "/report-repaired.pdf";
    // The future also finishes when the export fails, so the result has to be read from the job's
    // phase.
    ASSERT_TRUE(finished(model->exportRepairCopy()));
    EXPECT_EQ(job(0).phase, RepairTaskPhase::failed);
    EXPECT_EQ(named<RepairViewParts::Pill>(card(), "readinessBadge")->text(), "Export failed");
    EXPECT_EQ(card()->openButton(), nullptr);
    // No tool's own words in what the user reads.
    EXPECT_FALSE(model->actionMessage()->contains("qpdf:")) << model->actionMessage()->toStdString();
    EXPECT_FALSE(job(0).errorMessage->contains("trailer")) << job(0).errorMessage->toStdString();
}

TEST_F(RepairScreenTest, CollapsibleCardsKeepTheirStateWhileTheyStayPlaced)
{
    queueMixedResults();
    auto screen = makeScreen();
    RepairWorkspacePanel* workspace = screen->workspacePanel();
    ASSERT_NE(workspace->findingsPanel(), nullptr);
    EXPECT_FALSE(workspace->findingsPanel()->isExpanded());
    EXPECT_FALSE(workspace->historyPanel()->isExpanded());
    workspace->findingsPanel()->disclosure()->click();
    workspace->historyPanel()->disclosure()->click();
    // Job 0 was exported, so its findings carry the outcome; job 3 has none, and the pill
    // disappears there while the card stays open.
    ASSERT_NE(workspace->findingsPanel()->findChild<QWidget*>("outcomeStatePill"), nullptr);
    EXPECT_FALSE(workspace->findingsPanel()->findChild<QLabel*>("outcomeReport")->text().isEmpty());

    model->selectRepairJob(job(3));   // also diagnosed: the cards stay open
    EXPECT_TRUE(workspace->findingsPanel()->isExpanded());
    EXPECT_TRUE(workspace->historyPanel()->isExpanded());
    EXPECT_EQ(workspace->findingsPanel()->findChild<QWidget*>("outcomeStatePill"), nullptr);

    // Leaving the layout is what loses the state. A change between two diagnosed jobs keeps the
    // card, but once job 4 has removed it, job 1 gets a new, collapsed one.
    model->selectRepairJob(job(4));   // no diagnosis: the findings card leaves
    EXPECT_EQ(workspace->findingsPanel(), nullptr);
    model->selectRepairJob(job(1));   // and comes back collapsed
    EXPECT_FALSE(workspace->findingsPanel()->isExpanded());

    // The history shows the five newest and clears at once.
    for (int i = 0; i < 6; ++i) {
        saveAnswer = outFolder() + QString("/copy-%1.pdf").arg(i);
        // Job 1 was selected last and offers no export, so the PDF has to be selected again.
        model->selectRepairJob(job(0));
        ASSERT_TRUE(finished(model->exportRepairCopy()));
    }
    EXPECT_EQ(model->repairHistory().size(), 7);
    EXPECT_EQ(workspace->historyPanel()->findChildren<QWidget*>("historyRow").size(), RepairHistoryPanel::shownRecords);
    // copy-5 is the newest export and so stands in the first row; copy-4 below it still exists.
    QFile::remove(outFolder() + "/copy-5.pdf");
    // Setting the same records again makes the panel check on disk which outputs are still there.
    model->setRepairHistory(model->repairHistory());
    const auto reveals = workspace->historyPanel()->findChildren<QToolButton*>("revealHistoryOutput");
    ASSERT_EQ(reveals.size(), 5);
    EXPECT_FALSE(reveals.first()->isEnabled());
    EXPECT_EQ(reveals.first()->toolTip(), "Output is no longer available");
    EXPECT_TRUE(reveals.at(1)->isEnabled());
    workspace->historyPanel()->findChild<QPushButton*>("clearHistoryButton")->click();
    // With no records left the whole panel goes, so pointers into it must not be used after the
    // click.
    EXPECT_EQ(workspace->historyPanel(), nullptr);
}

TEST_F(RepairScreenTest, ThePictureTileReadsTheSourceEachTimeItIsBuilt)
{
    const QString jpeg = truncatedJpeg();
    const QString pdf = brokenXrefPdf();
    const QString zip = zipWithoutCentralDirectory();
    ASSERT_TRUE(finished(model->addRepairFiles({jpeg, pdf, zip})));

    // Even the truncated picture yields an image, since the part that is there can be decoded.
    EXPECT_FALSE(FileVisualPreview::image(job(0)).isNull());
    const QImage page = FileVisualPreview::image(job(1));
    ASSERT_FALSE(page.isNull());
    // The page is scaled down to fit the tile's limits of 340 by 240.
    EXPECT_LE(page.width(), 340);
    EXPECT_LE(page.height(), 240);
    EXPECT_TRUE(FileVisualPreview::image(job(2)).isNull());

    ASSERT_TRUE(QFile::remove(jpeg));
    // The job itself has not changed, only the file is gone: the image is read from disk on each
    // call and not remembered.
    EXPECT_TRUE(FileVisualPreview::image(job(0)).isNull());
    QWidget parent;
    for (const QString language : {QStringLiteral("English"), QStringLiteral("简体中文")}) {
        // Tile and parent both may delete the tile. The inner scope ends first, and deleting a
        // child takes it off its parent's list, so it is deleted once.
        std::unique_ptr<QWidget> tile(FileVisualPreview::make(job(0), language, &parent));
        ASSERT_NE(tile->findChild<QLabel*>("placeholderKind"), nullptr);
        EXPECT_EQ(tile->findChild<QLabel*>("placeholderKind")->text(), pickText(language, "Image", "图片"));
    }
}

} // namespace
} // namespace sorvane::test
