/*
 * Diagnoses video and audio containers and rebuilds them with ffmpeg, copying the streams without
 * encoding them again. The video diagnosis combines the top-level atom walk, the check for a cut
 * atom and, for a cut payload, an ffprobe packet count to decide whether a copy can be made. The
 * audio diagnosis depends just on whether ffmpeg is found. Both repairs go through remux, which
 * gets their differences as a RemuxFlavour, and which runs ffmpeg, validates the output and builds
 * the outcome.
 */
#include "repair/ZadiDezurEziEngineMedia.h"

#include "core/ByteCountFormatter.h"
#include "core/AppLanguage.h"
#include "core/CommandRunner.h"

#include <QFileInfo>

namespace sorvane::ZadiDezurEziEngine {

namespace {

bool hasFFmpeg()
{
    return CommandRunner::firstExecutable(QStringLiteral("ffmpeg")).has_value();
}

// When a type occurs more than once, the first one in file order counts. No value means that the
// walk did not list it, which includes an atom cut off by the end of the file.
std::optional<qint64> firstOffset(const QList<MediaAtom>& atoms, QLatin1StringView type)
{
    for (const auto& atom : atoms) {
        if (atom.type == type)
            return qint64(atom.offset);
    }
    return std::nullopt;
}

// The prefix has to end in a space, since the number follows it directly: an offset of 32 gives
// "... found at byte 32." A missing atom is rated failed, not just a warning.
RepairFinding atomFinding(const QString& title, const std::optional<qint64>& offset, const QString& foundPrefix,
                          const QString& missingDetail)
{
    if (offset)
        return RepairFinding(title, foundPrefix + QString::number(*offset) + QLatin1Char('.'), RepairFindingLevel::ok);
    return RepairFinding(title, missingDetail, RepairFindingLevel::failed);
}

// How much of a cut video's declared frames a demuxer still reads.
struct ArrivedFrames {
    // Counts the packets of one video stream, which stand in for its frames.
    qint64 read = 0;
    // The frame count that the container states; unset when ffprobe gives none or one that is not
    // a number.
    std::optional<qint64> declared;

