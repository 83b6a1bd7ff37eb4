#pragma once

// The file repair engine: diagnoses a damaged file and writes a repaired copy,
// never touching the source. Stateless functions, run on a background thread;
// a call may block for minutes while it runs the external tools.

#include "core/CommandRunner.h"
#include "core/RepairCancellationToken.h"
#include "core/SorvaneError.h"
#include "repair/FileRepairDiagnostic.h"
#include "repair/FileRepairOutcome.h"
#include "repair/RepairProgressStage.h"
#include "repair/ZipDirectory.h"

#include <QByteArray>
#include <QList>
#include <QMimeType>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace sorvane::ZadiDezurEziEngine {

// A domain failure; the message is exactly what the user reads.
class RepairError : public SorvaneError {
public:
    enum class Case { unsupported, cannotRead, noRecoverableContent, toolFailed, writeFailed };

    static RepairError unsupported(QString message) { return {Case::unsupported, std::move(message)}; }
    static RepairError cannotRead(QString message) { return {Case::cannotRead, std::move(message)}; }
    static RepairError noRecoverableContent(QString message) { return {Case::noRecoverableContent, std::move(message)}; }
    static RepairError toolFailed(QString message) { return {Case::toolFailed, std::move(message)}; }
    static RepairError writeFailed(QString message) { return {Case::writeFailed, std::move(message)}; }

    Case errorCase() const { return m_case; }
    const QString& message() const { return m_message; }
    QString description() const override { return m_message; }

private:
    RepairError(Case errorCase, QString message)
        : m_case(errorCase)
        , m_message(std::move(message))
    {
    }
    Case m_case;
    QString m_message;
};

namespace RepairLimits {
inline constexpr qint64 maximumInputBytes = 53'687'091'200;          // "50 GB"
inline constexpr int maximumArchiveEntries = 20'000;
inline constexpr qint64 maximumExpandedArchiveBytes = 8'589'934'592;  // "8 GB"
inline constexpr double maximumExpansionRatio = 200;
inline constexpr int maximumArchiveDepth = 24;
// Versions of a shared entry name unpacked one by one, across the whole archive.
inline constexpr int maximumSeparateVersions = 256;
} // namespace RepairLimits

// Progress of an export: the stage, the fraction done (0...1) and an English
// status; called on the engine's thread.
using RepairProgress = std::function<void(RepairProgressStage, double, const QString&)>;

// ---- Public operations ------------------------------------------------------

const QStringList& supportedExtensions();
// The MIME types of the supported extensions, for the file chooser; extensions
// the system has no type for are left out.
QList<QMimeType> supportedContentTypes();

FileRepairDiagnostic diagnose(const QString& url);

// Writes a validated repaired copy at outputURL. The copy is built and checked
// beside the output under a temporary name and only then moved into place, so
// an existing file there is replaced by a validated copy or not at all.
FileRepairOutcome repair(const FileRepairDiagnostic& diagnostic, const QString& outputURL,
                         const RepairCancellationToken* cancellationToken = nullptr,
                         const RepairProgress& progress = {});

// The size used for display and the limits: the allocated size when the file
// system reports one, else the logical length; 0 when unknown.
qint64 fileByteSize(const QString& url);

// ---- Shared by the engine's sources -----------------------------------------

FileRepairKind detectKind(const QString& url);
// The first bytes of the file (fewer when it is shorter); throws the open error.
QByteArray readPrefix(const QString& url, qint64 byteCount);
// The last bytes of the file, measured from its logical end; throws the open error.
QByteArray readSuffix(const QString& url, qint64 byteCount);
// A tool's output as a user message: trimmed, its last 420 characters when
// longer, the fallback when empty.
QString shorten(const QString& text, const QString& fallback);
QStringList toolNotes();
void throwIfCancelled(const RepairCancellationToken* cancellationToken);
// Removes whatever is at path (a link itself, never its target); nothing there is fine.
void removeExistingOutput(const QString& path);
// The extension of a file name: the text after the last dot unless that dot
// begins the name; empty otherwise.
QString pathExtension(const QString& path);

