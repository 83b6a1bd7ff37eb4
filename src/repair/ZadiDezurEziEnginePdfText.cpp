#include "repair/ZadiDezurEziEngineMedia.h"

#include "platform/PdfDocument.h"

namespace sorvane::ZadiDezurEziEngine {

std::optional<PdfPageText> readPdfPageText(const QString& url)
{
    const auto document = platform::PdfDocument::open(url);
    if (!document)
        return std::nullopt;
    return readPdfPageText(*document);
}

PdfPageText readPdfPageText(const platform::PdfDocument& document)
{
    PdfPageText result;
    result.pageCount = document.pageCount();
    for (int index = 0; index < result.pageCount; ++index) {
        // Text is read out only where its font arrived, so a page with text shows
        // it; only the others need drawing to tell an image from nothing.
        if (!document.pageText(index).value_or(QString()).trimmed().isEmpty()) {
            ++result.pagesWithText;
            ++result.pagesShown;
        } else if (document.pageShowsAnything(index)) {
            ++result.pagesShown;
        }
    }
    return result;
}

} // namespace sorvane::ZadiDezurEziEngine