    QString text() const
    {
        // The "read of declared" form needs a declared count at least as large as the read one.
        // With 120 read and 300 declared the text sets 120 against 300; with 90 declared it would
        // make no sense, so just the 120 are named.
        if (declared && *declared >= read)
            return countedText(*declared, QString::number(read) + QStringLiteral(" of %n video frame arrived"),
                               QString::number(read) + QStringLiteral(" of %n video frames arrived"));
        return countedText(read, QStringLiteral("%n video frame arrived"), QStringLiteral("%n video frames arrived"));
    }
};

// Makes ffprobe read the whole file, so it is slow on large videos. No value means that ffprobe is
// absent or failed, or that no video packet could be read.
std::optional<ArrivedFrames> arrivedVideoFrames(const QString& url)
{
    const std::optional<MediaProbe> probe = mediaProbe(url, true);
    if (!probe)
        return std::nullopt;
    for (const MediaProbe::Stream& stream : probe->playableStreams()) {
        const std::optional<qint64> read = stream.readPacketCount();
        // A video stream with zero packets is passed over, so that a later one can still answer.
        // Audio packets do not count as arrived frames.
        if (stream.codecType == QStringLiteral("video") && read && *read > 0)
            return ArrivedFrames{*read, stream.declaredFrameCount()};
    }
    return std::nullopt;
}

// What differs between the video and the audio remux.
struct RemuxFlavour {
    // The text of the error thrown when ffmpeg is not found.
    QString missingTool;
    QString repairingMessage;
    // Placed right before the output path, where ffmpeg reads them as options for the output file.
    QStringList extraArguments;
    // The text of the error thrown when ffmpeg ran but gave no usable file.
    QString fallback;
    QString verifyingMessage;
    FileRepairKind kind;
    // Put before the validation's warnings in each outcome, so the list is never empty.
    QString firstWarning;
    QString message;
};

// Looks for ffmpeg, clears the output path, copies the streams, checks the result, then reports.
// The cancellation token goes to the ffmpeg run, the longest step.
FileRepairOutcome remux(const QString& url, const QString& outputURL, const RepairCancellationToken* cancellationToken,
                        const RepairProgress& progress, const RemuxFlavour& flavour)
{
    const auto ffmpeg = CommandRunner::firstExecutable(QStringLiteral("ffmpeg"));
    // Tested before the output is removed, so that a missing ffmpeg does not cost the user a file
    // already at that path.
    if (!ffmpeg)
        throw RepairError::toolFailed(flavour.missingTool);
    removeExistingOutput(outputURL);
    if (progress)
        progress(RepairProgressStage::repairing, 0.42, flavour.repairingMessage);

    // "-map 0" takes every stream of the input, where ffmpeg would by itself pick one per type,
    // and "-c copy" keeps the encoded data as it is. "-y" stops ffmpeg from asking before it
    // overwrites.
    QStringList arguments = {QStringLiteral("-y"), QStringLiteral("-i"), url, QStringLiteral("-map"), QStringLiteral("0"),
                             QStringLiteral("-c"), QStringLiteral("copy")};
    arguments += flavour.extraArguments;
    arguments.append(outputURL);
    const CommandOutput run =
        CommandRunner::run(*ffmpeg, arguments, std::nullopt, std::nullopt, cancellationToken, commandTimeout(url));
    // An exit status of 0 is not enough: the output must also exist as a regular file and hold at
    // least one byte.
    if (run.status != 0 || !QFileInfo(outputURL).isFile() || fileByteSize(outputURL) <= 0)
        throw RepairError::toolFailed(flavour.fallback);

    if (progress)
        progress(RepairProgressStage::verifying, 0.88, flavour.verifyingMessage);
    const auto validation = validateOutput(outputURL, flavour.kind, url);
    requireValidatedExport(validation, outputURL);

    QStringList warnings = {flavour.firstWarning};
    warnings += validation.warnings;
    // The state is partial even when validation adds no warnings, because a remux rebuilds the
    // container and cannot bring back lost media.
    return FileRepairOutcome{outputURL, RepairOutcomeState::partial, flavour.message, warnings,
                             diagnosticReport(url, outputURL, RepairOutcomeState::partial, warnings)};
}

} // namespace

// Two fixed items come first, then one for each of the first six atoms, so there are at most
// eight. The joined list of types goes up to ten, and mid() copes with shorter lists.
QList<RepairPreviewItem> videoPreviewItems(const QList<MediaAtom>& atoms, bool ffmpegAvailable)
{
    QStringList types;
    for (const auto& atom : atoms.mid(0, 10))
        types.append(atom.type);
    QList<RepairPreviewItem> items = {
        RepairPreviewItem(QStringLiteral("Top-level atoms"),
                          types.isEmpty() ? QStringLiteral("No atoms found") : types.join(QStringLiteral(", ")),
                          QStringLiteral("film.stack")),
        RepairPreviewItem(QStringLiteral("Repair method"),
                          ffmpegAvailable ? QStringLiteral("ffmpeg stream-copy remux") : QStringLiteral("ffmpeg unavailable"),
                          QStringLiteral("arrow.triangle.2.circlepath")),
    };
    for (const auto& atom : atoms.mid(0, 6)) {
        items.append(RepairPreviewItem(atom.type,
                                       QStringLiteral("Offset ") + QString::number(atom.offset) + QStringLiteral(", size ")
                                           + ByteCountFormatter::sorvaneString(qint64(atom.size)),
                                       QStringLiteral("cube")));
    }
    return items;
}

// Tells three payload cases apart: a whole mdat, an mdat cut by the end of the file, and none. A
// cut one can still be repaired when moov was found and ffprobe reads video packets from what is
// there.
FileRepairDiagnostic diagnoseVideo(const QString& url, qint64 sizeBytes)
{
    const QList<MediaAtom> atoms = parseTopLevelAtoms(url);
    const auto ftyp = firstOffset(atoms, QLatin1StringView("ftyp"));
    const auto moov = firstOffset(atoms, QLatin1StringView("moov"));
    const auto mdat = firstOffset(atoms, QLatin1StringView("mdat"));
    const bool ffmpeg = hasFFmpeg();
    // A payload whose header is there but whose data stops early is cut, not missing.
    const std::optional<MediaAtom> cut = cutTopLevelAtom(url, atoms);
    // A whole mdat wins over a cut one. The cut atom starts where the listed atoms end, so a moov
    // in the list lies before it. The costly packet count is made just when the payload is cut and
    // both moov and ffmpeg are there.
    const bool payloadCut = !mdat && cut && cut->type == QLatin1String("mdat");
    // With the index before the cut, every packet that arrived can be copied.
    const std::optional<ArrivedFrames> arrived =
        payloadCut && moov && ffmpeg ? arrivedVideoFrames(url) : std::nullopt;

    // The two branches that read cut->offset are reached only with payloadCut set, which requires
    // cut to have a value. A readable cut payload is a warning; one from which no frames were
    // counted is failed.
    const QList<RepairFinding> findings = {
        ftyp ? RepairFinding(QStringLiteral("ftyp atom"), QStringLiteral("Container brand atom found."), RepairFindingLevel::ok)
             : RepairFinding(QStringLiteral("ftyp atom"), QStringLiteral("No ftyp atom found near the top-level scan."),
                             RepairFindingLevel::failed),
        atomFinding(QStringLiteral("moov atom"), moov, QStringLiteral("Movie metadata atom found at byte "),
                    QStringLiteral("Movie metadata atom was not found. Simple remux may not be enough.")),
        arrived ? RepairFinding(QStringLiteral("mdat atom"),
                                QStringLiteral("Media data atom starts at byte ") + QString::number(cut->offset)
                                    + QStringLiteral(", but the file ends before its declared size: ") + arrived->text()
                                    + QLatin1Char('.'),
                                RepairFindingLevel::warning)
        : payloadCut
            ? RepairFinding(QStringLiteral("mdat atom"),
                            QStringLiteral("Media data atom starts at byte ") + QString::number(cut->offset) +
                                QStringLiteral(", but the file ends before its declared size: the video is truncated."),
                            RepairFindingLevel::failed)
            : atomFinding(QStringLiteral("mdat atom"), mdat, QStringLiteral("Media data atom found at byte "),
                          QStringLiteral("Media payload atom was not found.")),
        ffmpeg ? RepairFinding(QStringLiteral("ffmpeg remux"), QStringLiteral("ffmpeg is available for stream-copy repair."),
                               RepairFindingLevel::ok)
               : RepairFinding(QStringLiteral("ffmpeg remux"),
                               QStringLiteral("ffmpeg was not found. Video repair export is unavailable until it is bundled or installed."),
                               RepairFindingLevel::warning),
    };
    // Either a whole mdat or counted frames will do for the payload. With ftyp, moov and ffmpeg
    // present but a cut mdat and no ffprobe, nothing is counted and no repair is offered.
    const bool canAttemptRepair = ffmpeg && ftyp && moov && (mdat || arrived);
    return FileRepairDiagnostic{
        url,
        FileRepairKind::videoContainer,
        sizeBytes,
        findings,
        canAttemptRepair,
        false,
        arrived          ? QStringLiteral("Export a remuxed copy of the video as far as it arrived (") + arrived->text()
                               + QStringLiteral("). The original file will not be changed.")
        : canAttemptRepair ? QStringLiteral("Export a remuxed copy with stream copy and faststart metadata.")
        : payloadCut     ? QStringLiteral("This video is truncated: its media data stops before its declared end, so no "
                                          "remuxed copy can be made. Copy the file again from its source if you can.")
                         : QStringLiteral("This build can diagnose the container, but repair needs ftyp, moov, mdat, and ffmpeg."),
        toolNotes(),
        videoPreviewItems(atoms, ffmpeg),
    };
}

// Does not open the file: the findings come from its extension and from whether ffmpeg is found.
// Damage in the audio itself first shows when repairAudio runs.
FileRepairDiagnostic diagnoseAudio(const QString& url, qint64 sizeBytes)
{
    const bool ffmpeg = hasFFmpeg();
    const QString ext = pathExtension(url).toLower().toUpper();
    const QList<RepairFinding> findings = {
        RepairFinding(QStringLiteral("Audio type"), ext + QStringLiteral(" file selected."), RepairFindingLevel::info),
        ffmpeg ? RepairFinding(QStringLiteral("ffmpeg remux"), QStringLiteral("ffmpeg is available for stream-copy audio repair."),
                               RepairFindingLevel::ok)
               : RepairFinding(QStringLiteral("ffmpeg remux"), QStringLiteral("ffmpeg is required to export repaired audio containers."),
                               RepairFindingLevel::warning),
    };
    return FileRepairDiagnostic{
        url,
        FileRepairKind::audioFile,
        sizeBytes,
        findings,
        ffmpeg,
        false,
        ffmpeg ? QStringLiteral("Export a remuxed audio copy without changing the original.")
               : QStringLiteral("Audio export requires bundled or installed ffmpeg."),
        toolNotes(),
        {
            RepairPreviewItem(QStringLiteral("Audio container"), ext, QStringLiteral("waveform")),
            RepairPreviewItem(QStringLiteral("Repair method"), QStringLiteral("Stream-copy remux when ffmpeg is available."),
                              QStringLiteral("arrow.triangle.2.circlepath")),
        },
    };
}

// Adds "-movflags +faststart", which makes ffmpeg move the moov index to the front once the copy
// is written, so that a player can start before it has the whole file.
FileRepairOutcome repairVideo(const QString& url, const QString& outputURL,
                              const RepairCancellationToken* cancellationToken, const RepairProgress& progress)
{
    return remux(url, outputURL, cancellationToken, progress,
                 RemuxFlavour{QStringLiteral("ffmpeg is required for MP4/MOV repair export in this build."),
                              QStringLiteral("Remuxing video container"),
                              {QStringLiteral("-movflags"), QStringLiteral("+faststart")},
                              QStringLiteral("The video's container could not be rebuilt."),
                              QStringLiteral("Verifying repaired video"),
                              FileRepairKind::videoContainer,
                              QStringLiteral("This repairs container metadata only. It does not recreate missing frames or missing moov data."),
                              QStringLiteral("Exported a repaired video copy with its streams copied unchanged.")});
}

// Passes no extra arguments, since faststart belongs to the MP4 and MOV family and audio may come
// in other containers. The steps are otherwise those of the video repair.
FileRepairOutcome repairAudio(const QString& url, const QString& outputURL,
                              const RepairCancellationToken* cancellationToken, const RepairProgress& progress)
{
    return remux(url, outputURL, cancellationToken, progress,
                 RemuxFlavour{QStringLiteral("ffmpeg is required for audio repair export in this build."),
                              QStringLiteral("Remuxing audio container"),
                              {},
                              QStringLiteral("The audio file's container could not be rebuilt."),
                              QStringLiteral("Verifying repaired audio"),
                              FileRepairKind::audioFile,
                              QStringLiteral("This repairs container-level audio issues only. It does not recreate missing samples."),
                              QStringLiteral("Exported a repaired audio copy with its stream copied unchanged.")});
}

} // namespace sorvane::ZadiDezurEziEngine
