/*
 * Puts pictures made on the spot through image diagnosis and repair, and checks the findings, the
 * outcome and the file written. The usual path runs from a source in inFolder() through a
 * diagnosis and uniqueOutputURL() to a repair into outFolder(). Some tests call the image
 * functions directly, to choose the output name or pass a cancelled token; others enter through
 * Engine::diagnose and Engine::repair. Results are judged by the bytes written, and for
 * animations, multi-page scans and HEIC also by command-line tools under /usr/bin, which therefore
 * have to be installed.
 */
#include "core/StagingJournal.h"
#include "RepairMediaFixtures.h"
#include "repair/ZadiDezurEziEngineMedia.h"
#include "repair/ZadiDezurEziEngineNaming.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

using namespace sorvane;
namespace Engine = sorvane::ZadiDezurEziEngine;

namespace {

// The format a file's bytes are in, whatever its name says.
QByteArray sniffedFormat(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    // Passing the open device keeps the file name out of the decision. A file that could not be
    // opened gives an empty format, which equals none of the expected ones.
    return QImageReader::imageFormat(&file);
}

class RepairImageTest : public test::MediaRepairTest {
protected:
    // Name and format are separate arguments, so a file can carry one format's suffix and another
    // format's bytes.
    QString image(const QString& name, const char* format, int w = 64, int h = 48)
    {
        return makeImage(inFolder() + "/" + name, format, w, h);
    }
};

TEST_F(RepairImageTest, DiagnosisOfReadableImages)
{
    struct Case {
        const char* name;
        const char* format;
        const char* exportNote;
    };
    // The export note follows the file name while readability follows the bytes: photo.HEIC holds
    // PNG data and decodes, yet its note promises a PNG copy because of the suffix.
    const Case cases[] = {
        {"photo.jpg", "jpeg", "Repaired copy keeps a standard image format."},
        {"shot.png", "png", "Repaired copy keeps a standard image format."},
        {"scan.tiff", "tiff", "Repaired copy keeps a standard image format."},
        {"anim.gif", "gif", "Repaired copy exports as PNG."},
        {"photo.HEIC", "png", "Repaired copy exports as PNG."}, // decodable bytes under a HEIC name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = image(c.name, c.format, 120, 80);
        // The size is handed in and not the file's real one, so finding 1234 again shows that the
        // diagnosis reports the caller's number instead of measuring.
        const FileRepairDiagnostic d = Engine::diagnoseImage(path, 1234);
        EXPECT_EQ(d.kind, FileRepairKind::imageFile);
        EXPECT_EQ(d.sizeBytes, 1234);
        EXPECT_TRUE(d.canAttemptRepair);
        EXPECT_FALSE(d.canExtractReadableContent);
        // Three findings are the normal set: readability, dimensions and export path. Tests below
        // rely on this count, because a fourth one reports partial data or left-out pictures.
        ASSERT_EQ(d.findings.size(), 3);
        EXPECT_EQ(d.findings[0].detail, "The image decoders can decode this image.");
        EXPECT_EQ(d.findings[1].detail, "120 x 80 px");
        EXPECT_EQ(d.findings[2].level, RepairFindingLevel::ok);
        EXPECT_EQ(d.recommendedAction, "Export a normalized image copy. The original file will not be changed.");
        ASSERT_EQ(d.previewItems.size(), 2);
        EXPECT_EQ(d.previewItems[0].detail, "120 x 80 px");
        EXPECT_EQ(d.previewItems[1].detail, c.exportNote);
    }
}

TEST_F(RepairImageTest, UndecodableImagesAreNotRepairable)
{
    // A HEIC file-type box with nothing behind it: no decoder reads a picture from it.
    const QByteArray heicHeader = QByteArray::fromHex("0000001866747970686569630000000068656963") + QByteArray(64, '\0');
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* exportNote;
    };
    // The inputs fail at different depths: bytes without an image signature, the opening bytes of
    // a JPEG and nothing more, and a HEIC header without a picture.
    const Case cases[] = {
        {"garbage.png", QByteArray(5000, '\x5a'), "Repaired copy keeps a standard image format."},
        {"empty-ish.jpg", QByteArray("\xff\xd8\xff", 3), "Repaired copy keeps a standard image format."},
        {"camera.heic", heicHeader, "Repaired copy exports as PNG."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = inFile(c.name, c.bytes);
        const FileRepairDiagnostic d = Engine::diagnoseImage(path, c.bytes.size());
        EXPECT_FALSE(d.canAttemptRepair);
        // The same three positions are filled on failure, so an index keeps its meaning whether or
        // not the image decodes.
        ASSERT_EQ(d.findings.size(), 3);
        EXPECT_EQ(d.findings[0].level, RepairFindingLevel::warning);
        EXPECT_EQ(d.findings[0].detail, "The image decoders could not decode readable pixels.");
        EXPECT_EQ(d.findings[1].level, RepairFindingLevel::warning);
        EXPECT_EQ(d.findings[1].detail, "No readable image dimensions.");
        EXPECT_EQ(d.findings[2].level, RepairFindingLevel::failed);
        EXPECT_EQ(d.findings[2].detail, "No safe image export path is available.");
        EXPECT_EQ(d.recommendedAction, "This image cannot be decoded enough to export a safe copy.");
        // The note still depends on the suffix alone, even though no copy can be made.
        EXPECT_EQ(d.previewItems[1].detail, c.exportNote);

        // The repair is called in spite of the diagnosis, because it has to refuse by itself. Only
        // RepairError is caught, so another exception type would fail the test.
        try {
            Engine::repairImage(path, outFolder() + "/out.png", nullptr, {});
            ADD_FAILURE() << "repair succeeded";
        } catch (const Engine::RepairError& error) {
            EXPECT_EQ(error.description(), "The image decoders could not decode readable pixels from this image.");
        }
        // The cases share one output path, so a file left behind by a refused repair would show up
        // here.
        EXPECT_FALSE(QFileInfo::exists(outFolder() + "/out.png"));
    }
}

TEST_F(RepairImageTest, TheOutputExtensionChoosesTheEncoding)
{
    const QString source = image("photo.png", "png");
    struct Case {
        const char* output;
        const char* format;
    };
    // Suffixes are matched without regard to case, as b.JPEG shows. The names that are not
    // recognized, among them .tif and a name without a suffix, get PNG bytes under exactly the
    // name that was asked for.
    const Case cases[] = {
        {"a.jpg", "jpeg"}, {"b.JPEG", "jpeg"}, {"c.tiff", "tiff"}, {"d.tif", "png"},
        {"e.heic", "png"}, {"f.png", "png"},   {"g", "png"},       {"h.gif", "png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        const QString out = outFolder() + "/" + c.output;
        // The choice of encoding is checked apart from the written bytes, so a failure tells
        // whether the choice or the writing went wrong.
        EXPECT_EQ(Engine::detail::imageEncodingFor(out), QByteArray(c.format));
        const FileRepairOutcome outcome = Engine::repairImage(source, out, nullptr, {});
        EXPECT_EQ(outcome.state, RepairOutcomeState::repaired);
        EXPECT_EQ(outcome.message, "Exported a normalized image copy.");
        EXPECT_TRUE(outcome.warnings.isEmpty());
        EXPECT_EQ(sniffedFormat(out), QByteArray(c.format));
        EXPECT_EQ(QImageReader(out).size(), QSize(64, 48));
    }
}

TEST_F(RepairImageTest, ATruncatedJpegKeepsWhatDecodes)
{
    const QString whole = image("whole.jpg", "jpeg", 320, 240);
    const QByteArray bytes = contents(whole);
    // Keeping the first two thirds leaves the header intact, so the full 320 x 240 size is still
    // known although the later rows are gone.
    const QByteArray cut = bytes.left(bytes.size() * 2 / 3);
    const QString truncated = inFile("truncated.jpg", cut);

    const FileRepairDiagnostic d = Engine::diagnoseImage(truncated, cut.size());
    ASSERT_TRUE(d.canAttemptRepair);
    EXPECT_EQ(d.findings[1].detail, "320 x 240 px");
    // Qt paints the missing part grey; the diagnosis says the picture is partial.
    ASSERT_EQ(d.findings.size(), 4);
    // The warning is added after the usual three findings, so positions 0 to 2 stay as they are
    // for a whole image.
    EXPECT_EQ(d.findings[3].title, "Image data");
    EXPECT_EQ(d.findings[3].level, RepairFindingLevel::warning);

    // Built by hand with just the path, kind, size and repair flag filled in: the output name does
    // not need findings or texts.
    const FileRepairDiagnostic forName{truncated, FileRepairKind::imageFile, cut.size(), {}, true, false, {}, {}, {}};
    const QString out = Engine::uniqueOutputURL(forName, outFolder());
    EXPECT_TRUE(out.endsWith("/truncated-repaired.jpg"));
    const FileRepairOutcome outcome = Engine::repairImage(truncated, out, nullptr, {});
    // The state describes what was recovered from the source, not the health of the copy. The copy
    // is a complete JPEG of full size, yet the outcome must remain partial.
    EXPECT_EQ(outcome.state, RepairOutcomeState::partial);
    ASSERT_FALSE(outcome.warnings.isEmpty());
    EXPECT_TRUE(outcome.warnings.first().startsWith("The source image is incomplete or damaged"));
    EXPECT_TRUE(outcome.report.contains("State: Partially recovered"));
    EXPECT_EQ(QImageReader(out).size(), QSize(320, 240));
    // The written copy is complete: it ends with the JPEG end-of-image marker.
    EXPECT_TRUE(contents(out).endsWith(QByteArray("\xff\xd9", 2)));
    // The source must come out byte for byte as it went in, damage included.
    EXPECT_EQ(contents(truncated), cut);
}

TEST_F(RepairImageTest, AHeicNamedImageBecomesAPngCopy)
{
    const QString source = image("IMG_0001.HEIC", "png");
    // The size of 1 is not the file's real one; the name comes out right all the same.
    const FileRepairDiagnostic forName{source, FileRepairKind::imageFile, 1, {}, true, false, {}, {}, {}};
    const QString out = Engine::uniqueOutputURL(forName, outFolder());
    // The suffix changes along with the encoding, so the name matches the PNG bytes checked below.
    EXPECT_EQ(QFileInfo(out).fileName(), "IMG_0001-repaired.png");
    Engine::repairImage(source, out, nullptr, {});
    EXPECT_EQ(sniffedFormat(out), "png");
}

TEST_F(RepairImageTest, ProgressAndCancellation)
{
    const QString source = image("p.png", "png");
    std::vector<std::pair<RepairProgressStage, double>> reports;
    Engine::repairImage(source, outFolder() + "/p-repaired.png", nullptr,
                        [&](RepairProgressStage s, double f, const QString&) { reports.emplace_back(s, f); });
    // Exactly two reports are expected, in this order. The fractions can be compared exactly
    // because they are fixed values and not computed from the amount of work done.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], std::make_pair(RepairProgressStage::repairing, 0.42));
    EXPECT_EQ(reports[1], std::make_pair(RepairProgressStage::verifying, 0.88));

    RepairCancellationToken token;
    // Cancelled before the call, so the repair has to look at the token before its output appears.
    // Passing a null token, as the other tests do, means the run cannot be cancelled.
    token.cancel();
    EXPECT_THROW(Engine::repairImage(source, outFolder() + "/q.png", &token, {}), CancellationError);
    EXPECT_FALSE(QFileInfo::exists(outFolder() + "/q.png"));
}

} // namespace

namespace {

TEST_F(RepairImageTest, ThroughTheEngineEntryPoints)
{
    const QString whole = image("whole.jpg", "jpeg", 200, 100);
    const QByteArray cut = contents(whole).left(contents(whole).size() / 2);
    struct Case {
        const char* name;
        QByteArray bytes;
        bool repairable;
    };
    // One input that decodes in part, one that does not decode at all, and one whole GIF. The GIF
    // is made under another name first, and its bytes are then written again as tiny.gif.
    const Case cases[] = {
        {"truncated.jpg", cut, true},
        {"garbage.png", QByteArray(2048, '\x13'), false},
        {"tiny.gif", contents(image("tiny-source.gif", "gif", 16, 16)), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString in = inFile(c.name, c.bytes);
        const FileRepairDiagnostic d = Engine::diagnose(in);
        EXPECT_EQ(d.kind, FileRepairKind::imageFile);
        EXPECT_EQ(d.canAttemptRepair, c.repairable);
        // An input that cannot be repaired has no output to check, so its case ends with the
        // diagnosis.
        if (!c.repairable)
            continue;
        const QString out = Engine::uniqueOutputURL(d, outFolder());
        const FileRepairOutcome outcome = Engine::repair(d, out);
        EXPECT_EQ(outcome.outputURL, out);
        EXPECT_FALSE(QImageReader(out).read().isNull());
        // Holds for the truncated input as well: repairing writes a copy and leaves the source
        // bytes alone.
        EXPECT_EQ(contents(in), c.bytes);
    }
}

} // namespace

namespace {

// The staging copy beside the output is in the journal while the tools write
// it, so a killed Sorvane removes it at the next launch; afterwards it is not.
TEST_F(RepairImageTest, TheStagingCopyIsJournaledWhileItExists)
{
    const QString in = image("journaled.png", "png");
    const FileRepairDiagnostic d = Engine::diagnose(in);
    const QString out = Engine::uniqueOutputURL(d, outFolder());
    QStringList duringRepair;
    // The journal has to be read inside the callback, at the verifying stage, when the staging
    // file is still there. Once repair() returns the entry is gone, as the last check shows.
    Engine::repair(d, out, nullptr, [&](RepairProgressStage stage, double, const QString&) {
        if (stage == RepairProgressStage::verifying)
            duringRepair = StagingJournal::recordedPaths();
    });
    ASSERT_EQ(duringRepair.size(), 1);
    // The staging name is a leading dot, the full output name and a .sorvane- tail. Only the start
    // is compared, so what follows the tail is left open.
    EXPECT_TRUE(QFileInfo(duringRepair.first()).fileName().startsWith(".journaled-repaired.png.sorvane-"));
    // The staging copy lies in the output's own folder and not in a temporary one.
    EXPECT_EQ(QFileInfo(duringRepair.first()).path(), QFileInfo(out).path());
    EXPECT_EQ(StagingJournal::recordedPaths(), QStringList());
}

} // namespace

namespace {

// Pixels as 8-bit RGB, alpha dropped, for comparing two decoders' results.
QImage rgbPixels(const QString& path)
{
    // Both sides are brought to one pixel format first, because images of different formats do not
    // compare equal even when they show the same colours.
    return QImage(path).convertToFormat(QImage::Format_RGB888);
}

class MultiImageTest : public RepairImageTest {
protected:
    // A failed tool gives a text that matches no expected count, so it cannot pass for a result.
    // Only standard output is read, which keeps warnings on standard error out of the value.
    QString run(const QString& program, const QStringList& arguments)
    {
        QByteArray output;
        if (runTool(program, arguments, {}, &output, Channels::standardOutputOnly) != 0)
            return QStringLiteral("<failed>");
        return QString::fromUtf8(output).trimmed();
    }
    // The frames ffmpeg's own decoder reads from a file.
    QString framesRead(const QString& path)
    {
        // Counting makes ffprobe decode the stream instead of relying on a stored number, and the
        // output options strip all but the bare figure, such as 5.
        return run("/usr/bin/ffprobe", {"-v", "error", "-count_frames", "-show_entries", "stream=nb_read_frames", "-of",
                                        "csv=p=0", path});
    }
    // The directories (pages) libtiff's own lister finds in a TIFF.
    int tiffPages(const QString& path)
    {
        // The tool prints this phrase once per directory, so counting it counts the pages. A
        // failed run counts as 0.
        return int(run("/usr/bin/tiffinfo", {path}).count("TIFF Directory at offset"));
    }
};

TEST_F(MultiImageTest, NoFrameOrPageIsLeftOutUnsaid)
{
    // Five frames, each a different picture.
    const QString gif = inFolder() + "/anim.gif";
    // Five frames per second for one second gives the five frames that the message below names.
    ASSERT_EQ(runTool("/usr/bin/ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=5",
                                          "-t", "1", "-f", "gif", gif}),
              0);
    // The premise is checked with an outside tool before the engine is asked; otherwise a wrong
    // source could look like a wrong diagnosis.
    ASSERT_EQ(framesRead(gif), "5");
    QStringList pages;
    // Widths run from 64 to 68, so no two pages are alike and a copy of the wrong page would be
    // noticed. tiffcp joins them in argument order, which makes page0.tiff the first page.
    for (int page = 0; page < 5; ++page)
        pages.append(image(QString("page%1.tiff").arg(page), "tiff", 64 + page, 48));
    const QString tiff = inFolder() + "/scan.tiff";
    ASSERT_EQ(runTool("/usr/bin/tiffcp", pages + QStringList{tiff}), 0);
    ASSERT_EQ(tiffPages(tiff), 5);

