#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace sorvane::test {

// Writes a PDF with one page per text, each page holding its text as real text
// (selectable, extractable) drawn by cairo. Returns the file's bytes.
QByteArray makeTextPdf(const QString& path, const QStringList& pageTexts);

// Damaged forms of a healthy PDF's bytes.
QByteArray withJunkPrefix(const QByteArray& pdf, int junkBytes);
QByteArray withBrokenXref(const QByteArray& pdf);
// Cut just before the cross-reference table: no xref, trailer or EOF marker.
QByteArray truncatedBeforeXref(const QByteArray& pdf);

// A bundle tree whose "Contents/Resources/Tools" folder holds exactly the tools a
// test gives it; it becomes the application's bundle for tool lookup.
class ToolsFolder {
public:
    explicit ToolsFolder(const QString& parent);
    // Links "<Tools>/<name>" to the system's tool of that name.
    void linkSystemTool(const QString& name);
    // An executable shell script standing in for a tool.
    void addScript(const QString& name, const QByteArray& body);
    QString path() const { return m_tools; }

private:
    QString m_tools;
};

// Runs a system tool to make a fixture; true when it exited with status 0.
bool runFixtureTool(const QString& program, const QStringList& arguments, const QString& workingDirectory = {});

// A ZIP archive made by zip from the given entries (relative path -> bytes).
bool makeZip(const QString& zipPath, const QMap<QString, QByteArray>& entries);

// A short clip from ffmpeg's generated sources: video and sine-tone audio, with the
// index (moov) after the media data as a recording leaves it.
bool makeVideo(const QString& path, int seconds);
// A sine tone in the container the extension names.
bool makeAudio(const QString& path, int seconds);
// The bytes of an MP4 cut off where its moov atom begins.
QByteArray cutBeforeMoov(const QByteArray& mp4);

// An image of the given size with a gradient, encoded in `format` ("jpeg", "png", ...).
QByteArray makeImage(const QString& path, const char* format, int width, int height);

} // namespace sorvane::test
