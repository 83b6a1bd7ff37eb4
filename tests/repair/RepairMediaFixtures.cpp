/*
 * Makes the inputs for the repair tests: PDFs drawn with cairo or written byte by byte, damaged
 * variants of PDF and MP4 data, and small videos, sounds and images. The damaging functions return
 * a changed copy and leave their argument alone, so one good document can serve several kinds of
 * damage. The fixture part creates the input and output folders before each test and lets a test
 * replace or remove single tools in its own tools folder.
 */
#include "RepairMediaFixtures.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QtEndian>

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
        // An empty text gives a page with just the coloured bar, that is, a page without any
        // words.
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
    // Finishing the surface is what completes the PDF on disk, so it must come before the file is
    // read back.
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Object numbers are fixed in advance so that objects can refer to later ones: catalog 1, page
// tree 2, then the pages, then their contents, and the font last. With two pages the pages are 3
// and 4, the contents 5 and 6, and the font 7.
HandWrittenPdf makeSharedFontPdf(int pages, bool compressed, int framedPages)
{
    const int font = 3 + 2 * pages;
    HandWrittenPdf pdf;
    QByteArray& out = pdf.bytes;
    out = "%PDF-1.4\n";
    QList<qsizetype> offsets(font + 1, 0);
    // Notes the position before appending, which is what the cross-reference table needs. An
    // object written any other way would keep offset 0 in the table.
    const auto object = [&](int number, const QByteArray& body) {
        offsets[number] = out.size();
        out += QByteArray::number(number) + " 0 obj\n" + body + "\nendobj\n";
    };
    object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    QByteArray kids;
    for (int page = 0; page < pages; ++page)
        kids += QByteArray::number(3 + page) + " 0 R ";
    object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>");
    for (int page = 0; page < pages; ++page)
        object(3 + page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /Font << /F1 "
                             + QByteArray::number(font) + " 0 R >> >> /Contents " + QByteArray::number(3 + pages + page)
                             + " 0 R >>");
    for (int page = 0; page < pages; ++page) {
        // The first framedPages pages get a filled blue box ahead of their text; the rest hold
        // text alone.
        QByteArray text = page < framedPages ? "0 0 1 rg 20 20 100 30 re f\n" : "";
        // Baselines go from 180 down to 180 - 12 * 13 = 24, so all fourteen lines fit on the
        // 200-point page.
        for (int line = 0; line < 14; ++line)
            text += "BT /F1 12 Tf 20 " + QByteArray::number(180 - 12 * line) + " Td (Page " + QByteArray::number(page + 1)
                    + " line " + QByteArray::number(line) + " words) Tj ET\n";
        // qCompress writes the length first, then a zlib stream: what FlateDecode reads.
        const QByteArray data = compressed ? qCompress(text).mid(4) : text;
        const QByteArray head = "<< /Length " + QByteArray::number(data.size())
                                + (compressed ? " /Filter /FlateDecode" : "") + " >>\nstream\n";
        // Worked out before the object is appended: the digits of the number, the 7 characters of
        // " 0 obj" with its newline, then the dictionary. The recorded range covers the stream
        // data only, and its end is exclusive.
        const qsizetype start = out.size() + QByteArray::number(3 + pages + page).size() + 7 + head.size();
        object(3 + pages + page, head + data + "\nendstream");
        pdf.streams.append({start, start + data.size()});
    }
    pdf.fontObject = out.size();
    object(font, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    const qsizetype xref = out.size();
    // Table entries must be exactly 20 bytes long, hence the padded offsets and the space before
    // each newline. Entry 0 is the head of the free list.
    out += "xref\n0 " + QByteArray::number(font + 1) + "\n0000000000 65535 f \n";
    for (int number = 1; number <= font; ++number)
        out += QByteArray::number(offsets[number]).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(font + 1) + " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref)
           + "\n%%EOF\n";
    return pdf;
}

QByteArray withJunkPrefix(const QByteArray& pdf, int junkBytes)
{
    // The prefix moves everything by junkBytes while the offsets inside stay the same, so each of
    // them now points that far too early.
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
        // The number stands after the table, so its change of length does not move the table or
        // any object.
        bytes.replace(numberStart, numberEnd - numberStart, QByteArray("17"));
    }
    // The leading newline keeps this from matching inside startxref. Newline, xref and newline
    // make 6 characters, so the loop starts at the first digit and, trading one character for
    // another, leaves the length unchanged.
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
    // Cuts off the table and the trailer with it, keeping the newline before them. Data without
    // such a table is cut in half instead.
    return xref > 0 ? pdf.left(xref + 1) : pdf.left(pdf.size() / 2);
}

