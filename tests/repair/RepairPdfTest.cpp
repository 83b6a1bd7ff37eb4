/*
 * Exercises PDF reading, diagnosis and repair on a healthy three-page file, damaged forms of it,
 * and handwritten files whose pages share one font object. Repair has two routes: qpdf rebuilds
 * the structure, and when it is absent, fails or yields a copy that does not pass its check,
 * poppler rewrites the pages it can read. The tests choose the route through the bundle's tools
 * folder, then compare the page texts of the copy with the originals and the source bytes with
 * what was written. Diagnosis and repair are held to the same verdict and the same wording for
 * files that cannot be saved.
 */
#include "platform/Locations.h"
#include "platform/PdfDocument.h"
#include "RepairMediaFixtures.h"
#include "repair/ZadiDezurEziEngineMedia.h"

#include <QCryptographicHash>
#include <QFile>
#include <QDir>
#include <QFileInfo>

using namespace sorvane;
namespace Engine = sorvane::ZadiDezurEziEngine;
using platform::PdfDocument;

namespace {

// The pages have different words, so a page that is lost, repeated or out of order shows up when
// the lists are compared.
const QStringList threeTextPages = {"Alpha page one", "Beta page two", "Gamma page three"};

// A PDF cut before the object that leads to its pages.
QByteArray cutBeforeCatalog(const QByteArray& pdf)
{
    // Finds the last /Catalog, then the " obj" that opens the object around it. Going back three
    // more characters drops the generation, a space and the last digit of the object number: for
    // "7 0 obj" the cut falls just before the 7.
    const qsizetype catalog = pdf.lastIndexOf("/Catalog");
    return pdf.left(pdf.lastIndexOf(" obj", catalog) - 3);
}

// Used for the diagnosis's recommendation and for the repair's error alike, so the two cannot
// drift apart unnoticed.
const QString cutShortText = QStringLiteral(
    "This PDF ends before its structure is complete and no readable pages were found in what arrived, so no copy can be "
    "made. Ask for a new copy of the file.");

// A file that does not open gives an empty list, and a page without text gives "<missing>".
// Neither can equal the expected pages, and later pages keep their positions.
QStringList pageTexts(const QString& path)
{
    QStringList texts;
    const auto document = PdfDocument::open(path);
    if (!document)
        return texts;
    for (int i = 0; i < document->pageCount(); ++i)
        texts.append(document->pageText(i).value_or("<missing>").trimmed());
    return texts;
}

class RepairPdfTest : public test::MediaRepairTest {
protected:
    void SetUp() override
    {
        // The base class goes first because it makes the folders that source() and output() point
        // into. The healthy file itself is made outside both, and its bytes are the starting point
        // for the damaged forms.
        MediaRepairTest::SetUp();
        healthy = test::makeTextPdf(env().root() + "/made.pdf", threeTextPages);
        ASSERT_TRUE(healthy.startsWith("%PDF-"));
    }

    QString source(const QString& name, const QByteArray& bytes) { return inFile(name, bytes); }
    QString output(const QString& name) { return outFolder() + "/" + name; }

    // The words poppler's own text tool finds on each page of a file.
    QStringList wordsPerPage(const QString& path, int pages)
    {
        QStringList texts;
        // pdftotext counts pages from 1, while the returned list starts at 0, so page 3 is found
        // at index 2. Each page is read in a run of its own, and a failed run still fills its
        // place.
        for (int page = 1; page <= pages; ++page) {
            QByteArray text;
            const QString number = QString::number(page);
            if (runTool("/usr/bin/pdftotext", {"-q", "-f", number, "-l", number, path, "-"}, {}, &text) != 0)
                text = "<failed>";
            texts.append(QString::fromUtf8(text).simplified());
        }
        return texts;
    }

    struct Report {
        RepairProgressStage stage;
        double fraction;
        QString message;
    };
    // The callback appends to a member, so it must not outlive the test, and a test that repairs
    // several files has to clear reports before each run.
    Engine::RepairProgress recorder() { return [this](RepairProgressStage s, double f, const QString& m) { reports.push_back({s, f, m}); }; }

