#pragma once

#include "RepairFixtures.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace sorvane::test {

// Writes a PDF with one page per text, each page holding its text as real text
// (selectable, extractable) drawn by cairo. Returns the file's bytes.
QByteArray makeTextPdf(const QString& path, const QStringList& pageTexts);

// A PDF written object by object: a catalog, its page tree, one page object and
// one content stream per page (lines of text in one standard font), and last the
// font object all pages share, then the cross-reference table. The first
// `framedPages` pages also draw a filled box, which needs no font.
struct HandWrittenPdf {
    QByteArray bytes;
    qsizetype fontObject = 0; // where the shared font object starts
    QList<std::pair<qsizetype, qsizetype>> streams; // each page's stream data: start, end
};
HandWrittenPdf makeSharedFontPdf(int pages, bool compressed, int framedPages = 0);

// Damaged forms of a healthy PDF's bytes.
QByteArray withJunkPrefix(const QByteArray& pdf, int junkBytes);
QByteArray withBrokenXref(const QByteArray& pdf);
// Cut just before the cross-reference table: no xref, trailer or EOF marker.
QByteArray truncatedBeforeXref(const QByteArray& pdf);

// The bytes of an MP4 cut off where its moov atom begins.
QByteArray cutBeforeMoov(const QByteArray& mp4);

// Repair tests of PDF documents, images and media.
class MediaRepairTest : public RepairTest {
protected:
    // Makes the folders that sources and outputs go into.
    void SetUp() override;
    QString inFolder() { return env().home() + QStringLiteral("/in"); }
    QString outFolder() { return env().home() + QStringLiteral("/out"); }
    // A file with these bytes in the sources folder.
    QString inFile(const QString& name, const QByteArray& bytes) { return env().writeFile(inFolder() + '/' + name, bytes); }

    // The bundle's tools folder (made, and the bundle set, on first use).
    QString toolsFolder();
    // An executable shell script standing in for a tool.
    void addToolScript(const QString& name, const QByteArray& body);
    void removeTool(const QString& name);

    // A clip of generated video and sine-tone audio, its index after the media data.
    QString makeVideo(const QString& file, double seconds);
    // A sine tone in the container the extension names, with its usual codec.
    QString makeAudio(const QString& file, double seconds);
    // An image with a gradient, encoded in `format` ("jpeg", "png", "gif", ...).
    QString makeImage(const QString& file, const char* format, int width, int height);
};

} // namespace sorvane::test
