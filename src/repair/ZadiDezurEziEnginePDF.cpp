#include "repair/ZadiDezurEziEngineMedia.h"

#include "core/CommandRunner.h"
#include "platform/PdfDocument.h"

#include <QFile>
#include <QFileInfo>

namespace sorvane::ZadiDezurEziEngine {

namespace {

constexpr qint64 headSampleBytes = 4096;
constexpr qint64 tailSampleBytes = 2'000'000;

QByteArray sample(const QString& url, bool head)
{
    try {
        return head ? readPrefix(url, headSampleBytes) : readSuffix(url, tailSampleBytes);
    } catch (...) {
        return {};
    }
}

void report(const RepairProgress& progress, RepairProgressStage stage, double fraction, const QString& message)
{
    if (progress)
        progress(stage, fraction, message);
}

bool nonEmptyFileAt(const QString& path)
{
    return QFileInfo(path).isFile() && fileByteSize(path) > 0;
}

} // namespace

QList<RepairPreviewItem> pdfPreviewItems(const platform::PdfDocument* document, bool hasQPDF)
{
    return {
        RepairPreviewItem(QStringLiteral("Pages"),
                          document ? QString::number(document->pageCount()) + QStringLiteral(" readable pages")
                                   : QStringLiteral("No readable PDFKit pages"),
                          QStringLiteral("doc.text")),
        RepairPreviewItem(QStringLiteral("Rewrite tool"),
                          hasQPDF ? QStringLiteral("qpdf available") : QStringLiteral("PDFKit fallback only"),
                          QStringLiteral("wrench.and.screwdriver")),
    };
}

FileRepairDiagnostic diagnosePDF(const QString& url, qint64 sizeBytes)
{
    const QByteArray head = sample(url, true);
    const QByteArray tail = sample(url, false);
    const qsizetype headerOffset = head.indexOf("%PDF-");
    const bool hasHeader = headerOffset >= 0;
    const bool hasEOF = tail.contains("%%EOF");
    const bool hasXref = tail.contains("xref");
    const bool hasTrailer = tail.contains("trailer");

    const auto document = platform::PdfDocument::open(url);

    QList<RepairFinding> findings;
    if (!hasHeader)
        findings.append(RepairFinding(QStringLiteral("PDF header"), QStringLiteral("No PDF header was found in the first sample."),
                                      RepairFindingLevel::failed));
    else if (headerOffset == 0)
        findings.append(RepairFinding(QStringLiteral("PDF header"), QStringLiteral("Header is at the start of the file."),
                                      RepairFindingLevel::ok));
    else
        findings.append(RepairFinding(QStringLiteral("PDF header"),
                                      QStringLiteral("Header exists after leading bytes; a rewrite may normalize it."),
                                      RepairFindingLevel::ok));
    findings.append(hasEOF ? RepairFinding(QStringLiteral("EOF marker"), QStringLiteral("EOF marker is present near the end."),
                                           RepairFindingLevel::ok)
                           : RepairFinding(QStringLiteral("EOF marker"),
                                           QStringLiteral("EOF marker is missing or outside the sampled tail."),
                                           RepairFindingLevel::warning));
    findings.append(hasXref || hasTrailer
                        ? RepairFinding(QStringLiteral("xref / trailer"),
                                        QStringLiteral("Cross-reference or trailer markers were found."), RepairFindingLevel::ok)
                        : RepairFinding(QStringLiteral("xref / trailer"),
                                        QStringLiteral("No xref or trailer marker was found in the sampled tail."),
                                        RepairFindingLevel::warning));
    findings.append(document ? RepairFinding(QStringLiteral("PDFKit readable pages"),
                                             QString::number(document->pageCount())
                                                 + QStringLiteral(" pages can be opened by macOS PDFKit."),
                                             RepairFindingLevel::ok)
                             : RepairFinding(QStringLiteral("PDFKit readable pages"),
                                             QStringLiteral("macOS PDFKit could not open this PDF."), RepairFindingLevel::warning));

    const bool hasQPDF = CommandRunner::firstExecutable(QStringLiteral("qpdf")).has_value();
    const bool canAttemptRepair = document != nullptr || hasQPDF;

    return FileRepairDiagnostic{
        url,
        FileRepairKind::pdfDocument,
        sizeBytes,
        findings,
        canAttemptRepair,
        false,
        canAttemptRepair ? QStringLiteral("Export a rewritten PDF copy. The original file will not be changed.")
                         : QStringLiteral("Install qpdf or choose a PDF that macOS can still open partially."),
        toolNotes(),
        pdfPreviewItems(document.get(), hasQPDF),
    };
}

FileRepairOutcome repairPDF(const QString& url, const QString& outputURL,
                            const RepairCancellationToken* cancellationToken, const RepairProgress& progress)
{
    removeExistingOutput(outputURL);

    std::optional<QString> qpdfFailureNote;
    if (const auto qpdf = CommandRunner::firstExecutable(QStringLiteral("qpdf"))) {
        report(progress, RepairProgressStage::repairing, 0.32, QStringLiteral("Rewriting PDF with qpdf"));
        const CommandOutput run = CommandRunner::run(*qpdf, {QStringLiteral("--warning-exit-0"), url, outputURL}, std::nullopt,
                                                     std::nullopt, cancellationToken, commandTimeout(url));
        if (run.status == 0 && nonEmptyFileAt(outputURL)) {
            report(progress, RepairProgressStage::verifying, 0.88, QStringLiteral("Verifying repaired PDF"));
            const auto validation = validateOutput(outputURL, FileRepairKind::pdfDocument, url);
            requireValidatedExport(validation, outputURL);
            QStringList warnings = validation.warnings;
            if (!run.combined().trimmed().isEmpty())
                warnings.append(shorten(run.combined(), QStringLiteral("qpdf reported warnings while rebuilding the PDF.")));
            const RepairOutcomeState state = warnings.isEmpty() ? RepairOutcomeState::repaired : RepairOutcomeState::partial;
            return FileRepairOutcome{outputURL, state, QStringLiteral("qpdf wrote a repaired PDF copy."), warnings,
                                     diagnosticReport(url, outputURL, state, warnings)};
        }
        qpdfFailureNote = shorten(run.combined(), QStringLiteral("qpdf could not rewrite this PDF."));
    }

    report(progress, RepairProgressStage::repairing, 0.46, QStringLiteral("Exporting readable PDF pages"));
    const auto document = platform::PdfDocument::open(url);
    if (!document || document->pageCount() <= 0)
        throw RepairError::noRecoverableContent(
            qpdfFailureNote.value_or(QStringLiteral("macOS PDFKit could not open readable pages.")));
    // Whatever a failed qpdf run left behind is replaced by the rewrite.
    removeExistingOutput(outputURL);
    const auto written = document->writeRewrite(outputURL);
    if (!written || !nonEmptyFileAt(outputURL))
        throw RepairError::writeFailed(QStringLiteral("PDFKit could not write a repaired copy."));

    report(progress, RepairProgressStage::verifying, 0.88, QStringLiteral("Verifying repaired PDF"));
    const auto validation = validateOutput(outputURL, FileRepairKind::pdfDocument, url);
    requireValidatedExport(validation, outputURL);

    QStringList warnings;
    if (qpdfFailureNote)
        warnings.append(*qpdfFailureNote);
    warnings.append(QStringLiteral("PDFKit rewrites pages macOS can read. Verify forms, annotations, and embedded attachments in the exported copy."));
    warnings.append(validation.warnings);
    return FileRepairOutcome{outputURL,
                             RepairOutcomeState::partial,
                             QStringLiteral("PDFKit exported ") + QString::number(*written)
                                 + QStringLiteral(" readable pages into a new copy."),
                             warnings,
                             diagnosticReport(url, outputURL, RepairOutcomeState::partial, warnings)};
}

} // namespace sorvane::ZadiDezurEziEngine