    QByteArray healthy;
    std::vector<Report> reports;
};

// Shows what PdfDocument manages without the engine around it. It copes with leading junk and a
// broken table but does not open a file cut before its table; that such a file can still be
// repaired, as later tests expect, is the engine's work.
TEST_F(RepairPdfTest, PopplerReadsDamagedFilesAndTheRewriteKeepsText)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        bool opens;
    };
    const Case cases[] = {
        {"healthy", healthy, true},
        {"junk prefix", test::withJunkPrefix(healthy, 37), true},
        {"broken xref", test::withBrokenXref(healthy), true},
        {"truncated before xref", test::truncatedBeforeXref(healthy), false},
        {"garbage", QByteArray(4000, 'x'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = source(QString(c.name) + ".pdf", c.bytes);
        const auto document = PdfDocument::open(path);
        ASSERT_EQ(document != nullptr, c.opens);
        if (!document)
            continue;
        EXPECT_EQ(pageTexts(path), threeTextPages);
        const QImage thumbnail = document->thumbnail(0, QSize(340, 240));
        EXPECT_FALSE(thumbnail.isNull());
        EXPECT_LE(thumbnail.width(), 340);
        EXPECT_LE(thumbnail.height(), 240);
        // Together with the two limits above, this means the page was scaled to fit: it stays
        // inside the 340 by 240 box and reaches at least one of its sides, whatever the page's
        // proportions.
        EXPECT_TRUE(thumbnail.width() == 340 || thumbnail.height() == 240);

        const QString rewritten = output(QString(c.name) + "-rewritten.pdf");
        QDir().mkpath(QFileInfo(rewritten).absolutePath());
        EXPECT_EQ(document->writeRewrite(rewritten), 3);
        EXPECT_EQ(pageTexts(rewritten), threeTextPages);
        // Text stays text: a rasterised page would hold an image and no font.
        const QByteArray out = contents(rewritten);
        EXPECT_TRUE(out.contains("/Font"));
    }
}

TEST_F(RepairPdfTest, PageQueriesOutOfRangeGiveNothing)
{
    const auto document = PdfDocument::open(source("a.pdf", healthy));
    ASSERT_TRUE(document);
    // Pages count from 0, so 3 is the first index past the end of this file, and -1 lies before
    // its start.
    EXPECT_FALSE(document->pageText(3));
    EXPECT_FALSE(document->pageText(-1));
    EXPECT_TRUE(document->thumbnail(7, QSize(10, 10)).isNull());
    // One side of zero is enough to make the requested size unusable; the answer is a null image.
    EXPECT_TRUE(document->thumbnail(0, QSize(0, 10)).isNull());
    EXPECT_TRUE(document->pageShowsAnything(0));
    EXPECT_FALSE(document->pageShowsAnything(3));
    // The target folder does not exist, so nothing can be written. The result then tests false,
    // where a successful rewrite gives the page count.
    EXPECT_FALSE(document->writeRewrite(env().root() + "/no/such/folder/out.pdf"));
}

TEST_F(RepairPdfTest, DiagnosisFindings)
{
    installTools({"qpdf"});
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* header;
        const char* eof;
        const char* xref;
        // Null means the page finding's text is not compared for that case.
        const char* pages;
    };
    // Keeps the table and the trailer but loses startxref and the EOF marker, so one structural
    // finding is good while the other is not.
    const QByteArray cutAfterTrailer = healthy.left(healthy.lastIndexOf("startxref"));
    const Case cases[] = {
        {"healthy", healthy, "Header is at the start of the file.", "EOF marker is present near the end.",
         "Cross-reference or trailer markers were found.", "3 pages can be opened by poppler."},
        {"junk", test::withJunkPrefix(healthy, 100), "Header exists after leading bytes; a rewrite may normalize it.",
         "EOF marker is present near the end.", "Cross-reference or trailer markers were found.",
         "3 pages can be opened by poppler."},
        {"junk past the head sample", test::withJunkPrefix(healthy, 4093), "No PDF header was found in the first sample.",
         "EOF marker is present near the end.", "Cross-reference or trailer markers were found.", nullptr},
        {"cut after trailer", cutAfterTrailer, "Header is at the start of the file.",
         "EOF marker is missing or outside the sampled tail.", "Cross-reference or trailer markers were found.",
         "3 pages can be opened by poppler."},
        {"truncated before xref", test::truncatedBeforeXref(healthy), "Header is at the start of the file.",
         "EOF marker is missing or outside the sampled tail.", "No xref or trailer marker was found in the sampled tail.",
         "The file is cut short; 3 pages can be read from what arrived."},
        {"cut before its catalog", cutBeforeCatalog(healthy), "Header is at the start of the file.",
         "EOF marker is missing or outside the sampled tail.", "No xref or trailer marker was found in the sampled tail.",
         "poppler could not open this PDF."},
    };
    // Findings are read by position: header, EOF marker, cross-reference, then readable pages.
    // Each damaged form changes only some of them, which shows that they are judged independently.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = source(QString(c.name) + ".pdf", c.bytes);
        const FileRepairDiagnostic d = Engine::diagnosePDF(path, c.bytes.size());
        ASSERT_EQ(d.findings.size(), 4);
        EXPECT_EQ(d.kind, FileRepairKind::pdfDocument);
        EXPECT_EQ(d.sizeBytes, c.bytes.size());
        EXPECT_EQ(d.findings[0].title, "PDF header");
        EXPECT_EQ(d.findings[0].detail, c.header);
        EXPECT_EQ(d.findings[1].detail, c.eof);
        EXPECT_EQ(d.findings[2].detail, c.xref);
        EXPECT_EQ(d.findings[3].title, "poppler readable pages");
        if (c.pages) {
            EXPECT_EQ(d.findings[3].detail, c.pages);
        }
        // qpdf is there, but it cannot rebuild a file cut before its trailer;
        // only the pages that arrived can be rewritten, and here none did.
        const bool cutBeforeItsPages = std::string(c.name) == "cut before its catalog";
        EXPECT_EQ(d.canAttemptRepair, !cutBeforeItsPages);
        if (cutBeforeItsPages) {
            EXPECT_EQ(d.recommendedAction, cutShortText);
        }
        EXPECT_FALSE(d.canExtractReadableContent);
        ASSERT_EQ(d.previewItems.size(), 2);
        EXPECT_EQ(d.previewItems[1].detail, "qpdf available");
    }
}