// Refuses an export that would write over the source or lacks free space.
void preflightExport(const QString& source, const QString& outputURL, FileRepairKind kind);
// 180 s plus 1.5 s per MiB of the file, at most an hour.
double commandTimeout(const QString& url);

// Per-kind diagnoses and repairs.
FileRepairDiagnostic diagnoseArchive(const QString& url, FileRepairKind kind, qint64 sizeBytes);
FileRepairOutcome repairArchive(const QString& url, const QString& outputURL, FileRepairKind kind,
                                const RepairCancellationToken* cancellationToken, const RepairProgress& progress);
FileRepairDiagnostic diagnosePDF(const QString& url, qint64 sizeBytes);
FileRepairOutcome repairPDF(const QString& url, const QString& outputURL,
                            const RepairCancellationToken* cancellationToken, const RepairProgress& progress);
FileRepairDiagnostic diagnoseImage(const QString& url, qint64 sizeBytes);
FileRepairOutcome repairImage(const QString& url, const QString& outputURL,
                              const RepairCancellationToken* cancellationToken, const RepairProgress& progress);
FileRepairDiagnostic diagnoseVideo(const QString& url, qint64 sizeBytes);
FileRepairDiagnostic diagnoseAudio(const QString& url, qint64 sizeBytes);
FileRepairOutcome repairVideo(const QString& url, const QString& outputURL,
                              const RepairCancellationToken* cancellationToken, const RepairProgress& progress);
FileRepairOutcome repairAudio(const QString& url, const QString& outputURL,
                              const RepairCancellationToken* cancellationToken, const RepairProgress& progress);

// ---- Archives ----------------------------------------------------------------

struct ArchiveSafetyAssessment {
    QStringList entries;
    qint64 expandedBytes = 0;
    QStringList issues;

    bool isSafe() const { return issues.isEmpty(); }
};

// Fails closed: a listing that cannot be read is an issue of its own.
ArchiveSafetyAssessment archiveSafetyAssessment(const QString& url, qint64 compressedBytes);
bool isUnsafeArchiveEntry(const QString& name);
// True for links or encrypted entries; nothing when the listing cannot be had.
std::optional<bool> archiveHasSymbolicLinkOrEncryption(const QString& url);
// The uncompressed size; nothing when the listing cannot be had.
std::optional<qint64> archiveExpandedBytes(const QString& url);
QStringList readableArchiveEntries(const QString& url);
qint64 logicalFileByteSize(const QString& url);

QStringList requiredOfficeEntries(const QString& extension);
std::optional<QString> requiredOfficePartsIssue(const QString& url);
QList<RepairFinding> officeFindings(const QString& url, const QStringList& entries);
QList<RepairPreviewItem> archivePreviewItems(const QString& url, const QStringList& entries);

// Refuses an unpacked tree that holds anything but folders and regular files
// (hidden items included), or more regular-file bytes than maximumBytes.
void validateExtractedTree(const QString& root, qint64 maximumBytes);
// Relative paths ("a/b.txt") of the regular files below root, hidden ones included.
QSet<QString> extractedRelativeFilePaths(const QString& root);

// An unpacked tree judged file by file against the directory entries it came
// from (CRC-32 and size), never by a tool's messages. What fails is removed
// from the tree; where entries share a name, each version is unpacked and
// judged on its own.
struct UnpackedEntries {
    QSet<QString> kept;               // relative paths of the files left in the tree, each whole
    QStringList damaged;              // entries whose unpacked bytes fail their own check
    QStringList notUnpacked;          // entries nothing came out for
    QStringList sharedNames;          // names that more than one different entry carries
    int versionsLeftOut = 0;          // whole versions of a shared name not kept
};
enum class SharedNameVersions {
    keepLatest, // one version per name: the last whole one in the archive
    keepEach,   // every whole version: the latest under the name, the others as "<stem> (2)<ext>", ...
};
UnpackedEntries checkUnpackedEntries(const QString& archive, const QList<ZipDirectoryEntry>& entries,
                                     const QString& tree, SharedNameVersions versions, const QString& workFolder,
                                     const RepairCancellationToken* cancellationToken, double timeout);
