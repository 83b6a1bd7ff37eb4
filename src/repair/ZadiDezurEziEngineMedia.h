#pragma once

// The engine's per-kind diagnoses and repairs of PDF documents, images, video
// and audio. The diagnose and repair dispatch call these.

#include "repair/ZadiDezurEziEngine.h"

#include <QList>
#include <QString>

namespace sorvane::platform {
class PdfDocument;
}

namespace sorvane::ZadiDezurEziEngine {

FileRepairDiagnostic diagnosePDF(const QString& url, qint64 sizeBytes);
QList<RepairPreviewItem> pdfPreviewItems(const platform::PdfDocument* document, bool hasQPDF);
FileRepairOutcome repairPDF(const QString& url, const QString& outputURL,
                            const RepairCancellationToken* cancellationToken, const RepairProgress& progress);

FileRepairDiagnostic diagnoseImage(const QString& url, qint64 sizeBytes);
FileRepairOutcome repairImage(const QString& url, const QString& outputURL,
                              const RepairCancellationToken* cancellationToken, const RepairProgress& progress);

FileRepairDiagnostic diagnoseVideo(const QString& url, qint64 sizeBytes);
QList<RepairPreviewItem> videoPreviewItems(const QList<MediaAtom>& atoms, bool ffmpegAvailable);
FileRepairDiagnostic diagnoseAudio(const QString& url, qint64 sizeBytes);
FileRepairOutcome repairVideo(const QString& url, const QString& outputURL,
                              const RepairCancellationToken* cancellationToken, const RepairProgress& progress);
FileRepairOutcome repairAudio(const QString& url, const QString& outputURL,
                              const RepairCancellationToken* cancellationToken, const RepairProgress& progress);

namespace detail {
// The image encoding chosen from an output path's extension: "jpeg", "tiff" or "png".
QByteArray imageEncodingFor(const QString& outputURL);
} // namespace detail

} // namespace sorvane::ZadiDezurEziEngine