// No tool is installed here, so repairability rests on poppler alone. It is granted whenever pages
// can be read, including from a file cut before its table.
TEST_F(RepairPdfTest, WithoutQpdfOnlyReadablePdfsAreRepairable)
{
    const FileRepairDiagnostic readable = Engine::diagnosePDF(source("ok.pdf", healthy), healthy.size());
    EXPECT_TRUE(readable.canAttemptRepair);
    EXPECT_EQ(readable.recommendedAction, "Export a rewritten PDF copy. The original file will not be changed.");
    EXPECT_EQ(readable.previewItems[0].detail, "3 readable pages");
    EXPECT_EQ(readable.previewItems[1].detail, "poppler fallback only");

    // A file cut before its cross-reference table still has its pages.
    const QByteArray cut = test::truncatedBeforeXref(healthy);
    const FileRepairDiagnostic truncated = Engine::diagnosePDF(source("cut.pdf", cut), cut.size());
    EXPECT_TRUE(truncated.canAttemptRepair);
    EXPECT_EQ(truncated.previewItems[0].detail, "3 readable pages");

    const QByteArray early = cutBeforeCatalog(healthy);
    const FileRepairDiagnostic unreadable = Engine::diagnosePDF(source("early.pdf", early), early.size());
    EXPECT_FALSE(unreadable.canAttemptRepair);
    EXPECT_EQ(unreadable.findings[3].level, RepairFindingLevel::warning);
    EXPECT_EQ(unreadable.recommendedAction, cutShortText);
    EXPECT_EQ(unreadable.previewItems[0].detail, "No readable pages");

    // A trailer and an EOF marker are present, so the file does not count as cut short although
    // its body is noise. That is why the advice is to install qpdf and not to ask for a new copy.
    const QByteArray notCut = "%PDF-1.4\n" + QByteArray(3000, 'x') + "\ntrailer\n<< >>\n%%EOF\n";
    EXPECT_EQ(Engine::diagnosePDF(source("garbled.pdf", notCut), notCut.size()).recommendedAction,
              "Install qpdf or choose a PDF that poppler can still open partially.");
}

// Both passes must end in the same page rewrite. qpdf cannot recover a file without a trailer, so
// having it must neither change the message nor add its complaint to the warnings.
TEST_F(RepairPdfTest, ACutPdfIsRewrittenFromThePagesThatArrived)
{
    for (const bool withQpdf : {true, false}) {
        SCOPED_TRACE(withQpdf ? "qpdf" : "no qpdf");
        removeTool("qpdf");
        if (withQpdf)
            installTools({"qpdf"});
        const QByteArray cut = test::truncatedBeforeXref(healthy);
        const QString in = source("cut.pdf", cut);
        // Each pass has its own output name, so the second cannot be judged by the copy the first
        // one made.
        const QString out = output(withQpdf ? "cut-qpdf.pdf" : "cut-repaired.pdf");
        QDir().mkpath(QFileInfo(out).absolutePath());
        const FileRepairOutcome outcome = Engine::repairPDF(in, out, nullptr, {});
        EXPECT_EQ(outcome.state, RepairOutcomeState::partial);
        EXPECT_EQ(outcome.message, "poppler exported 3 readable pages into a new copy.");
        EXPECT_TRUE(outcome.warnings.contains("The PDF is cut short: only the pages that arrived before the cut were "
                                              "rewritten, and whatever followed is missing."));
        for (const QString& warning : outcome.warnings)
            EXPECT_FALSE(warning.contains("trailer dictionary")) << warning.toStdString();
        EXPECT_EQ(pageTexts(out), threeTextPages);
        // The source stays cut; whatever is done to make it readable happens on another copy.
        EXPECT_EQ(contents(in), cut);
        // The closed copy was private and is gone.
        EXPECT_TRUE(QDir(platform::Locations::privateTemporaryDirectory()).entryList({"closed-*"}, QDir::Files).isEmpty());
    }
}

