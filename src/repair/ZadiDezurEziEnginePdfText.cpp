#include "repair/ZadiDezurEziEngine.h"

#include "platform/PdfDocument.h"

namespace sorvane::ZadiDezurEziEngine {

std::optional<PdfPageText> readPdfPageText(const QString& url)
{
    const auto document = platform::PdfDocument::open(url);
    if (!document)
        return std::nullopt;
    PdfPageText result;
    result.pageCount = document->pageCount();
    for (int index = 0; index < result.pageCount; ++index) {
        if (!document->pageText(index).value_or(QString()).trimmed().isEmpty())
            ++result.pagesWithText;
    }
    return result;
}

} // namespace sorvane::ZadiDezurEziEngine
