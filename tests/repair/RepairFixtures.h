#pragma once

#include "support/IsolatedEnvironment.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <ostream>
#include <utility>

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace sorvane::test {

using FileList = QList<std::pair<QString, QByteArray>>;

// Repair tests: an isolated home, and a bundle whose tools folder holds only
// the tools a test asks for (zip and unzip are always found in /usr/bin).
class RepairTest : public IsolatedTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Links the named system tools ("qpdf", "ffmpeg", "ffprobe") into the bundle's tools folder.
    void installTools(const QStringList& names);

    QString path(const QString& relative) { return env().root() + QLatin1Char('/') + relative; }
    // Writes the files below `folder` and returns the folder.
    QString makeTree(const QString& folder, const FileList& files);
    // Runs a program with an argument vector; returns its exit status (-1 when it could not run).
    // `output` gets what it wrote to both channels, or only its standard output where a value is read
    // from it: a library may warn on standard error (libgcrypt's "using insecure memory" where memory
    // cannot be locked) whatever the tool's own verbosity.
    enum class Channels { both, standardOutputOnly };
    int runTool(const QString& program, const QStringList& arguments, const QString& workingFolder = {},
                QByteArray* output = nullptr, Channels channels = Channels::both);
    // Zips the contents of `folder` (hidden files and links stored as they are) into `archive`.
    QString zipFolder(const QString& folder, const QString& archive);
    // A ZIP at `archive` holding the given files.
    QString makeZip(const QString& archive, const FileList& files);
    // An Office package with the three standard parts for its extension.
    QString makeOfficeDocument(const QString& archive, bool withMainPart = true);
    // The entries of an archive as Python's zipfile reads them, each checked
    // against its own CRC-32: (name, bytes) in directory order, folders left
    // out; nothing when the archive or any entry fails.
    std::optional<FileList> zipEntriesByPython(const QString& archive);
    // Flips `count` bytes in the middle of the named entry's data, found
    // through its local header.
    void damageEntry(const QString& archive, const QString& name, int count);
    // Twelve small text entries "d<i % 3>/f<i>.txt", several hundred bytes each.
    static FileList twelveTextEntries();
    // Sets the "made by" system of every directory record to MS-DOS.
    void markMadeOnMsDos(const QString& archive);
    // Replaces every occurrence of `from` with `to` (same length) in the file.
    void patchBytes(const QString& file, const QByteArray& from, const QByteArray& to);
    QByteArray contents(const QString& file);
    // A short test video or audio file made with ffmpeg.
    QString makeMedia(const QString& file, const QStringList& inputs, double seconds);
    // Repair work folders left in the private temporary folder.
    QStringList leftoverWorkFolders();
};

} // namespace sorvane::test