TEST_F(RepairPdfTest, PageRewriteWithoutQpdfKeepsTheText)
{
    const QByteArray cases[] = {healthy, test::withJunkPrefix(healthy, 37), test::withBrokenXref(healthy)};
    int n = 0;
    for (const QByteArray& bytes : cases) {
        SCOPED_TRACE(n);
        const QString in = source(QString("doc%1.pdf").arg(n), bytes);
        // n is raised only in this last use, so source and output of one pass share their number:
        // doc0.pdf goes with doc0-repaired.pdf.
        const QString out = output(QString("doc%1-repaired.pdf").arg(n++));
        QDir().mkpath(QFileInfo(out).absolutePath());
        // The recorder appends, so without this the second pass would see four reports instead of
        // two.
        reports.clear();
        const FileRepairOutcome outcome = Engine::repairPDF(in, out, nullptr, recorder());

        EXPECT_EQ(outcome.state, RepairOutcomeState::partial);
        // All three forms take the page route, since no qpdf is installed. The result is partial
        // even for the healthy file, because forms, annotations and attachments may not survive
        // being redrawn.
        EXPECT_EQ(outcome.message, "poppler exported 3 readable pages into a new copy.");
        ASSERT_FALSE(outcome.warnings.isEmpty());
        EXPECT_EQ(outcome.warnings[0], "poppler rewrites the pages it can read. Verify forms, annotations, and embedded attachments in the exported copy.");
        EXPECT_EQ(outcome.exportKind, RepairExportKind::repairedCopy);
        EXPECT_TRUE(outcome.report.contains("State: Partially recovered"));
        EXPECT_EQ(pageTexts(out), threeTextPages);
        EXPECT_EQ(contents(in), bytes); // the source is only read
        // Stops the test before reports are read by index. This route begins at 0.46, later than
        // the 0.32 of the qpdf route, and has one step of work before it verifies.
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(reports[0].message, "Exporting readable PDF pages");
        EXPECT_DOUBLE_EQ(reports[0].fraction, 0.46);
        EXPECT_EQ(reports[1].stage, RepairProgressStage::verifying);
        EXPECT_DOUBLE_EQ(reports[1].fraction, 0.88);
    }
}

// This is the route that can end as repaired. Leading junk is simply dropped, while a broken table
// makes qpdf reconstruct it and say so, which lowers the state to partial although the text is
// complete.
TEST_F(RepairPdfTest, QpdfRewritesHealthyAndDamagedFiles)
{
    installTools({"qpdf"});
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* remark; // what qpdf says while rebuilding, if anything
        RepairOutcomeState state;
    };
    const Case cases[] = {
        {"healthy", healthy, nullptr, RepairOutcomeState::repaired},
        {"junk prefix", test::withJunkPrefix(healthy, 37), nullptr, RepairOutcomeState::repaired},
        {"broken xref", test::withBrokenXref(healthy), "Damaged parts of the PDF's structure had to be rebuilt.",
         RepairOutcomeState::partial},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString in = source(QString(c.name) + ".pdf", c.bytes);
        const QString out = output(QString(c.name) + "-repaired.pdf");
        QDir().mkpath(QFileInfo(out).absolutePath());
        reports.clear();
        const FileRepairOutcome outcome = Engine::repairPDF(in, out, nullptr, recorder());

        EXPECT_EQ(outcome.message, "Wrote a repaired PDF copy with its structure rebuilt.");
        EXPECT_EQ(outcome.state, c.state);
        // Warnings must be empty exactly when no remark is expected, so an extra warning on a
        // clean rebuild fails the test too.
        EXPECT_EQ(outcome.warnings.isEmpty(), c.remark == nullptr);
        if (c.remark) {
            ASSERT_FALSE(outcome.warnings.isEmpty());
            EXPECT_TRUE(outcome.warnings.last().contains(c.remark)) << outcome.warnings.last().toStdString();
        }
        EXPECT_EQ(pageTexts(out), threeTextPages);
        EXPECT_TRUE(contents(out).startsWith("%PDF-"));
        EXPECT_EQ(contents(in), c.bytes);
        // Two reports and no third show that the page rewrite was not started after qpdf had
        // succeeded.
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(reports[0].message, "Rebuilding the PDF's structure");
        EXPECT_DOUBLE_EQ(reports[0].fraction, 0.32);
        EXPECT_EQ(reports[1].message, "Verifying repaired PDF");
    }
}