    struct Case {
        QString source;
        const char* leftOut;
    };
    const Case cases[] = {
        {gif, "The image holds 5 frames; the copy holds only the first, and leaves out 4 frames."},
        {tiff, "The image holds 5 pages; the copy holds only the first, and leaves out 4 pages."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.toStdString());
        const QByteArray before = contents(c.source);
        const FileRepairDiagnostic d = Engine::diagnose(c.source);
        ASSERT_TRUE(d.canAttemptRepair);
        ASSERT_EQ(d.findings.size(), 4);
        // The same sentence must appear in the diagnosis and again among the outcome's warnings,
        // so the loss is told both before and after the repair.
        EXPECT_EQ(d.findings[3].detail, c.leftOut);
        EXPECT_EQ(d.findings[3].level, RepairFindingLevel::warning);

        const QString out = Engine::uniqueOutputURL(d, outFolder());
        const FileRepairOutcome outcome = Engine::repair(d, out);
        // Leaving pictures out must not count as fully repaired; which of the other states is used
        // stays open.
        EXPECT_NE(outcome.state, RepairOutcomeState::repaired);
        EXPECT_TRUE(outcome.warnings.contains(c.leftOut)) << outcome.warnings.join('\n').toStdString();
        // The copy holds the first frame or page whole, as the format's own tools read it.
        if (c.source == gif) {
            EXPECT_EQ(framesRead(out), "1");
            const QString first = outFolder() + "/first.png";
            // ffmpeg takes the first frame out of the GIF by itself, giving a reference that does
            // not come from the engine.
            ASSERT_EQ(runTool("/usr/bin/ffmpeg", {"-nostdin", "-v", "error", "-y", "-i", gif, "-frames:v", "1", first}), 0);
            EXPECT_EQ(rgbPixels(out), rgbPixels(first));
        } else {
            EXPECT_EQ(tiffPages(out), 1);
            // The single-page file that went into the scan first serves as the reference for the
            // TIFF copy.
            EXPECT_EQ(rgbPixels(out), rgbPixels(pages.first()));
        }
        EXPECT_EQ(contents(c.source), before);
    }
}

TEST_F(MultiImageTest, HeicPhotosAreDecodedAndTheirDamageJudged)
{
    const QString png = image("photo-source.png", "png", 160, 120);
    const QString heic = inFolder() + "/IMG_0002.HEIC";
    ASSERT_EQ(runTool("/usr/bin/heif-enc", {"-q", "90", png, "-o", heic}), 0);
    const QString reference = outFolder() + "/reference.png";
    // HEIC encoding at quality 90 loses detail, so the copy is compared with another decoding of
    // the same HEIC file and not with the original PNG.
    ASSERT_EQ(runTool("/usr/bin/heif-convert", {heic, reference}), 0);

    const FileRepairDiagnostic d = Engine::diagnose(heic);
    ASSERT_TRUE(d.canAttemptRepair);
    EXPECT_EQ(d.findings[1].detail, "160 x 120 px");
    // A whole file with a single picture gets no fourth finding.
    EXPECT_EQ(d.findings.size(), 3);
    const QString out = Engine::uniqueOutputURL(d, outFolder());
    EXPECT_TRUE(out.endsWith("/IMG_0002-repaired.png"));
    const FileRepairOutcome outcome = Engine::repair(d, out);
    EXPECT_EQ(outcome.state, RepairOutcomeState::repaired);
    EXPECT_EQ(sniffedFormat(out), "png");
    // The same pixels as libheif's own converter writes.
    EXPECT_EQ(rgbPixels(out), rgbPixels(reference));

    // Damaged copies: the converter fails on each, and none is called repaired.
    const QByteArray whole = contents(heic);
    // The box names are searched for as plain text, and the positions below count from the first
    // letter of the name. The four bytes before a name hold the box size.
    const qsizetype mdat = whole.indexOf("mdat");
    const qsizetype hvcC = whole.indexOf("hvcC");
    const qsizetype ispe = whole.indexOf("ispe");
    ASSERT_TRUE(mdat > 0 && hvcC > 0 && ispe > 0);
    // XOR with 0xFF turns every bit, so each byte touched is sure to change, while the file keeps
    // its length. The range must lie inside the file.
    const auto flipped = [&](qsizetype at, int count) {
        QByteArray bytes = whole;
        for (int k = 0; k < count; ++k)
            bytes[at + k] = char(bytes[at + k] ^ 0xFF);
        return bytes;
    };
    QByteArray huge = whole;
    // After the four letters of the name come four bytes of version and flags, so the width starts
    // at +8 and the height at +12, both big-endian. 0xEA60 is 60,000, and replacing eight bytes
    // with eight keeps all later positions valid.
    huge.replace(ispe + 8, 8, QByteArray::fromHex("0000ea600000ea60")); // 60,000 x 60,000 declared
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"cut inside its picture data", whole.left(mdat + (whole.size() - mdat) / 2)},
        {"cut before its picture data", whole.left(mdat - 40)},
        {"flipped bytes in its decoder setup", flipped(hvcC + 24, 6)},
        {"absurd declared size", huge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString damaged = inFile("damaged.heic", c.bytes);
        // The outside converter must fail too, which proves that the damage is real and not just
        // something this engine dislikes.
        EXPECT_NE(runTool("/usr/bin/heif-convert", {damaged, outFolder() + "/converted.png"}), 0);
        const FileRepairDiagnostic dd = Engine::diagnose(damaged);
        // Two endings are accepted: the diagnosis refuses and a direct repair throws, or a copy is
        // made whose state is anything but repaired.
        if (!dd.canAttemptRepair) {
            EXPECT_THROW(Engine::repairImage(damaged, outFolder() + "/damaged-repaired.png", nullptr, {}), Engine::RepairError);
            continue;
        }
        const FileRepairOutcome damagedOutcome = Engine::repair(dd, Engine::uniqueOutputURL(dd, outFolder()));
        EXPECT_NE(damagedOutcome.state, RepairOutcomeState::repaired);
    }
}

} // namespace