QByteArray cutBeforeMoov(const QByteArray& mp4)
{
    qsizetype offset = 0;
    while (offset + 8 <= mp4.size()) {
        // Walks the top-level boxes: four bytes of big-endian size, which includes the 8-byte
        // header, then four letters of type. A 32-byte first box followed by moov leaves 32 bytes.
        const quint32 size = qFromBigEndian<quint32>(mp4.constData() + offset);
        if (mp4.mid(offset + 4, 4) == "moov")
            return mp4.left(offset);
        // Sizes below 8 cannot be stepped over this way, and 0 would keep the loop in place. The
        // walk stops and the data is returned whole.
        if (size < 8)
            break;
        offset += size;
    }
    return mp4;
}

void MediaRepairTest::SetUp()
{
    RepairTest::SetUp();
    QDir().mkpath(inFolder());
    QDir().mkpath(outFolder());
}

QString MediaRepairTest::toolsFolder()
{
    installTools({});
    return path(QStringLiteral("Sorvane.app/Contents/Resources/Tools"));
}

void MediaRepairTest::addToolScript(const QString& name, const QByteArray& body)
{
    const QString file = toolsFolder() + QLatin1Char('/') + name;
    // Removing the old entry makes the write create a fresh file; if the entry were a symbolic
    // link, writing through it would change the link's target.
    QFile::remove(file);
    env().writeFile(file, "#!/bin/sh\n" + body);
    // Without the execute permission the script could not be started as a program.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void MediaRepairTest::removeTool(const QString& name)
{
    QFile::remove(toolsFolder() + QLatin1Char('/') + name);
}

QString MediaRepairTest::makeVideo(const QString& file, double seconds)
{
    // Ten pictures per second, so two seconds give twenty frames, along with a 440 Hz tone.
    return makeMedia(file, {QStringLiteral("testsrc=size=96x64:rate=10"), QStringLiteral("sine=frequency=440")}, seconds);
}

QString MediaRepairTest::makeAudio(const QString& file, double seconds)
{
    return makeMedia(file, {QStringLiteral("sine=frequency=440")}, seconds);
}

QString MediaRepairTest::makeImage(const QString& file, const char* format, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, Qt::darkBlue);
    gradient.setColorAt(1, Qt::yellow);
    // A new QImage holds undefined pixels; the gradient covers the whole area, so the content is
    // the same on each run.
    painter.fillRect(image.rect(), gradient);
    // Painting has to end before the image is saved.
    painter.end();
    QDir().mkpath(QFileInfo(file).absolutePath());
    if (qstrcmp(format, "gif") == 0) {
        // Qt reads GIF but cannot write it; ffmpeg converts a PNG.
        const QString png = file + QStringLiteral(".source.png");
        // PNG loses nothing on the way, and the intermediate file is deleted so that only the GIF
        // remains in the folder.
        image.save(png, "png");
        runTool(QStringLiteral("/usr/bin/ffmpeg"), {"-nostdin", "-v", "error", "-y", "-i", png, "-f", "gif", file});
        QFile::remove(png);
    } else {
        image.save(file, format);
    }
    return file;
}

} // namespace sorvane::test