// A failing qpdf must not end the repair while poppler can still read the pages. The outcome then
// equals that of the page route, plus a warning that explains why the structure was not rebuilt.
TEST_F(RepairPdfTest, AFailedQpdfRunFallsBackToThePageRewrite)
{
    // Fails the rewrite; the structure check of the result still runs the real qpdf.
    addToolScript("qpdf", "if [ \"$1\" = --check ]; then exec /usr/bin/qpdf \"$@\"; fi\n"
                             "echo 'qpdf: object 7 is beyond repair' >&2\nexit 2\n");
    const QString in = source("doc.pdf", test::withBrokenXref(healthy));
    const QString out = output("doc-repaired.pdf");
    QDir().mkpath(QFileInfo(out).absolutePath());
    const FileRepairOutcome outcome = Engine::repairPDF(in, out, nullptr, {});
    EXPECT_EQ(outcome.state, RepairOutcomeState::partial);
    EXPECT_EQ(outcome.message, "poppler exported 3 readable pages into a new copy.");
    // The reason for falling back comes before the warnings the page rewrite gives by itself, so
    // there are at least two.
    ASSERT_GE(outcome.warnings.size(), 2);
    // What the tool printed is not the user's message.
    EXPECT_EQ(outcome.warnings[0], "The PDF's structure could not be rebuilt, so only its readable pages were copied.");
    EXPECT_EQ(pageTexts(out), threeTextPages);
}

// The reason given depends first on the file: one that is cut short gets the cut-short text with
// or without qpdf. For a garbled file it depends on whether a rebuild was tried, and what qpdf
// printed makes no difference.
TEST_F(RepairPdfTest, UnreadablePdfsFailWithTheBestReason)
{
    const QByteArray early = cutBeforeCatalog(healthy);
    const QByteArray garbled = "%PDF-1.4\n" + QByteArray(3000, 'x') + "\ntrailer\n<< >>\n%%EOF\n";
    const QString out = output("repaired.pdf");
    QDir().mkpath(QFileInfo(out).absolutePath());

    struct Case {
        const char* name;
        QByteArray bytes;
        std::function<void()> arrange;
        QString message;
    };
    // The cases run in order on one tools folder. The first relies on a bundle that has no qpdf
    // yet, the second leaves a failing script there, and the third has to remove it again.
    const Case cases[] = {
        {"cut early, no qpdf", early, [] {}, cutShortText},
        {"cut early, failing qpdf", early,
         [this] { addToolScript("qpdf", "echo 'qpdf: unable to find trailer dictionary while recovering damaged file' >&2\nexit 2\n"); },
         cutShortText},
        {"garbled, no qpdf", garbled, [this] { removeTool("qpdf"); }, "poppler could not open readable pages."},
        {"garbled, silent failing qpdf", garbled, [this] { addToolScript("qpdf", "exit 2\n"); }, "The PDF's structure could not be rebuilt, and no readable pages were found in it."},
        {"garbled, talking qpdf", garbled, [this] { addToolScript("qpdf", "echo 'qpdf: xref not found' >&2\nexit 2\n"); },
         "The PDF's structure could not be rebuilt, and no readable pages were found in it."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        const QString in = source(QString(c.name) + ".pdf", c.bytes);
        try {
            Engine::repairPDF(in, out, nullptr, {});
            ADD_FAILURE() << "repair succeeded";
        } catch (const Engine::RepairError& error) {
            // The same error case covers each of these files; only the description tells the
            // reasons apart.
            EXPECT_EQ(error.errorCase(), Engine::RepairError::Case::noRecoverableContent);
            EXPECT_EQ(error.description(), c.message);
        }
        EXPECT_EQ(contents(in), c.bytes);
    }
}

// The source is healthy, so poppler could read it. If cancelling were treated like a failed qpdf
// run, the repair would fall back to the page rewrite and produce a copy after all.
TEST_F(RepairPdfTest, CancellingWhileQpdfRunsStopsTheRepair)
{
    addToolScript("qpdf", "exec sleep 30\n");
    const QString in = source("doc.pdf", healthy);
    const QString out = output("doc-repaired.pdf");
    QDir().mkpath(QFileInfo(out).absolutePath());
    RepairCancellationToken token;
    // Cancelled in advance, so the outcome does not depend on how far the sleeping script has got.
    token.cancel();
    EXPECT_THROW(Engine::repairPDF(in, out, &token, {}), CancellationError);
    EXPECT_FALSE(QFileInfo::exists(out)); // no page rewrite was tried
}

} // namespace

