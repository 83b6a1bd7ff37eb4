// The export that both deleted-file engines share, and the FAT32 entry points.
#include "recovery/FATDeletedRecoveryEngine.h"

#include "core/AppLanguage.h"
#include "recovery/FileSignatures.h"
#include "recovery/RecoveryOutput.h"
#include "recovery/RecoveryTexts.h"

#include "platform/ImageIntegrity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace sorvane::FATDeletedRecoveryEngine {

namespace {
// The largest piece of a file read at once, which bounds both the memory used and the wait before
// a cancellation is noticed. A file of 10,000,000 bytes takes three reads, the last of 1,611,392.
constexpr qint64 exportReadChunk = 4'194'304;
// Recovered pictures up to this size are checked again once written.
constexpr qint64 pictureCheckLimit = 32 * 1024 * 1024;

// What the report says of a recovered file the scan could not vouch for: a
// picture is checked as written and called damaged when the check fails; a
// kind that has no check is only said to be unchecked.
std::optional<QString> contentWarning(const Candidate& candidate, const QString& written)
{
    if (candidate.contentIsValidated)
        return std::nullopt;
    // The size is taken from the file as written, and the limit keeps the later read whole. A
    // larger picture is not opened and gets the milder warning at the end.
    if (FileSignatures::hasValidatableKind(candidate.name, candidate.signature) &&
        QFileInfo(written).size() <= pictureCheckLimit) {
        QFile file(written);
        // A written file that cannot be opened again is reported as damaged too, since nothing
        // then shows it to be intact.
        if (file.open(QIODevice::ReadOnly) && platform::ImageIntegrity::check(file.read(pictureCheckLimit)).intact)
            return std::nullopt;
        return candidate.name + QStringLiteral(" is damaged: its content failed validation, so it may not open or may "
                                               "show only part of the picture.");
    }
    return candidate.name + QStringLiteral(" may be incomplete: its content could not be validated.");
}

const detail::ExportTexts& fatTexts()
{
    static const detail::ExportTexts texts{
        QStringLiteral("Sorvane FAT32 Deleted-file Recovery Report"),
        QStringLiteral("Method: deleted FAT32 directory entries with a currently unallocated, contiguous cluster run. "
                       "The source device was opened read-only and was never modified. A recovered file can still be "
                       "incomplete or overwritten; verify it before relying on it."),
        QStringLiteral(": cluster reuse is uncertain."),
    };
    return texts;
}

QStringList exportFAT(const QList<Candidate>& candidates, RawReader& reader, const QString& sourceName,
                      const QString& destination, const RecoveryCancellationToken* token, const Progress& progress)
{
    if (candidates.isEmpty())
        throw RecoveryError::noCandidates();
    // Candidates carry cluster numbers, not byte positions, so the layout is read again from the
    // source being exported. The lambda keeps its own copy of it.
    const detail::Layout layout = detail::readLayout(reader);
    return detail::exportWith(candidates, reader, [layout](quint32 cluster) { return layout.offset(cluster); },
                              sourceName, destination, fatTexts(), token, progress);
}
} // namespace

QStringList exportCandidates(const QList<Candidate>& candidates, const ExternalRecoveryVolume& volume,
                             const QString& destination, const RecoveryCancellationToken* token, const Progress& progress)
{
    if (!volume.deviceIdentifier)
        throw RecoveryError::unavailableSource(QStringLiteral("Sorvane could not identify the raw device behind ") +
                                               volume.name + QStringLiteral("."));
    // This comes before the device is opened and before any folder is made, so a refused
    // destination leaves nothing behind.
    detail::refuseDestinationOnSource(volume, destination);
    if (candidates.isEmpty())
        throw RecoveryError::noCandidates();
    // The reader is owned here and must outlive the export, which only holds a reference to it.
    const auto reader = makeDeviceReader(*volume.deviceIdentifier);
    return exportFAT(candidates, *reader, volume.name, QDir::cleanPath(QDir(destination).absolutePath()), token, progress);
}

QStringList exportImage(const QList<Candidate>& candidates, const QString& imagePath, const QString& sourceName,
                        const QString& destination, const RecoveryCancellationToken* token, const Progress& progress)
{
    if (candidates.isEmpty())
        throw RecoveryError::noCandidates();
    // An image goes through the same export as a device; only the reader differs.
    FileReader reader(imagePath);
    return exportFAT(candidates, reader, sourceName, QDir::cleanPath(QDir(destination).absolutePath()), token, progress);
}

