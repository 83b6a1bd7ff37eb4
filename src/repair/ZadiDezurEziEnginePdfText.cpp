// poppler's GLib headers come first: Qt's keyword macros would break them.
#include <glib.h>
#include <poppler.h>

#include "repair/ZadiDezurEziEngine.h"

#include <QFile>
#include <QFileInfo>

namespace sorvane::ZadiDezurEziEngine {

std::optional<PdfPageText> readPdfPageText(const QString& url)
{
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(QFile::encodeName(QFileInfo(url).absoluteFilePath()).constData(), nullptr, &error);
    if (!uri) {
        g_clear_error(&error);
        return std::nullopt;
    }
    PopplerDocument* document = poppler_document_new_from_file(uri, nullptr, &error);
    g_free(uri);
    if (!document) {
        g_clear_error(&error);
        return std::nullopt;
    }
    PdfPageText result;
    result.pageCount = poppler_document_get_n_pages(document);
    for (int index = 0; index < result.pageCount; ++index) {
        PopplerPage* page = poppler_document_get_page(document, index);
        if (!page)
            continue;
        gchar* text = poppler_page_get_text(page);
        if (text && !QString::fromUtf8(text).trimmed().isEmpty())
            ++result.pagesWithText;
        g_free(text);
        g_object_unref(page);
    }
    g_object_unref(document);
    return result;
}

} // namespace sorvane::ZadiDezurEziEngine