namespace {

// Takes the path through diagnose and repair, where the kind is worked out from the file and an
// existing file at the output path has to be dealt with. The damaged forms are run with and
// without qpdf, and the verdict must not depend on it.
TEST_F(RepairPdfTest, ThroughTheEngineEntryPoints)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        bool withQpdf;
        bool repairable;
        bool repairs;
    };
    const Case cases[] = {
        {"junk prefix, qpdf", test::withJunkPrefix(healthy, 37), true, true, true},
        {"junk prefix, no qpdf", test::withJunkPrefix(healthy, 37), false, true, true},
        {"broken xref, qpdf", test::withBrokenXref(healthy), true, true, true},
        {"broken xref, no qpdf", test::withBrokenXref(healthy), false, true, true},
        {"truncated, qpdf", test::truncatedBeforeXref(healthy), true, true, true},
        {"truncated, no qpdf", test::truncatedBeforeXref(healthy), false, true, true},
        {"cut before its pages, qpdf", cutBeforeCatalog(healthy), true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case may have left qpdf installed, so each case starts by removing it.
        removeTool("qpdf");
        if (c.withQpdf)
            installTools({"qpdf"});
        const QString in = source("document.pdf", c.bytes);
        const FileRepairDiagnostic d = Engine::diagnose(in);
        EXPECT_EQ(d.kind, FileRepairKind::pdfDocument);
        EXPECT_EQ(d.canAttemptRepair, c.repairable);
        if (!c.repairable)
            continue;
        // An older copy at the output path is replaced only by a validated result.
        const QString out = env().writeFile(output("document-repaired.pdf"), "older copy");
        if (c.repairs) {
            const FileRepairOutcome outcome = Engine::repair(d, out);
            EXPECT_EQ(outcome.outputURL, out);
            EXPECT_EQ(pageTexts(out), threeTextPages);
        } else {
            EXPECT_THROW(Engine::repair(d, out), Engine::RepairError);
            EXPECT_EQ(contents(out), "older copy");
        }
        EXPECT_EQ(contents(in), c.bytes);
    }
}

} // namespace

namespace {

// Words of the tools the engine runs, which a person reading a result never sees.
void expectNoToolWords(const QString& text)
{
    // poppler is not on this list, since the engine's messages do name it. The match ignores case,
    // so a sentence starting with a capitalised tool name is caught as well.
    for (const char* tool : {"qpdf", "ffmpeg", "ffprobe", "unzip"})
        EXPECT_FALSE(text.contains(QLatin1String(tool), Qt::CaseInsensitive)) << text.toStdString();
}

// Moves the cut step by step through the end of the file, from before the table to just before the
// EOF marker. As long as the catalog arrived, the three pages must be exportable at each point,
// and the diagnosis must have promised it.
TEST_F(RepairPdfTest, ACutFileIsExportableExactlyWhenTheDiagnosisSaysSo)
{
    // Searching with the newline avoids matching the end of "startxref", and the + 1 steps over it
    // to the x. If nothing is found, -1 + 1 gives 0, which the assertion below rejects.
    const qsizetype xref = healthy.lastIndexOf("\nxref") + 1;
    const qsizetype trailer = healthy.lastIndexOf("trailer");
    const qsizetype root = healthy.indexOf("/Root", trailer);
    const qsizetype eof = healthy.lastIndexOf("%%EOF");
    ASSERT_TRUE(xref > 0 && trailer > xref && root > trailer && eof > root);
    struct Case {
        const char* name;
        QByteArray bytes;
        bool exportable;
    };
    // Two cuts fall inside a token sequence: xref + 7 keeps the word and three characters after
    // it, and root + 8 keeps /Root and three characters of its reference. The 80 % cut scales with
    // the table: in a table of 200 bytes it falls after 160.
    const Case cases[] = {
        {"before xref", healthy.left(xref), true},
        {"just into xref", healthy.left(xref + 7), true},
        {"80 % into the xref table", healthy.left(xref + (trailer - xref) * 8 / 10), true},
        {"between xref and trailer", healthy.left(trailer), true},
        {"inside trailer, before its root", healthy.left(root), true},
        {"inside trailer, inside its root", healthy.left(root + 8), true},
        {"before startxref", healthy.left(healthy.lastIndexOf("startxref")), true},
        {"just before %%EOF", healthy.left(eof), true},
        {"before its catalog", cutBeforeCatalog(healthy), false},
    };
    // The expected result belongs to the case and not to the tool, so all nine cuts must come out
    // alike in both passes.
    for (const bool withQpdf : {true, false}) {
        removeTool("qpdf");
        if (withQpdf)
            installTools({"qpdf"});
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (withQpdf ? ", qpdf" : ", no qpdf"));
            const QString in = source("cut.pdf", c.bytes);
            const FileRepairDiagnostic d = Engine::diagnose(in);
            EXPECT_EQ(d.canAttemptRepair, c.exportable);
            if (!c.exportable) {
                EXPECT_EQ(d.recommendedAction, cutShortText);
            }
            expectNoToolWords(d.recommendedAction);

            // The export is tried whatever the diagnosis said: the two must agree.
            const QString out = output("cut-repaired.pdf");
            // Removes the copy of the previous pass, so the page texts read below can only come
            // from this export.
            QFile::remove(out);
            bool exported = false;
            try {
                const FileRepairOutcome outcome = Engine::repairPDF(in, out, nullptr, {});
                exported = true;
                EXPECT_EQ(pageTexts(out), threeTextPages);
                expectNoToolWords(outcome.message);
                for (const QString& warning : outcome.warnings)
                    expectNoToolWords(warning);
            } catch (const Engine::RepairError& error) {
                EXPECT_EQ(error.description(), cutShortText);
            }
            // Compares the attempt with the promise directly. Either one being wrong on its own
            // would break the agreement.
            EXPECT_EQ(exported, d.canAttemptRepair);
            EXPECT_EQ(contents(in), c.bytes);
        }
    }
    // Looked at once after all the runs, so it covers the failed exports as well as the successful
    // ones.
    EXPECT_TRUE(QDir(platform::Locations::privateTemporaryDirectory()).entryList({"closed-*"}, QDir::Files).isEmpty());
}

} // namespace

