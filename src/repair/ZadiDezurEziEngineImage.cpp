/*
 * Decodes a picture, reports what is wrong with its file, and on request writes the pixels out
 * again as a fresh JPEG, TIFF or PNG. Diagnosis and repair both start from readSourceImage, which
 * sends HEIF data to libheif and the rest to Qt, and returns the picture, its damage note and its
 * frame count in one SourceImage. The diagnosis turns that into findings. The repair encodes in
 * memory, replaces the output, validates it, and lists damage or dropped frames as warnings. The
 * two share no state, so a repair decodes the source again.
 */
#include "repair/ZadiDezurEziEngineMedia.h"

#include "platform/HeifImage.h"
#include "platform/ImageIntegrity.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

namespace sorvane::ZadiDezurEziEngine {

namespace {

const QStringList exportableImageExtensions = {
    QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
    QStringLiteral("tiff"), QStringLiteral("heic"), QStringLiteral("gif"),
};

// Large photos decode; a file that claims absurd dimensions does not exhaust memory.
constexpr int decodeAllocationLimitMiB = 1024;
// Above this size a HEIF file is not decoded at all, because its decoder needs the whole file in
// memory. Other formats still decode through QImageReader and just skip the whole-file check.
constexpr qint64 maximumCheckedImageBytes = 256 * 1024 * 1024;

// What a source image gives: its first picture, and what is wrong with the file.
struct SourceImage {
    // A null image means that nothing could be decoded; both callers test for that first.
    QImage image;
    // Set when the file is damaged although a picture decodes.
    std::optional<QString> incomplete;
    // Frames of an animation or pages of a multi-page file.
    int frames = 1;
    // Stays empty for HEIF, which does no harm: the format only picks the word for extra frames,
    // and readHeif sets the frame count to 1.
    QByteArray format;
};

// Qt paints what a truncated or garbled JPEG, PNG or GIF lacks in grey; only a
// strict whole-file check tells a complete picture from a partial one. Other
// formats cannot be checked this way and are taken as decoded.
std::optional<QString> incompleteImageProblem(QFile& file)
{
    // peek() leaves the read position at 0, so the readAll() below still gets the file from its
    // first byte. No value as a result means either that the check passed or that it was not made.
    const QByteArray head = file.peek(16);
    if (!platform::ImageIntegrity::formatOf(head))
        return std::nullopt;
    if (file.size() > maximumCheckedImageBytes)
        return std::nullopt;
    const auto result = platform::ImageIntegrity::check(file.readAll());
    if (result.intact)
        return std::nullopt;
    return result.problem;
}

// HEIF photos are decoded by libheif; its strict decode is their whole-file check.
SourceImage readHeif(QFile& file)
{
    if (file.size() > maximumCheckedImageBytes)
        return {};
    const platform::HeifImage::Decoded decoded = platform::HeifImage::decode(file.readAll());
    SourceImage source{decoded.image, std::nullopt, 1};
    if (!decoded.image.isNull() && !decoded.problem.isEmpty())
        source.incomplete = decoded.problem;
    return source;
}

SourceImage readSourceImage(const QString& url)
{
    // This handle serves the HEIF test and the whole-file check. QImageReader opens the path by
    // itself, so its reading does not move the position here.
    QFile file(url);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    if (platform::HeifImage::announced(file.peek(16)))
        return readHeif(file);
    SourceImage source;
    {
        QImageReader reader(url);
        // Applies the orientation tag to the pixels, so the reported size is the upright one: a
        // photo stored as 4000 x 3000 with a quarter turn gives 3000 x 4000.
        reader.setAutoTransform(true);
        reader.setAllocationLimit(decodeAllocationLimitMiB);
        // The count can be 0 or negative when the format has no notion of several images or the
        // count fails; such files are treated as one picture.
        source.frames = qMax(1, reader.imageCount());
        source.format = reader.format();
        source.image = reader.read();
    }
    if (!source.image.isNull())
        source.incomplete = incompleteImageProblem(file);
    return source;
}

// A GIF animates; a TIFF holds pages.
QString framesWord(const SourceImage& source)
{
    return source.format == "gif" ? QStringLiteral("frames") : QStringLiteral("pages");
}

// Meant for more than one frame, as both callers ensure. A GIF of 5 gives "holds 5 frames" and
// "leaves out 4 frames"; a TIFF of 2 leaves out "1 page", with the plural s chopped off.
QString framesLeftOutText(const SourceImage& source)
{
    const int frames = source.frames;
    const QString word = framesWord(source);
    return QStringLiteral("The image holds ") + QString::number(frames) + QLatin1Char(' ') + word
           + QStringLiteral("; the copy holds only the first, and leaves out ") + QString::number(frames - 1)
           + QLatin1Char(' ') + (frames - 1 == 1 ? word.chopped(1) : word) + QLatin1Char('.');
}

const QString partialImageWarning = QStringLiteral(
    "The source image is incomplete or damaged; only part of it decodes. The exported copy holds the readable part, "
    "and the rest may be grey or missing.");

QString dimensionsText(const QImage& image)
{
    return QString::number(image.width()) + QStringLiteral(" x ") + QString::number(image.height()) + QStringLiteral(" px");
}

} // namespace

namespace detail {

// The match ignores case, and PNG is the fallback, so a path ending in heic or gif is encoded as
// PNG.
QByteArray imageEncodingFor(const QString& outputURL)
{
    const QString ext = pathExtension(outputURL).toLower();
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
        return QByteArrayLiteral("jpeg");
    if (ext == QLatin1String("tiff"))
        return QByteArrayLiteral("tiff");
    return QByteArrayLiteral("png");
}

} // namespace detail

FileRepairDiagnostic diagnoseImage(const QString& url, qint64 sizeBytes)
{
    const SourceImage source = readSourceImage(url);
    const QImage& image = source.image;
    const bool decodable = !image.isNull();
    const QString ext = pathExtension(url).toLower();
    // Decoding alone is not enough: the source extension must also be in the list. Damage does not
    // block the export, it just adds a warning finding below.
    const bool canRepair = decodable && exportableImageExtensions.contains(ext);
    const QString dims = decodable ? dimensionsText(image) : QStringLiteral("No readable image dimensions.");
    const std::optional<QString>& incomplete = source.incomplete;

    QList<RepairFinding> findings = {
        decodable ? RepairFinding(QStringLiteral("Image decoder"), QStringLiteral("The image decoders can decode this image."), RepairFindingLevel::ok)
                  : RepairFinding(QStringLiteral("Image decoder"), QStringLiteral("The image decoders could not decode readable pixels."),
                                  RepairFindingLevel::warning),
        RepairFinding(QStringLiteral("Pixel preview"), dims, decodable ? RepairFindingLevel::ok : RepairFindingLevel::warning),
        canRepair ? RepairFinding(QStringLiteral("Safe export"), QStringLiteral("Sorvane can export a normalized image copy."),
                                  RepairFindingLevel::ok)
                  : RepairFinding(QStringLiteral("Safe export"), QStringLiteral("No safe image export path is available."),
                                  RepairFindingLevel::failed),
    };
    if (incomplete)
        findings.append(RepairFinding(QStringLiteral("Image data"),
                                      QStringLiteral("The image decodes only in part: ") + *incomplete + QLatin1Char('.'),
                                      RepairFindingLevel::warning));
    if (decodable && source.frames > 1)
        findings.append(RepairFinding(framesWord(source) == QLatin1String("frames") ? QStringLiteral("Frames") : QStringLiteral("Pages"),
                                      framesLeftOutText(source), RepairFindingLevel::warning));
    // These two extensions have no branch of their own in detail::imageEncodingFor and so end up
    // as PNG.
    const bool becomesPNG = ext == QLatin1String("heic") || ext == QLatin1String("gif");
    const QList<RepairPreviewItem> preview = {
        RepairPreviewItem(QStringLiteral("Image"), dims, QStringLiteral("photo")),
        RepairPreviewItem(QStringLiteral("Export"),
                          becomesPNG ? QStringLiteral("Repaired copy exports as PNG.")
                                     : QStringLiteral("Repaired copy keeps a standard image format."),
                          QStringLiteral("square.and.arrow.down")),
    };
    return FileRepairDiagnostic{
        url,
        FileRepairKind::imageFile,
        sizeBytes,
        findings,
        canRepair,
        false,
        canRepair ? QStringLiteral("Export a normalized image copy. The original file will not be changed.")
                  : QStringLiteral("This image cannot be decoded enough to export a safe copy."),
        toolNotes(),
        preview,
    };
}

// Decodes and encodes fully in memory before it touches the output path, so a source that cannot
// be decoded or encoded leaves an existing file there alone. The cancellation token is looked at
// once, before the decoding.
FileRepairOutcome repairImage(const QString& url, const QString& outputURL,
                              const RepairCancellationToken* cancellationToken, const RepairProgress& progress)
{
    throwIfCancelled(cancellationToken);
    if (progress)
        progress(RepairProgressStage::repairing, 0.42, QStringLiteral("Re-encoding readable image pixels"));

    const SourceImage source = readSourceImage(url);
    const QImage& image = source.image;
    if (image.isNull())
        throw RepairError::noRecoverableContent(QStringLiteral("The image decoders could not decode readable pixels from this image."));

    const QByteArray format = detail::imageEncodingFor(outputURL);
    QByteArray data;
    {
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, format);
        if (format == "jpeg")
            writer.setQuality(92);
        // A failed write may leave some bytes in the buffer. Clearing them lets the single empty
        // test below catch that case too.
        if (!writer.write(image))
            data.clear();
    }
    if (data.isEmpty())
        throw RepairError::writeFailed(QStringLiteral("Could not encode repaired image data."));

