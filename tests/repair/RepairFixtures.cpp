#include "repair/RepairFixtures.h"

#include <QFile>

#include <cairo-pdf.h>
#include <cairo.h>

namespace sorvane::test {

QByteArray makeTextPdf(const QString& path, const QStringList& pageTexts)
{
    const QByteArray native = QFile::encodeName(path);
    cairo_surface_t* surface = cairo_pdf_surface_create(native.constData(), 300, 200);
    cairo_t* cr = cairo_create(surface);
    for (const QString& text : pageTexts) {
        cairo_set_source_rgb(cr, 0.2, 0.4, 0.8);
        cairo_rectangle(cr, 20, 20, 260, 30);
        cairo_fill(cr);
        if (!text.isEmpty()) {
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
            cairo_set_font_size(cr, 14);
            cairo_move_to(cr, 20, 100);
            cairo_show_text(cr, text.toUtf8().constData());
        }
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

QByteArray withJunkPrefix(const QByteArray& pdf, int junkBytes)
{
    return QByteArray(junkBytes, 'J') + pdf;
}

QByteArray withBrokenXref(const QByteArray& pdf)
{
    // Point startxref at a place that holds no cross-reference table, and blank
    // the table's entries so nothing can be read from it.
    QByteArray bytes = pdf;
    const qsizetype start = bytes.lastIndexOf("startxref");
    if (start >= 0) {
        const qsizetype numberStart = bytes.indexOf('\n', start) + 1;
        const qsizetype numberEnd = bytes.indexOf('\n', numberStart);
        bytes.replace(numberStart, numberEnd - numberStart, QByteArray("17"));
    }
    const qsizetype xref = bytes.lastIndexOf("\nxref");
    const qsizetype trailer = bytes.lastIndexOf("trailer");
    if (xref >= 0 && trailer > xref) {
        for (qsizetype i = xref + 6; i < trailer; ++i) {
            if (bytes[i] >= '0' && bytes[i] <= '9')
                bytes[i] = 'x';
        }
    }
    return bytes;
}

QByteArray truncatedBeforeXref(const QByteArray& pdf)
{
    const qsizetype xref = pdf.lastIndexOf("\nxref");
    return xref > 0 ? pdf.left(xref + 1) : pdf.left(pdf.size() / 2);
}

} // namespace sorvane::test