namespace {

// The pages and their content arrive here, but the font object stands after them and does not.
// Such pages can be opened and counted yet draw nothing, so counting pages is not enough to call a
// file readable.
TEST_F(RepairPdfTest, PagesCutOffFromTheirSharedFontAreNotCalledReadable)
{
    const test::HandWrittenPdf whole = test::makeSharedFontPdf(6, false);
    // Makes sure that the undamaged file yields text on all six pages. Otherwise the missing font
    // could not be blamed for the empty ones.
    ASSERT_EQ(wordsPerPage(source("whole.pdf", whole.bytes), 6).filter("words").size(), 6);
    const QByteArray cut = whole.bytes.left(whole.fontObject);
    // Has the full length of the original, with zeros where the font and the table belong. The
    // size therefore gives no hint of the cut, and the verdict must be the same as for the short
    // file.
    const QByteArray zeroed = cut + QByteArray(whole.bytes.size() - whole.fontObject, '\0');
    const QString nothingShown = "This PDF is cut short: 6 pages arrived, but the fonts their text is drawn with did "
                                 "not, so nothing on them can be shown and no copy can be made. Ask for a new copy of "
                                 "the file.";
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    for (const Case& c : {Case{"cut after the last page", cut}, Case{"zero-filled tail", zeroed}}) {
        for (const bool withQpdf : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (withQpdf ? ", qpdf" : ", no qpdf"));
            removeTool("qpdf");
            if (withQpdf)
                installTools({"qpdf"});
            const QString in = source("fontless.pdf", c.bytes);
            const FileRepairDiagnostic d = Engine::diagnosePDF(in, c.bytes.size());
            EXPECT_FALSE(d.canAttemptRepair);
            EXPECT_EQ(d.findings[3].detail, "The file is cut short; 6 pages arrived, but nothing on them can be shown. "
                                            "The fonts their text is drawn with did not arrive.");
            EXPECT_EQ(d.recommendedAction, nothingShown);
            EXPECT_EQ(d.previewItems[0].detail, "No readable pages");

            const QString out = output("fontless-repaired.pdf");
            QDir().mkpath(outFolder());
            QFile::remove(out);
            try {
                const FileRepairOutcome outcome = Engine::repairPDF(in, out, nullptr, {});
                // Reached only if a copy was made. The word count after it then adds to the
                // failure how much that copy really shows.
                ADD_FAILURE() << "a copy was handed over: " << outcome.message.toStdString();
                // What the copy holds, read by poppler's own text tool.
                EXPECT_EQ(wordsPerPage(out, 6).filter("words").size(), 6);
            } catch (const Engine::RepairError& error) {
                EXPECT_EQ(error.errorCase(), Engine::RepairError::Case::noRecoverableContent);
                EXPECT_EQ(error.description(), nothingShown);
            }
            // With no page that shows anything, no file may remain, not even one of blank pages.
            EXPECT_FALSE(QFileInfo::exists(out));
            EXPECT_EQ(contents(in), c.bytes);
        }
    }
}

