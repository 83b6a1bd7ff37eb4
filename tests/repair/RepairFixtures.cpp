#include "repair/RepairFixtures.h"

#include "platform/Locations.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QLinearGradient>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QFileInfo>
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

ToolsFolder::ToolsFolder(const QString& parent)
{
    const QString bundle = parent + QStringLiteral("/Sorvane.app");
    m_tools = bundle + QStringLiteral("/Contents/Resources/Tools");
    QDir().mkpath(m_tools);
    platform::Locations::setMainBundlePathForTesting(bundle);
}

void ToolsFolder::linkSystemTool(const QString& name)
{
    const QString system = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
    QFile::link(system, m_tools + QLatin1Char('/') + name);
}

void ToolsFolder::addScript(const QString& name, const QByteArray& body)
{
    QFile file(m_tools + QLatin1Char('/') + name);
    file.open(QIODevice::WriteOnly);
    file.write("#!/bin/sh\n" + body);
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

bool runFixtureTool(const QString& program, const QStringList& arguments, const QString& workingDirectory)
{
    QProcess process;
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120000))
        return false;
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool makeZip(const QString& zipPath, const QMap<QString, QByteArray>& entries)
{
    QTemporaryDir staging(QFileInfo(zipPath).absolutePath() + QStringLiteral("/.zip-staging-XXXXXX"));
    QStringList names;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        const QString path = staging.path() + QLatin1Char('/') + it.key();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(it.value()) != it.value().size())
            return false;
        names.append(it.key());
    }
    // zip adds ".zip" to a name without one, so build under a fixed name first.
    const QString built = staging.path() + QStringLiteral(".zip");
    QFile::remove(zipPath);
    return runFixtureTool(QStringLiteral("zip"), QStringList{"-q", "-X", built} + names, staging.path())
        && QFile::rename(built, zipPath);
}

bool makeVideo(const QString& path, int seconds)
{
    const QString duration = QString::number(seconds);
    return runFixtureTool(QStringLiteral("ffmpeg"),
                          {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=96x64:rate=10:duration=" + duration,
                           "-f", "lavfi", "-i", "sine=frequency=440:duration=" + duration, "-c:v", "mpeg4", "-c:a", "aac",
                           "-shortest", path});
}

bool makeAudio(const QString& path, int seconds)
{
    // ffmpeg picks each container's usual codec: MP3, AAC, 16-bit PCM.
    return runFixtureTool(QStringLiteral("ffmpeg"), {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                                     "sine=frequency=440:duration=" + QString::number(seconds), path});
}

QByteArray cutBeforeMoov(const QByteArray& mp4)
{
    qsizetype offset = 0;
    while (offset + 8 <= mp4.size()) {
        const quint32 size = qFromBigEndian<quint32>(mp4.constData() + offset);
        if (mp4.mid(offset + 4, 4) == "moov")
            return mp4.left(offset);
        if (size < 8)
            break;
        offset += size;
    }
    return mp4;
}

QByteArray makeImage(const QString& path, const char* format, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, Qt::darkBlue);
    gradient.setColorAt(1, Qt::yellow);
    painter.fillRect(image.rect(), gradient);
    painter.end();
    if (qstrcmp(format, "gif") == 0) {
        // Qt reads GIF but cannot write it; ffmpeg converts a PNG.
        const QString png = path + QStringLiteral(".source.png");
        image.save(png, "png");
        runFixtureTool(QStringLiteral("ffmpeg"), {"-nostdin", "-v", "error", "-y", "-i", png, "-f", "gif", path});
        QFile::remove(png);
    } else {
        image.save(path, format);
    }
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

} // namespace sorvane::test