namespace detail {

void refuseDestinationOnSource(const ExternalRecoveryVolume& volume, const QString& destination)
{
    if (RecoveryOutput::liesOnSource(volume.mountURL, destination))
        throw RecoveryError::unsafeDestination(QStringLiteral(
            "Choose a different drive or folder. Sorvane never writes recovered files back onto the source media."));
}

namespace {
// Copies one candidate's run under a temporary name and moves it into place
// only when every byte is written; a failure removes the partial file.
QString copyCandidate(const Candidate& candidate, qint64 offset, RawReader& reader, const QString& folder,
                      const QString& target, RecoveryOutput::TakenNames& taken, const RecoveryCancellationToken* token)
{
    RecoveryOutput::ExclusiveFile file(folder);
    qint64 remaining = candidate.sizeBytes;
    // The file is read as one unbroken run from its first byte, which holds only for contiguous
    // candidates; exportWith() skips the others before calling this. An empty candidate passes the
    // loop and is committed as an empty file.
    while (remaining >= 1) {
        if (token && token->isCancelled())
            throw RecoveryError::cancelled();
        // The last piece is cut to the file's size, so the unused end of the final cluster is not
        // copied: 5,000 bytes in 4,096-byte clusters stay 5,000 bytes.
        const qint64 chunk = std::min(exportReadChunk, remaining);
        file.write(reader.read(offset, chunk));
        offset += chunk;
        remaining -= chunk;
    }
    return file.commitUnique(target, taken);
}

} // namespace

// One file that fails does not fail the export: its error becomes a line of the report and the
// loop goes on. The returned list holds only files that were committed, in the candidates' order.
QStringList exportWith(const QList<Candidate>& candidates, RawReader& reader,
                       const std::function<qint64(quint32)>& offsetForCluster, const QString& sourceName,
                       const QString& destination, const ExportTexts& texts,
                       const RecoveryCancellationToken* token, const Progress& progress)
{
    if (candidates.isEmpty())
        throw RecoveryError::noCandidates();
    QString base = sourceName;
    // A slash in the source's name would otherwise split the folder name into a nested path: "A/B"
    // becomes "A-B".
    base.replace(QLatin1Char('/'), QLatin1Char('-'));
    const QString folder = RecoveryOutput::createUniqueFolder(destination, QStringLiteral("Sorvane-Deleted-Recovery-") + base);
    QStringList outputs;
    // One set of taken names serves the whole export, the report included, since files and report
    // share a folder.
    RecoveryOutput::TakenNames taken;
    QStringList warnings;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const Candidate& candidate = candidates[i];
        // Checked here as well as during the copy, because skipped candidates and empty files
        // never reach the check in copyCandidate().
        if (token && token->isCancelled())
            throw RecoveryError::cancelled();
        if (!candidate.isContiguousAndFree) {
            warnings << QStringLiteral("Skipped ") + candidate.name + texts.skippedSuffix;
            continue;
        }
        const QString target = folder + QLatin1Char('/') + RecoveryOutput::safeFilename(candidate.name);
        try {
            // The path is appended only after the copy returns, so a copy that throws adds nothing
            // to the outputs.
            outputs << copyCandidate(candidate, offsetForCluster(candidate.startCluster), reader, folder, target,
                                     taken, token);
            // A warning about content does not withdraw the file: it stays in the outputs and
            // counts as recovered.
            if (const std::optional<QString> warning = contentWarning(candidate, outputs.constLast()))
                warnings << *warning;
        } catch (const RecoveryError& error) {
            // A cancelled copy ends the export: it is never reported as complete.
            if (error.kind() == RecoveryError::Case::cancelled)
                throw;
            warnings << QStringLiteral("Could not recover ") + candidate.name + QStringLiteral(": ") + error.description();
        } catch (const SorvaneError& error) {
            warnings << QStringLiteral("Could not recover ") + candidate.name + QStringLiteral(": ") + error.description();
        }
        // The fraction counts candidates handled while the text counts files recovered. If the
        // second of four fails, the third reports 0.75 with "Recovered 2 of 4 selected files".
        if (progress)
            progress(double(i + 1) / double(candidates.size()),
                     QStringLiteral("Recovered %1 of %2 selected files").arg(outputs.size()).arg(candidates.size()));
    }
    QStringList lines{
        texts.title,
        QStringLiteral("Source: ") + sourceName,
        countedText(outputs.size(), QStringLiteral("Recovered: %n file"), QStringLiteral("Recovered: %n files")),
        QStringLiteral("Date: ") + RecoveryTexts::isoNow(),
        QString(),
        texts.method,
        QString(),
    };
    if (warnings.isEmpty())
        lines << QStringLiteral("No export warnings.");
    else
        lines << warnings;
    // Written last, when the outcome of each candidate is known. A cancelled export has thrown by
    // now and gets no report.
    RecoveryOutput::writeReport(folder + QStringLiteral("/Sorvane-Deleted-Recovery-Report.txt"), lines, taken);
    return outputs;
}

} // namespace detail
} // namespace sorvane::FATDeletedRecoveryEngine