// Between a readable file and a hopeless one: two pages draw a box that needs no font. That is
// enough to allow the repair, but the texts must separate pages that arrived from pages that show
// something.
TEST_F(RepairPdfTest, ACutFileSaysWhichOfItsPagesShowAnything)
{
    // Pages 1 and 2 hold a box besides their text; the text of all six needs the font that did not arrive.
    const test::HandWrittenPdf whole = test::makeSharedFontPdf(6, false, 2);
    const QByteArray cut = whole.bytes.left(whole.fontObject);
    const QString in = source("half-shown.pdf", cut);
    const FileRepairDiagnostic d = Engine::diagnosePDF(in, cut.size());
    EXPECT_TRUE(d.canAttemptRepair);
    EXPECT_EQ(d.findings[3].detail, "The file is cut short; 6 pages arrived, but only 2 of them show anything. The fonts "
                                    "their text is drawn with did not arrive.");
    EXPECT_EQ(d.previewItems[0].detail, "2 readable pages");

    const QString out = output("half-shown-repaired.pdf");
    QDir().mkpath(outFolder());
    const FileRepairOutcome outcome = Engine::repairPDF(in, out, nullptr, {});
    EXPECT_EQ(outcome.state, RepairOutcomeState::partial);
    // All six pages are copied, including the four blank ones, so the page count and numbering of
    // the original are kept.
    EXPECT_EQ(outcome.message, "poppler exported 6 pages into a new copy; 2 of them show anything.");
    // poppler's own renderer: only the first two pages of the copy hold anything but white.
    for (int page = 1; page <= 6; ++page) {
        SCOPED_TRACE(page);
        const QString prefix = outFolder() + QString("/page%1").arg(page);
        const QString number = QString::number(page);
        // -singlefile writes to the prefix plus .png without adding a page number, which is the
        // name loaded next. 30 dpi keeps the pixel scan small and still shows a filled box.
        ASSERT_EQ(runTool("/usr/bin/pdftoppm", {"-q", "-r", "30", "-f", number, "-l", number, "-singlefile", "-png", out, prefix}), 0);
        const QImage rendered = QImage(prefix + ".png").convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(rendered.isNull());
        bool marked = false;
        // Both loops stop at the first pixel that is not white. RGB32 pixels are opaque, so they
        // can be compared directly with qRgb, which sets full alpha too.
        for (int y = 0; y < rendered.height() && !marked; ++y) {
            for (int x = 0; x < rendered.width() && !marked; ++x)
                marked = rendered.pixel(x, y) != qRgb(255, 255, 255);
        }
        EXPECT_EQ(marked, page <= 2);
    }
}

// The structure of this file is sound and only one page's data is damaged, so the rebuild itself
// need not fail. The damage comes out in the check of the result, and the copy has to come from
// the page rewrite instead.
TEST_F(RepairPdfTest, ARebuiltCopyFailingItsCheckGivesWayToThePageRewrite)
{
    installTools({"qpdf"});
    const test::HandWrittenPdf whole = test::makeSharedFontPdf(6, true);
    const QStringList intact = wordsPerPage(source("whole.pdf", whole.bytes), 6);
    ASSERT_EQ(intact.filter("words").size(), 6);
    QByteArray damaged = whole.bytes;
    // Index 2 is the third page. Six bytes from the middle of its compressed data are inverted: a
    // stream from 400 to 600 is changed at 500 to 505. Inverting changes each byte for certain,
    // and since the length stays the same, the offsets of all other objects remain right.
    const auto [start, end] = whole.streams[2];
    for (qsizetype at = (start + end) / 2; at < (start + end) / 2 + 6; ++at)
        damaged[at] = char(damaged[at] ^ 0xFF);
    const QString in = source("flipped.pdf", damaged);
    const QString out = output("flipped-repaired.pdf");
    QDir().mkpath(outFolder());

    const FileRepairOutcome outcome = Engine::repairPDF(in, out, nullptr, {});
    EXPECT_EQ(outcome.state, RepairOutcomeState::partial);
    EXPECT_TRUE(outcome.warnings.contains("The PDF's structure could not be rebuilt, so only its readable pages were copied."));
    // The damaged page loses its text, and the warning has to say so with numbers instead of
    // letting the loss pass silently.
    EXPECT_FALSE(outcome.warnings.filter("Only 5 of 6 pages contain readable text.").isEmpty()) << outcome.warnings.join('\n').toStdString();
    // Judged by the tools themselves: a sound structure, and every intact page's words.
    EXPECT_EQ(runTool("/usr/bin/qpdf", {"--check", out}), 0);
    const QStringList copied = wordsPerPage(out, 6);
    // Index 2 is left out because its content was damaged. value() gives an empty string if the
    // copy has too few pages, which then fails the comparison.
    for (const int page : {0, 1, 3, 4, 5})
        EXPECT_EQ(copied.value(page), intact[page]) << page;
    EXPECT_EQ(contents(in), damaged);
}

} // namespace
