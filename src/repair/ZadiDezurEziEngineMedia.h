#pragma once

// Pieces of the PDF, image, video and audio diagnoses that the shared engine
// header does not declare.

#include "repair/ZadiDezurEziEngine.h"

#include <QList>

namespace sorvane::platform {
class PdfDocument;
}

namespace sorvane::ZadiDezurEziEngine {

// `readablePages`: the pages a copy would hold, when fewer than the document's.
QList<RepairPreviewItem> pdfPreviewItems(const platform::PdfDocument* document, bool hasQPDF,
                                         std::optional<int> readablePages = std::nullopt);
PdfPageText readPdfPageText(const platform::PdfDocument& document);
QList<RepairPreviewItem> videoPreviewItems(const QList<MediaAtom>& atoms, bool ffmpegAvailable);

namespace detail {
// The image encoding chosen from an output path's extension: "jpeg", "tiff" or "png".
QByteArray imageEncodingFor(const QString& outputURL);
} // namespace detail

} // namespace sorvane::ZadiDezurEziEngine