// zip's salvage of `source` into `workOutput` (a path ending in ".zip" inside a
// private work folder). The source is handed to zip through a link with a plain
// ".zip" name, since zip mangles other names and then waits for split archives.
CommandOutput salvageArchive(const QString& zip, const QString& source, const QString& workOutput,
                             const RepairCancellationToken* cancellationToken, double timeout);

// ---- Media containers ------------------------------------------------------

struct MediaAtom {
    QString type;
    quint64 offset = 0;
    quint64 size = 0;

    bool operator==(const MediaAtom&) const = default;
};

// The top-level atoms of an MP4/MOV file, at most 80, read from their headers.
QList<MediaAtom> parseTopLevelAtoms(const QString& url);

// The atom whose header follows the last whole one of `atoms` but whose
// declared size runs past the end of the file: the file was cut inside it.
// Its size is the declared one.
std::optional<MediaAtom> cutTopLevelAtom(const QString& url, const QList<MediaAtom>& atoms);

// What ffprobe reports about a media file.
struct MediaProbe {
    struct Stream {
        std::optional<QString> codecType;
        std::optional<QString> codecName;
        // Counted only when asked for: the packets a demuxer reads from the
        // stream, and the frames the container's index declares.
        std::optional<QString> readPackets;
        std::optional<QString> declaredFrames;

        std::optional<qint64> readPacketCount() const;
        std::optional<qint64> declaredFrameCount() const;
    };
    struct Format {
        std::optional<QString> duration;
    };
    QList<Stream> streams;
    std::optional<Format> format;

    std::optional<double> duration() const;
    QList<Stream> playableStreams() const;

    // Decodes ffprobe's JSON report; nothing when it lacks "streams" or holds a
    // value of the wrong type.
    static std::optional<MediaProbe> decode(const QByteArray& json);
};

// With `countPackets`, ffprobe reads every packet of the file to count them.
std::optional<MediaProbe> mediaProbe(const QString& url, bool countPackets = false);

// ---- Validation and report ---------------------------------------------------

struct OutputValidation {
    bool ok = false;
    QStringList warnings;
};

OutputValidation validateOutput(const QString& outputURL, FileRepairKind kind,
                                const std::optional<QString>& sourceURL);
// Removes a rejected output and throws RepairError::writeFailed with the reason.
void requireValidatedExport(const OutputValidation& validation, const QString& outputURL);
QString diagnosticReport(const QString& source, const std::optional<QString>& output, RepairOutcomeState state,
                         const QStringList& warnings);

// The pages of a PDF as the platform's PDF library reads them.
struct PdfPageText {
    int pageCount = 0;
    int pagesWithText = 0;
    // Pages on which drawing leaves any mark.
    int pagesShown = 0;
};
std::optional<PdfPageText> readPdfPageText(const QString& url);

namespace detail {
// Pieces of the listings, kept apart so their parsing can be checked directly.
bool zipinfoListingShowsLinkOrEncryption(const QString& listing);
qint64 expandedBytesFromListing(const QString& listing);
// unzip matches member names as wildcard patterns; this pattern matches `name` only.
QString literalUnzipPattern(const QString& name);
// unzip also expands wildcards in the archive's own name.
bool needsPlainArchiveName(const QString& path);
// Whether two paths name the same file: the same resolved folder and name, or
// the same device and inode.
bool isSameFile(const QString& first, const QString& second);
// The free space on the volume holding path; nothing when it cannot be read.
std::optional<qint64> availableCapacity(const QString& path);
// The decision of the free-space check.
void requireFreeSpace(qint64 required, std::optional<qint64> available, const QString& folderName);
// Where a copy is built beside the output before it is moved into place.
QString stagingPathBeside(const QString& outputURL);
} // namespace detail

} // namespace sorvane::ZadiDezurEziEngine
