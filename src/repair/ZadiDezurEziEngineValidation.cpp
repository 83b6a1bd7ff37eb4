/*
 * Decides whether a repaired copy may be handed out, and composes the text report about a repair.
 * validateOutput turns away a missing or empty file and passes the rest to the check for its kind,
 * which reopens the copy with a suitable reader or tool. Video and audio copies are then measured
 * against their source when one is given. The result carries its messages in one list: the reason
 * when the check failed, remarks when it passed. requireValidatedExport turns a failed result into
 * an exception after trying to remove the output.
 */
#include "repair/ZadiDezurEziEngine.h"

#include "core/ByteCountFormatter.h"
#include "repair/PlainArchivePath.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSet>

#include <cmath>

namespace sorvane::ZadiDezurEziEngine {

namespace {

// The reason travels in the warnings list, from which requireValidatedExport builds its error
// message.
OutputValidation failed(const QString& reason)
{
    return OutputValidation{false, {reason}};
}

// A tool that cannot be run gives no result instead of an exception, and both callers treat that
// like a failing exit status. Other exception types still pass through. No cancellation token is
// handed over, so the timeout is the limit set here.
std::optional<CommandOutput> runQuietly(const QString& tool, const QStringList& arguments, double timeout)
{
    try {
        return CommandRunner::run(tool, arguments, std::nullopt, std::nullopt, nullptr, timeout);
    } catch (const SorvaneError&) {
        return std::nullopt;
    }
}

OutputValidation validateArchive(const QString& output, FileRepairKind kind)
{
    const auto unzip = CommandRunner::firstExecutable(QStringLiteral("unzip"));
    // Without unzip the copy is accepted with a warning, and this return comes before the Office
    // part check as well.
    if (!unzip)
        return OutputValidation{true, {QStringLiteral("Could not run archive validation because unzip is unavailable.")}};
    std::optional<CommandOutput> test;
    {
        // The block keeps the archive object alive while unzip uses its path and ends it straight
        // after. An empty path leaves the test unset, which counts as a failure below.
        const detail::PlainArchivePath archive(output);
        if (!archive.path().isEmpty())
            test = runQuietly(*unzip, {QStringLiteral("-tqq"), archive.path()}, CommandRunner::defaultTimeout);
    }
    // unzip exits with a nonzero status even for mere warnings, so those fail the copy too.
    if (!test || test->status != 0)
        return failed(QStringLiteral("Archive validation reported warnings."));
    if (kind == FileRepairKind::zipArchive)
        return OutputValidation{true, {}};

    // An intact ZIP can still be an incomplete Office package, so the parts required for this
    // extension are looked up by name. All missing ones are gathered first, so that the message
    // names them together.
    const QStringList entries = readableArchiveEntries(output);
    const QSet<QString> listed(entries.begin(), entries.end());
    QStringList missing;
    for (const QString& part : requiredOfficeEntries(pathExtension(output))) {
        if (!listed.contains(part))
            missing.append(part);
    }
    if (!missing.isEmpty())
        return failed(QStringLiteral("The rebuilt Office package is missing required parts: ") + missing.join(QStringLiteral(", "))
                      + QLatin1Char('.'));
    return OutputValidation{true, {}};
}

OutputValidation validatePDF(const QString& output)
{
    const std::optional<PdfPageText> pages = readPdfPageText(output);
    if (!pages || pages->pageCount <= 0)
        return failed(QStringLiteral("The exported PDF could not be reopened by poppler."));
    // Text without its font, or content that did not arrive, draws nothing.
    if (pages->pagesShown == 0)
        return failed(QStringLiteral("Nothing can be seen on any page of the exported PDF."));
    QStringList warnings;
    // Warns only about a mix: 7 text pages of 10 give "Only 7 of 10", while 10 of 10 or none at
    // all give no remark, since a scanned document has no text to lose.
    if (pages->pagesWithText > 0 && pages->pagesWithText < pages->pageCount)
        warnings.append(QStringLiteral("Only ") + QString::number(pages->pagesWithText) + QStringLiteral(" of ")
                        + QString::number(pages->pageCount)
                        + QStringLiteral(" pages contain readable text. Remaining pages may be image-only or may have lost "
                                         "content; review the exported copy visually."));
    const auto qpdf = CommandRunner::firstExecutable(QStringLiteral("qpdf"));
    if (!qpdf)
        return OutputValidation{true, warnings};
    // The check gets the file's own command timeout, but at most 120 seconds. With
    // --warning-exit-0 qpdf returns 0 for mere warnings, so a nonzero status means errors and
    // warnings have to be recognised from standard error.
    const auto check = runQuietly(*qpdf, {QStringLiteral("--check"), QStringLiteral("--warning-exit-0"), output},
                                  qMin(120.0, commandTimeout(output)));
    if (!check || check->status != 0)
        return failed(QStringLiteral("The structure check of the exported PDF found errors."));
    // qpdf describes every file it checks on standard output; its warnings go to standard error.
    if (!check->stderr.trimmed().isEmpty())
        warnings.append(QStringLiteral("The structure check of the exported PDF reported warnings."));
    return OutputValidation{true, warnings};
}

QString secondsText(double seconds)
{
    return QString::number(seconds, 'f', 1) + QStringLiteral(" s");
}

// A stream copy neither adds nor drops a packet, so the copy must hold every
// packet that the source's streams yield: of a cut source, what arrived, and
// not what its header declares. `what` names the kind ("audio", "video").
// `copy` is the output's probe, its packets counted when there is a source.
OutputValidation compareWithSource(const MediaProbe& copy, const std::optional<QString>& source, const QString& what)
{
    // With no source, or one that cannot be probed, there is nothing to measure against and the
    // copy passes on the checks already made by the caller.
    if (!source)
        return OutputValidation{true, {}};
    const std::optional<MediaProbe> original = mediaProbe(*source, true);
    if (!original)
        return OutputValidation{true, {}};
    const QList<MediaProbe::Stream> sourceStreams = original->playableStreams();
    const QString lacking = QStringLiteral("The repaired ") + what + QStringLiteral(" copy lacks part of what the source holds.");
    const QList<MediaProbe::Stream> copyStreams = copy.playableStreams();
    // Streams are paired by position below, so equal counts are required first; this also keeps
    // the index within copyStreams.
    if (copyStreams.size() != sourceStreams.size())
        return failed(lacking);
    for (qsizetype index = 0; index < sourceStreams.size(); ++index) {
        const std::optional<qint64> arrived = sourceStreams[index].readPacketCount();
        const std::optional<qint64> kept = copyStreams[index].readPacketCount();
        // A source stream without a count is skipped, but a copy without one fails when the source
        // has it. With 500 packets in the source, 499 in the copy fail and 500 or more pass.
        if (arrived && (!kept || *kept < *arrived))
            return failed(lacking);
    }
    // Where the copy ends, when that is well short of the end the source declares.
    QStringList warnings;
    const std::optional<double> declared = original->duration();
    const std::optional<double> ends = copy.duration();
    // The tolerance is 2 seconds or 2 percent, whichever is larger. A declared 60 s allows 2 s, so
    // an end at 57 s warns; a declared 600 s allows 12 s, so an end at 590 s does not. This stays
    // a warning because the packet comparison has already passed.
    if (declared && ends && *declared - *ends > qMax(2.0, 0.02 * *declared))
        warnings.append(QStringLiteral("The ") + what + QStringLiteral(" now ends at ") + secondsText(*ends)
                        + QStringLiteral(" of the ") + secondsText(*declared)
                        + QStringLiteral(" its source declares: the rest did not arrive."));
    return OutputValidation{true, warnings};
}

OutputValidation validateVideo(const QString& output, const std::optional<QString>& source)
{
    bool moov = false, mdat = false;
    // Either atom may come first, so the flags gather over the whole list. moov describes the
    // tracks and mdat holds their data; neither plays without the other.
    for (const MediaAtom& atom : parseTopLevelAtoms(output)) {
        moov = moov || atom.type == QLatin1String("moov");
        mdat = mdat || atom.type == QLatin1String("mdat");
    }
    if (!moov || !mdat)
        return failed(QStringLiteral("The exported video is missing expected moov/mdat atoms."));
    // Packets are counted only when there is a source, as compareWithSource needs them only then.
    const std::optional<MediaProbe> probe = mediaProbe(output, source.has_value());
    if (!probe || probe->playableStreams().isEmpty())
        return failed(QStringLiteral("The exported video has no playable streams."));
    return compareWithSource(*probe, source, QStringLiteral("video"));
}

OutputValidation validateAudio(const QString& output, const std::optional<QString>& source)
{
    const std::optional<MediaProbe> probe = mediaProbe(output, source.has_value());
    bool hasAudio = false;
    if (probe) {
        for (const MediaProbe::Stream& stream : probe->playableStreams())
            hasAudio = hasAudio || stream.codecType == QStringLiteral("audio");
    }
    // A failed probe leaves hasAudio false and returns here, so probe can be dereferenced below.
    if (!hasAudio)
        return failed(QStringLiteral("The exported audio has no playable audio stream."));
    return compareWithSource(*probe, source, QStringLiteral("recording"));
}

} // namespace

OutputValidation validateOutput(const QString& outputURL, FileRepairKind kind, const std::optional<QString>& sourceURL)
{
    if (!QFileInfo(outputURL).isFile() || fileByteSize(outputURL) <= 0)
        return failed(QStringLiteral("The exported file is missing or empty."));
    // There is no default label, so a compiler can point out a new kind that has no case. An
    // unknown kind leaves the switch and fails at the end.
    switch (kind) {
    case FileRepairKind::zipArchive:
    case FileRepairKind::officeDocument:
        return validateArchive(outputURL, kind);
    case FileRepairKind::pdfDocument:
        return validatePDF(outputURL);
    case FileRepairKind::videoContainer:
        return validateVideo(outputURL, sourceURL);
    case FileRepairKind::imageFile: {
        // read() decodes the whole picture, so damage in the pixel data can show up as well as a
        // bad header.
        QImageReader reader(outputURL);
        if (reader.read().isNull())
            return failed(QStringLiteral("The exported image could not be reopened by the image decoders."));
        return OutputValidation{true, {}};
    }
    case FileRepairKind::audioFile:
        return validateAudio(outputURL, sourceURL);
    case FileRepairKind::unknown:
        break;
    }
    return failed(QStringLiteral("Unsupported output type."));
}

void requireValidatedExport(const OutputValidation& validation, const QString& outputURL)
{
    if (validation.ok)
        return;
    // A failure to remove the output is swallowed so that the caller receives the reason the copy
    // was rejected, not the removal error.
    try {
        removeExistingOutput(outputURL);
    } catch (const SorvaneError&) {
    }
    const QString reason = validation.warnings.join(QLatin1Char(' '));
    throw RepairError::writeFailed(reason.isEmpty() ? QStringLiteral("The exported copy did not pass Sorvane validation.") : reason);
}

// File sizes are read during the call, so the output must be completely written before the report
// is made. Source and output appear by file name only, without their folders.
QString diagnosticReport(const QString& source, const std::optional<QString>& output, RepairOutcomeState state,
                         const QStringList& warnings)
{
    QStringList lines = {
        QStringLiteral("Sorvane File First Aid Report"),
        QStringLiteral("State: ") + rawValue(state),
        QStringLiteral("Source: ") + QFileInfo(source).fileName(),
        QStringLiteral("Source size: ") + ByteCountFormatter::sorvaneString(fileByteSize(source)),
    };
    if (output) {
        lines.append(QStringLiteral("Output: ") + QFileInfo(*output).fileName());
        lines.append(QStringLiteral("Output size: ") + ByteCountFormatter::sorvaneString(fileByteSize(*output)));
    }
    if (warnings.isEmpty()) {
        lines.append(QStringLiteral("Warnings: none"));
    } else {
        lines.append(QStringLiteral("Warnings:"));
        for (const QString& warning : warnings)
            lines.append(QStringLiteral("- ") + warning);
    }
    lines.append(QStringLiteral("Original file was not overwritten."));
    return lines.join(QLatin1Char('\n'));
}

} // namespace sorvane::ZadiDezurEziEngine
