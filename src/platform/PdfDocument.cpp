/*
 * Opens a PDF through poppler and serves page text, images and a redrawn copy from that one
 * document object. Page access goes through loadPage, which checks the index, and PageRef, which
 * releases the page on every return path. The check for visible marks builds on the thumbnail,
 * while the rewrite draws the pages in order onto one cairo PDF surface and keeps the file only
 * when a page was written and cairo reported no error.
 */
#include "platform/PdfDocument.h"
#include "platform/FileNames.h"

#include <QFile>
#include <QFileInfo>

#include <cairo-pdf.h>
#include <cairo.h>
// glib uses "signals" as a field name, which Qt defines as a keyword macro.
#pragma push_macro("signals")
#undef signals
#include <poppler.h>
#pragma pop_macro("signals")

#include <cmath>

namespace sorvane::platform {

// Owns one reference to the poppler document; defined here, it keeps poppler's types out of the
// header.
struct PdfDocument::Handle {
    PopplerDocument* document = nullptr;
    ~Handle()
    {
        if (document)
            g_object_unref(document);
    }
};

namespace {

// Takes over the caller's reference, null included. Copying is deleted because two owners would
// release the same page twice.
struct PageRef {
    PopplerPage* page = nullptr;
    explicit PageRef(PopplerPage* p) : page(p) {}
    ~PageRef()
    {
        if (page)
            g_object_unref(page);
    }
    PageRef(const PageRef&) = delete;
    PageRef& operator=(const PageRef&) = delete;
};

// Indexes start at 0, so three pages accept 0 to 2. The caller owns the returned reference.
PopplerPage* loadPage(PopplerDocument* document, int index)
{
    if (!document || index < 0 || index >= poppler_document_get_n_pages(document))
        return nullptr;
    return poppler_document_get_page(document, index);
}

} // namespace

PdfDocument::PdfDocument(std::unique_ptr<Handle> handle) : m_handle(std::move(handle)) {}

// Defaulted here because unique_ptr needs the complete Handle to delete it.
PdfDocument::~PdfDocument() = default;

std::unique_ptr<PdfDocument> PdfDocument::open(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return nullptr;
    // poppler wants a URI; building it from the absolute path keeps spaces and
    // non-ASCII names intact.
    const QByteArray native = platform::FileNames::encode(info.absoluteFilePath());
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(native.constData(), nullptr, &error);
    if (!uri) {
        g_clear_error(&error);
        return nullptr;
    }
    // No password is passed, so a file that needs one to open fails here.
    PopplerDocument* document = poppler_document_new_from_file(uri, nullptr, &error);
    g_free(uri);
    if (!document) {
        g_clear_error(&error);
        return nullptr;
    }
    auto handle = std::make_unique<Handle>();
    handle->document = document;
    return std::unique_ptr<PdfDocument>(new PdfDocument(std::move(handle)));
}

int PdfDocument::pageCount() const
{
    return poppler_document_get_n_pages(m_handle->document);
}

std::optional<QString> PdfDocument::pageText(int index) const
{
    PageRef page(loadPage(m_handle->document, index));
    if (!page.page)
        return std::nullopt;
    gchar* text = poppler_page_get_text(page.page);
    // A loaded page without text gives an empty string, which stays distinct from the nullopt of a
    // page that did not load.
    QString result = text ? QString::fromUtf8(text) : QString();
    g_free(text);
    return result;
}

QImage PdfDocument::thumbnail(int index, const QSize& box) const
{
    if (box.width() <= 0 || box.height() <= 0)
        return {};
    PageRef page(loadPage(m_handle->document, index));
    if (!page.page)
        return {};
    double width = 0, height = 0;
    poppler_page_get_size(page.page, &width, &height);
    if (width <= 0 || height <= 0)
        return {};
    // The tighter side decides: a 600 x 800 page in a 400 x 400 box gets scale 0.5 and becomes 300
    // x 400. The minimum of 1 below keeps a very narrow page from rounding down to no pixels.
    const double scale = std::min(box.width() / width, box.height() / height);
    const int pixelWidth = std::max(1, int(std::floor(width * scale)));
    const int pixelHeight = std::max(1, int(std::floor(height * scale)));

    QImage image(pixelWidth, pixelHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    // Cairo draws straight into the image's memory, so the image must outlive the surface and both
    // must agree on pixel format and stride.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        image.bits(), CAIRO_FORMAT_ARGB32, pixelWidth, pixelHeight, int(image.bytesPerLine()));
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    poppler_page_render(page.page, cr);
    const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    // Finishing completes any pending drawing into the pixels before the image is handed out.
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    return ok ? image : QImage();
}

bool PdfDocument::pageShowsAnything(int index) const
{
    // Antialiasing leaves a hairline or a small glyph at least a tinted pixel at
    // this size, and the cost of a check stays that of a thumbnail.
    const QImage image = thumbnail(index, QSize(400, 400));
    const QRgb white = qRgb(255, 255, 255);
    // A null image has height 0, so a page that cannot be drawn counts as showing nothing.
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (line[x] != white)
                return true;
        }
    }
    return false;
}

std::optional<int> PdfDocument::writeRewrite(const QString& outputPath) const
{
    const int count = pageCount();
    const QByteArray native = platform::FileNames::encode(outputPath);
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    int written = 0;
    bool failed = false;
    for (int index = 0; index < count && !failed; ++index) {
        PageRef page(loadPage(m_handle->document, index));
        if (!page.page)
            continue;
        double width = 0, height = 0;
        poppler_page_get_size(page.page, &width, &height);
        if (width <= 0 || height <= 0)
            continue;
        // Created at the first usable page, whose size it takes, so a document without one never
        // touches the output path.
        if (!surface) {
            surface = cairo_pdf_surface_create(native.constData(), width, height);
            if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
                failed = true;
                break;
            }
            cr = cairo_create(surface);
        } else {
            // The size applies to the page about to be drawn, so it must be set before any drawing
            // on it.
            cairo_pdf_surface_set_size(surface, width, height);
        }
        // Keeps one page's transform and clip from carrying over to the next.
        cairo_save(cr);
        // The printing path draws with the cairo PDF surface's own operators, so
        // text stays text and paths stay vectors.
        poppler_page_render_for_printing_with_options(page.page, cr, POPPLER_PRINT_ALL);
        cairo_restore(cr);
        cairo_show_page(cr);
        if (cairo_status(cr) != CAIRO_STATUS_SUCCESS)
            failed = true;
        else
            ++written;
    }
    if (cr)
        cairo_destroy(cr);
    if (surface) {
        // Finishing writes out the rest of the file, so an error such as a full disk may appear
        // only now; hence the second status check.
        cairo_surface_finish(surface);
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
            failed = true;
        cairo_surface_destroy(surface);
    }
    if (failed || written == 0) {
        // Tested only for null, since the surface is already released: without one, whatever was
        // at the path before is left alone.
        if (surface)
            QFile::remove(outputPath);
        return std::nullopt;
    }
    return written;
}

} // namespace sorvane::platform
