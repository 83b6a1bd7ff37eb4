/*
 * Runs the engine's video and audio diagnosis and repair on generated clips, deliberately cut
 * copies and handmade atom sequences. Each test first sets which tools the bundle holds, then
 * makes its source, then compares findings, outcomes and warnings with exact user-facing texts.
 * The bundle's tools folder is the state that decides most results: real tools let a remux run and
 * be verified, while scripts or absent tools provoke the failures. The later fixture measures
 * results with the system's own ffprobe, so the engine's claims are compared with an independent
 * reading.
 */
#include "RepairMediaFixtures.h"
#include "repair/ZadiDezurEziEngineMedia.h"
#include "repair/ZadiDezurEziEngineNaming.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

using namespace sorvane;
namespace Engine = sorvane::ZadiDezurEziEngine;

namespace {

// Keeps the atoms in the order the parser returns them, so comparing indexOf results compares
// positions in the file. An absent type gives -1, which sorts before any real index; callers that
// compare should know that both types are present.
QStringList atomTypes(const QString& path)
{
    QStringList types;
    for (const auto& atom : Engine::parseTopLevelAtoms(path))
        types.append(atom.type);
    return types;
}

// Clips go into the sources folder, where their index follows the media data. A remux that moves
// the index to the front is therefore visible in the output.
class RepairMediaTest : public test::MediaRepairTest {
protected:
    QString video(const QString& name, int seconds = 2) { return makeVideo(inFolder() + "/" + name, seconds); }
};

TEST_F(RepairMediaTest, DiagnosisOfAHealthyVideo)
{
    installTools({"ffmpeg"});
    const QString path = video("clip.mp4");
    const QStringList types = atomTypes(path);
    ASSERT_TRUE(types.contains("moov") && types.contains("mdat"));

    // The 99 is deliberately not the clip's real size. Getting it back in sizeBytes shows that the
    // diagnosis reports the size its caller passes in and does not measure the file itself.
    const FileRepairDiagnostic d = Engine::diagnoseVideo(path, 99);
    EXPECT_EQ(d.kind, FileRepairKind::videoContainer);
    EXPECT_EQ(d.sizeBytes, 99);
    EXPECT_TRUE(d.canAttemptRepair);
    EXPECT_EQ(d.recommendedAction, "Export a remuxed copy with stream copy and faststart metadata.");
    // An assertion that stops the test, because findings are read by position below: index 1 is
    // the moov finding, and the other tests here read mdat at 2 and ffmpeg at 3.
    ASSERT_EQ(d.findings.size(), 4);
    for (const auto& finding : d.findings)
        EXPECT_EQ(finding.level, RepairFindingLevel::ok) << finding.title.toStdString();
    const auto atoms = Engine::parseTopLevelAtoms(path);
    // The offset is taken from the parser, since it depends on how long the encoded media data
    // turned out. The earlier assertion that moov exists keeps -1 out of the expected sentence.
    qint64 moovOffset = -1;
    for (const auto& atom : atoms) {
        if (atom.type == "moov")
            moovOffset = qint64(atom.offset);
    }
    EXPECT_EQ(d.findings[1].detail, "Movie metadata atom found at byte " + QString::number(moovOffset) + ".");

    // Two fixed items come first, then one per atom up to six: four atoms give 6 items, nine give
    // 8. The explicit qsizetype lets std::min compare the int literal with the container's size.
    ASSERT_EQ(d.previewItems.size(), 2 + std::min<qsizetype>(6, atoms.size()));
    // The atom list shown is limited to ten types; mid returns the whole list when there are
    // fewer.
    EXPECT_EQ(d.previewItems[0].detail, types.mid(0, 10).join(", "));
    EXPECT_EQ(d.previewItems[1].detail, "ffmpeg stream-copy remux");
    EXPECT_EQ(d.previewItems[2].title, atoms[0].type);
    // The first atom has to start at byte 0. Its size is left open because it depends on the
    // encoder.
    EXPECT_TRUE(d.previewItems[2].detail.startsWith("Offset 0, size "));
    EXPECT_EQ(d.previewItems[2].systemImage, "cube");
}

// Three separate reasons to refuse a repair lead to the same recommendation: no index, no ffmpeg,
// and no recognisable container. The individual findings are what tells them apart.
TEST_F(RepairMediaTest, DiagnosisOfDamagedOrUnservedVideos)
{
    const QString healthy = video("clip.mp4");
    const QByteArray cut = test::cutBeforeMoov(contents(healthy));
    // Proves that the cut removed something. If no moov had been found to cut at, the first case
    // would be testing a healthy file.
    ASSERT_LT(cut.size(), contents(healthy).size());
    const QString cutPath = inFile("cut.mp4", cut);
    // With each byte 0x07, the first size field would read 0x07070707, about 118 million, far
    // beyond the 3,000 bytes present. Such data must count as having no atoms, not as one
    // truncated atom.
    const QString garbage = inFile("garbage.mov", QByteArray(3000, '\x07'));

    struct Case {
        const char* name;
        QString path;
        bool ffmpeg;
        RepairFindingLevel moov;
        // Null means the preview is not compared, because the atom list of an encoded clip is not
        // fixed text.
        const char* atomsPreview;
    };
    const Case cases[] = {
        {"cut before moov", cutPath, true, RepairFindingLevel::failed, nullptr},
        {"healthy without ffmpeg", healthy, false, RepairFindingLevel::ok, nullptr},
        {"garbage", garbage, true, RepairFindingLevel::failed, "No atoms found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one tools folder, so each one sets ffmpeg explicitly. The garbage case
        // needs it put back after the case before it took it away.
        if (c.ffmpeg)
            installTools({"ffmpeg"});
        else
            removeTool("ffmpeg");
        const FileRepairDiagnostic d = Engine::diagnoseVideo(c.path, 1);
        EXPECT_FALSE(d.canAttemptRepair);
        EXPECT_EQ(d.recommendedAction, "This build can diagnose the container, but repair needs ftyp, moov, mdat, and ffmpeg.");
        EXPECT_EQ(d.findings[1].level, c.moov);
        // Only the failed wording is fixed text. When moov is found, the sentence holds its
        // offset, which the healthy test compares.
        if (c.moov == RepairFindingLevel::failed) {
            EXPECT_EQ(d.findings[1].detail, "Movie metadata atom was not found. Simple remux may not be enough.");
        }
        // A missing ffmpeg is only a warning, as it says nothing about the file, yet it is enough
        // to turn canAttemptRepair off.
        EXPECT_EQ(d.findings[3].level, c.ffmpeg ? RepairFindingLevel::ok : RepairFindingLevel::warning);
        EXPECT_EQ(d.previewItems[1].detail, c.ffmpeg ? "ffmpeg stream-copy remux" : "ffmpeg unavailable");
        if (c.atomsPreview) {
            EXPECT_EQ(d.previewItems[0].detail, c.atomsPreview);
        }
    }
}

TEST_F(RepairMediaTest, AVideoCutInsideItsPayloadIsTruncatedNotMissingIt)
{
    // Builds one atom whose declared size and actual length can differ. The size goes into the
    // first four bytes in big-endian order, then the four-letter type, then filler. `present`
    // counts the 8-byte header too, so it must be at least 8.
    const auto atom = [](const char* type, quint32 size, qsizetype present) {
        QByteArray bytes(4, '\0');
        qToBigEndian(size, bytes.data());
        bytes += type;
        bytes += QByteArray(present - 8, '\x11');
        return bytes;
    };
    // ftyp, a movie index, then a payload declared at 100,000 bytes of which 5,000 arrived.
    const QByteArray cut = atom("ftyp", 24, 24) + atom("moov", 800, 800) + atom("mdat", 100000, 5000);
    installTools({"ffmpeg"});
    // ffmpeg is installed and all three atom types are there, so the refusal can only come from
    // the cut. The moov here is filler with no frame table in it; the cut clip in CutMediaTest has
    // a real index and stays repairable.
    const FileRepairDiagnostic d = Engine::diagnoseVideo(inFile("payload-cut.mp4", cut), cut.size());
    EXPECT_FALSE(d.canAttemptRepair);
    ASSERT_EQ(d.findings[2].title, "mdat atom");
    EXPECT_EQ(d.findings[2].level, RepairFindingLevel::failed);
    // The payload starts after 24 + 800 = 824 bytes and declares an end at 100,824, while the file
    // ends at 5,824.
    EXPECT_EQ(d.findings[2].detail, "Media data atom starts at byte 824, but the file ends before its declared size: "
                                    "the video is truncated.");
    EXPECT_TRUE(d.recommendedAction.startsWith("This video is truncated"));

    // A whole payload followed by noise is not taken for a cut atom.
    const QByteArray noisy = atom("ftyp", 24, 24) + atom("mdat", 64, 64) + QByteArray(40, '\x01');
    // The whole atoms end at 24 + 64 = 88. The 40 bytes after them would read as an atom of
    // 0x01010101 bytes, about 16.8 million, so a declared size past the end is not enough by
    // itself to call a file truncated.
    EXPECT_FALSE(Engine::cutTopLevelAtom(inFile("noisy.mp4", noisy), Engine::parseTopLevelAtoms(inFile("noisy.mp4", noisy))));
}

// Even a sound clip ends as partial, because a stream copy rebuilds only the container and vouches
// for nothing inside the streams.
TEST_F(RepairMediaTest, VideoRemuxPutsTheIndexFirstAndIsPartial)
{
    installTools({"ffmpeg", "ffprobe"});
    const QString in = video("clip.mp4", 3);
    const QByteArray before = contents(in);
    const QString out = outFolder() + "/clip-repaired.mp4";
    // Keeps the progress texts only. Comparing the whole vector below fixes both their order and
    // that there are exactly two.
    std::vector<QString> messages;
    const FileRepairOutcome outcome =
        Engine::repairVideo(in, out, nullptr, [&](RepairProgressStage, double, const QString& m) { messages.push_back(m); });

    EXPECT_EQ(outcome.state, RepairOutcomeState::partial);
    EXPECT_EQ(outcome.message, "Exported a repaired video copy with its streams copied unchanged.");
    ASSERT_FALSE(outcome.warnings.isEmpty());
    EXPECT_EQ(outcome.warnings[0], "This repairs container metadata only. It does not recreate missing frames or missing moov data.");
    EXPECT_EQ(messages, (std::vector<QString>{"Remuxing video container", "Verifying repaired video"}));
    // Both types are asserted before their positions are compared; with moov absent, its index of
    // -1 would pass as being first.
    const QStringList types = atomTypes(out);
    ASSERT_TRUE(types.contains("moov") && types.contains("mdat"));
    EXPECT_LT(types.indexOf("moov"), types.indexOf("mdat")); // faststart
    EXPECT_EQ(contents(in), before);
}

TEST_F(RepairMediaTest, AudioInFourContainersRemuxes)
{
    installTools({"ffmpeg", "ffprobe"});
    for (const char* name : {"tone.mp3", "tone.m4a", "tone.wav", "tone.aiff"}) {
        SCOPED_TRACE(name);
        const QString in = makeAudio(inFolder() + "/" + name, 2);
        // The expected texts follow from the file name: tone.mp3 gives "MP3" and "MP3 file
        // selected.".
        const QString ext = QFileInfo(in).suffix().toUpper();

        const FileRepairDiagnostic d = Engine::diagnoseAudio(in, 5);
        EXPECT_EQ(d.kind, FileRepairKind::audioFile);
        EXPECT_TRUE(d.canAttemptRepair);
        ASSERT_EQ(d.findings.size(), 2);
        EXPECT_EQ(d.findings[0].detail, ext + " file selected.");
        EXPECT_EQ(d.findings[0].level, RepairFindingLevel::info);
        EXPECT_EQ(d.previewItems[0].detail, ext);

        // The copy keeps the source's extension, so the unchanged stream goes back into a
        // container that can hold its codec.
        const QString out = outFolder() + "/tone-repaired." + QFileInfo(in).suffix();
        const FileRepairOutcome outcome = Engine::repairAudio(in, out, nullptr, {});
        EXPECT_EQ(outcome.state, RepairOutcomeState::partial);
        EXPECT_EQ(outcome.message, "Exported a repaired audio copy with its stream copied unchanged.");
        // value(0) gives an empty string when there are no warnings, so the comparison fails
        // instead of reading past the list.
        EXPECT_EQ(outcome.warnings.value(0), "This repairs container-level audio issues only. It does not recreate missing samples.");
        EXPECT_GT(QFileInfo(out).size(), 0);
    }
}

// Each case brings the bundle into one state of failure and expects a RepairError with a fixed
// sentence. Failing tools give toolFailed; a remux that ran but cannot be confirmed as playable
// gives writeFailed.
TEST_F(RepairMediaTest, MissingOrFailingToolsAreReported)
{
    const QString clip = video("clip.mp4");
    const QString tone = makeAudio(inFolder() + "/tone.wav", 1);
    const QString out = outFolder() + "/out.mp4";

    struct Case {
        const char* name;
        // Runs after the loop has removed ffmpeg, so an empty function means that the tool is
        // absent.
        std::function<void()> arrange;
        bool audio;
        Engine::RepairError::Case kind;
        const char* message;
        // False in each case, including the last, where the real ffmpeg can write a file before
        // the check without ffprobe rejects it. A failed repair must not leave that file behind.
        bool outputStays;
    };
    const Case cases[] = {
        {"no ffmpeg, video", [] {}, false, Engine::RepairError::Case::toolFailed,
         "ffmpeg is required for MP4/MOV repair export in this build.", false},
        {"no ffmpeg, audio", [] {}, true, Engine::RepairError::Case::toolFailed,
         "ffmpeg is required for audio repair export in this build.", false},
        {"silent failure", [this] { addToolScript("ffmpeg", "exit 1\n"); }, false, Engine::RepairError::Case::toolFailed,
         "The video's container could not be rebuilt.", false},
        {"silent failure, audio", [this] { addToolScript("ffmpeg", "exit 1\n"); }, true, Engine::RepairError::Case::toolFailed,
         "The audio file's container could not be rebuilt.", false},
        // What ffmpeg prints is not the user's message.
        {"failure with a message", [this] { addToolScript("ffmpeg", "echo '  moov atom not found  ' >&2\nexit 1\n"); }, false,
         Engine::RepairError::Case::toolFailed, "The video's container could not be rebuilt.", false},
        {"no ffprobe to verify", [this] { removeTool("ffmpeg"); installTools({"ffmpeg"}); }, false,
         Engine::RepairError::Case::writeFailed, "The exported video has no playable streams.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        removeTool("ffmpeg");
        // Clears the output path, so the existence check at the end of the pass speaks about this
        // run alone.
        QFile::remove(out);
        c.arrange();
        try {
            if (c.audio)
                Engine::repairAudio(tone, out, nullptr, {});
            else
                Engine::repairVideo(clip, out, nullptr, {});
            // Reached only when nothing was thrown. An exception of another type is not caught
            // here and makes the test fail by itself.
            ADD_FAILURE() << "repair succeeded";
        } catch (const Engine::RepairError& error) {
            EXPECT_EQ(error.errorCase(), c.kind);
            EXPECT_EQ(error.description(), c.message);
        }
        EXPECT_EQ(QFileInfo::exists(out), c.outputStays);
    }
}

TEST_F(RepairMediaTest, CancellingStopsTheRemux)
{
    // exec replaces the shell with sleep, so the process the engine started is the one that
    // sleeps, and stopping it leaves no child behind. A remux that ignored the token would hold
    // the test for 30 seconds.
    addToolScript("ffmpeg", "exec sleep 30\n");
    const QString clip = video("clip.mp4");
    RepairCancellationToken token;
    // Cancelled before the call, so the result does not depend on timing. The exception expected
    // is CancellationError, which callers can tell from a failed repair.
    token.cancel();
    EXPECT_THROW(Engine::repairVideo(clip, outFolder() + "/x.mp4", &token, {}), CancellationError);
}

} // namespace

namespace {

// Goes the way an application does: diagnose picks the kind from the path alone, its result names
// the output and then drives the repair. For the clip without an index only the refusal is
// checked.
TEST_F(RepairMediaTest, ThroughTheEngineEntryPoints)
{
    installTools({"ffmpeg", "ffprobe"});
    const QString clip = video("clip.mov");
    const QString cut = inFile("cut.mp4", test::cutBeforeMoov(contents(clip)));
    const QString tone = makeAudio(inFolder() + "/tone.m4a", 2);
    struct Case {
        QString path;
        FileRepairKind kind;
        bool repairable;
    };
    const Case cases[] = {
        {clip, FileRepairKind::videoContainer, true},
        {cut, FileRepairKind::videoContainer, false},
        {tone, FileRepairKind::audioFile, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const QByteArray before = contents(c.path);
        const FileRepairDiagnostic d = Engine::diagnose(c.path);
        EXPECT_EQ(d.kind, c.kind);
        EXPECT_EQ(d.canAttemptRepair, c.repairable);
        if (!c.repairable)
            continue;
        const QString out = Engine::uniqueOutputURL(d, outFolder());
        const FileRepairOutcome outcome = Engine::repair(d, out);
        EXPECT_EQ(outcome.state, RepairOutcomeState::partial);
        EXPECT_EQ(outcome.outputURL, out);
        EXPECT_GT(QFileInfo(out).size(), 0);
        EXPECT_EQ(contents(c.path), before);
    }
}

} // namespace

namespace {

// Measures files with the system's ffprobe, by full path, so the figures do not depend on what a
// test put into the bundle.
class CutMediaTest : public RepairMediaTest {
protected:
    // The packets each stream of a file yields to ffmpeg's own demuxer, one line per stream.
    QString packetsPerStream(const QString& path)
    {
        // -count_packets makes ffprobe read through the file, so the number is what can really be
        // read and not what a header declares. Only standard output is captured, which keeps
        // complaints about cut files out of the compared text.
        QByteArray output;
        if (runTool("/usr/bin/ffprobe", {"-v", "fatal", "-count_packets", "-show_entries", "stream=nb_read_packets", "-of",
                                         "csv=p=0", path},
                    {}, &output, Channels::standardOutputOnly)
            != 0)
            return "<failed>";
        return QString::fromUtf8(output).trimmed();
    }
    double durationOf(const QString& path)
    {
        QByteArray output;
        runTool("/usr/bin/ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path}, {}, &output,
                Channels::standardOutputOnly);
        return output.trimmed().toDouble();
    }
};

TEST_F(CutMediaTest, ACutRecordingKeepsEveryPacketThatArrived)
{
    installTools({"ffmpeg", "ffprobe"});
    for (const char* name : {"tone.aiff", "tone.mp3"}) {
        SCOPED_TRACE(name);
        // The whole recording is kept in the outputs folder, apart from the cut file that goes
        // into the sources folder.
        const QString whole = makeAudio(outFolder() + "/whole-" + name, 20);
        const QByteArray bytes = contents(whole);
        if (QByteArray(name).endsWith("mp3")) { // a frame-count header that declares the whole length
            // Without this header the length of an MP3 is estimated from its size, so the half
            // file would look like a complete 10 s recording and the case would test nothing.
            ASSERT_TRUE(bytes.left(2000).contains("Info") || bytes.left(2000).contains("Xing"));
        }
        const QByteArray cut = bytes.left(bytes.size() / 2);
        const QString in = inFile(name, cut);
        ASSERT_GT(durationOf(in), 15.0); // the header still declares 20 s

        const FileRepairDiagnostic d = Engine::diagnose(in);
        ASSERT_TRUE(d.canAttemptRepair);
        const QString out = Engine::uniqueOutputURL(d, outFolder());
        const FileRepairOutcome outcome = Engine::repair(d, out);
        EXPECT_EQ(outcome.state, RepairOutcomeState::partial);
        // Every packet that arrived is in the copy, and the copy ends where they do.
        EXPECT_EQ(packetsPerStream(out), packetsPerStream(in));
        // Half the bytes of a 20 s recording at an even data rate is about 10 s; the tolerance
        // covers headers and packet boundaries.
        EXPECT_NEAR(durationOf(out), 10.0, 1.0);
        const QStringList ends = outcome.warnings.filter("The recording now ends at ");
        ASSERT_EQ(ends.size(), 1) << outcome.warnings.join('\n').toStdString();
        // The warning must quote the copy's measured length to one decimal: a copy of 10.04 s has
        // to read "10.0 s of the 20.0 s".
        EXPECT_TRUE(ends.first().contains(QString::number(durationOf(out), 'f', 1) + " s of the 20.0 s")) << ends.first().toStdString();
        EXPECT_EQ(contents(in), cut);
    }
}

TEST_F(CutMediaTest, AVideoWhoseIndexComesFirstGivesWhatArrivedOfIt)
{
    installTools({"ffmpeg", "ffprobe"});
    const QString plain = video("plain.mp4", 10);
    const QString faststart = outFolder() + "/faststart.mp4";
    // Moves the index to the front with the system's ffmpeg. In the plain clip the index comes
    // last, and cutting the file in half would lose it.
    ASSERT_EQ(runTool("/usr/bin/ffmpeg", {"-nostdin", "-v", "error", "-y", "-i", plain, "-c", "copy", "-movflags", "+faststart",
                                          faststart}),
              0);
    const QStringList types = atomTypes(faststart);
    ASSERT_LT(types.indexOf("moov"), types.indexOf("mdat"));
    const QByteArray bytes = contents(faststart);
    const QByteArray cut = bytes.left(bytes.size() / 2);
    const QString in = inFile("cut.mp4", cut);

    const FileRepairDiagnostic d = Engine::diagnose(in);
    EXPECT_TRUE(d.canAttemptRepair);
    ASSERT_EQ(d.findings[2].title, "mdat atom");
    // A warning and not a failure, because the index arrived and tells which frames lie before the
    // cut. The 100 is the frame total of the 10 s clip; how many arrived depends on the encoding,
    // so that number is left open.
    EXPECT_EQ(d.findings[2].level, RepairFindingLevel::warning);
    EXPECT_TRUE(d.findings[2].detail.contains(" of 100 video frames arrived.")) << d.findings[2].detail.toStdString();
    EXPECT_TRUE(d.recommendedAction.startsWith("Export a remuxed copy of the video as far as it arrived (")) << d.recommendedAction.toStdString();

    const QString out = Engine::uniqueOutputURL(d, outFolder());
    const FileRepairOutcome outcome = Engine::repair(d, out);
    EXPECT_EQ(outcome.state, RepairOutcomeState::partial);
    EXPECT_EQ(packetsPerStream(out), packetsPerStream(in));
    // The range is wide around 5 s because frames differ in size: half of the bytes need not be
    // half of the playing time.
    EXPECT_GT(durationOf(out), 2.0);
    EXPECT_LT(durationOf(out), 8.0);
    EXPECT_EQ(outcome.warnings.filter("The video now ends at ").size(), 1) << outcome.warnings.join('\n').toStdString();
    EXPECT_EQ(contents(in), cut);
}

} // namespace