    removeExistingOutput(outputURL);
    QSaveFile file(outputURL);
    // QSaveFile writes to a temporary file and puts it in place on commit(). If opening or writing
    // fails, the commit is not reached and no half-written image appears at the output path.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        throw PlatformError(PlatformError::cocoaDomain, 513, file.errorString());

    if (progress)
        progress(RepairProgressStage::verifying, 0.88, QStringLiteral("Verifying repaired image"));
    const auto validation = validateOutput(outputURL, FileRepairKind::imageFile, url);
    requireValidatedExport(validation, outputURL);
    // The prepends run in reverse of the reading order: damage comes first, then left-out frames,
    // then the validation's own warnings.
    QStringList warnings = validation.warnings;
    if (source.frames > 1)
        warnings.prepend(framesLeftOutText(source));
    if (source.incomplete)
        warnings.prepend(partialImageWarning);
    // One warning is enough for partial. An undamaged GIF with 5 frames is therefore partial, as 4
    // of them are not in the copy.
    const RepairOutcomeState state = warnings.isEmpty() ? RepairOutcomeState::repaired : RepairOutcomeState::partial;
    return FileRepairOutcome{outputURL, state, QStringLiteral("Exported a normalized image copy."), warnings,
                             diagnosticReport(url, outputURL, state, warnings)};
}

} // namespace sorvane::ZadiDezurEziEngine
