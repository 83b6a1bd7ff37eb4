// Makes the fixtures of the recovery acceptance runs:
//   <out>/readable-source/...    files to scan and export
//   <out>/readable-many/...      a tree large enough to cancel a scan in
//   <out>/readable-destination   a link to a folder on another file system
//   <out>/fat32.img               FAT32 image with deleted JPEG/PDF files
//   <out>/exfat.img               exFAT image with a deleted JPEG
// Usage: sorvane_recovery_fixture_maker <out> <other-file-system-folder>
//        sorvane_recovery_fixture_maker --clean <out> <other-file-system-folder>
#include "support/recovery/ExFATImageBuilder.h"
#include "support/recovery/FATImageTools.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>

using namespace sorvane::test;

namespace {
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

int fail(const QString& message)
{
    std::fprintf(stderr, "%s\n", qPrintable(message));
    return 1;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    const bool clean = arguments.value(0) == QLatin1String("--clean");
    if (clean)
        arguments.removeFirst();
    if (arguments.size() != 2)
        return fail(QStringLiteral("usage: sorvane_recovery_fixture_maker [--clean] <out> <other-file-system-folder>"));
    const QString out = QDir::cleanPath(QDir::current().absoluteFilePath(arguments[0]));
    const QString elsewhere = QDir::cleanPath(arguments[1]);
    QDir(out).removeRecursively();
    QDir(elsewhere).removeRecursively();
    if (clean)
        return 0;
    if (!QDir().mkpath(out) || !QDir().mkpath(elsewhere))
        return fail(QStringLiteral("could not create the fixture folders"));

    // Readable source: photos in subfolders, a document, a hidden file and an unsupported one.
    const QString source = out + QStringLiteral("/readable-source");
    bool ok = writeFile(source + QStringLiteral("/DCIM/100CARD/IMG_0001.JPG"), FATImageTools::jpeg(32, 1)) &&
              writeFile(source + QStringLiteral("/DCIM/100CARD/IMG_0002.JPG"), FATImageTools::jpeg(32, 2)) &&
              writeFile(source + QStringLiteral("/Documents/notes.txt"), QByteArray("field notes\n")) &&
              writeFile(source + QStringLiteral("/.hidden.jpg"), FATImageTools::jpeg(8, 3)) &&
              writeFile(source + QStringLiteral("/data.xyz"), QByteArray("not collected"));
    // A larger tree, so that a scan reports progress before it ends.
    for (int i = 0; ok && i < 400; ++i)
        ok = writeFile(out + QStringLiteral("/readable-many/batch-%1/note-%2.txt").arg(i / 100).arg(i), QByteArray("x"));
    if (!ok)
        return fail(QStringLiteral("could not write the readable source"));
    if (!QFile::link(elsewhere, out + QStringLiteral("/readable-destination")))
        return fail(QStringLiteral("could not link the destination"));

    // FAT32: files copied in with mtools, then deleted with mdel.
    if (!FATImageTools::available())
        return fail(QStringLiteral("mkfs.fat and mtools are needed for the FAT32 fixture"));
    const QString fat = out + QStringLiteral("/fat32.img");
    for (const QString& error : {
             FATImageTools::create(fat, 40 * 1024),
             FATImageTools::makeDirectory(fat, QStringLiteral("::/DCIM")),
             FATImageTools::put(fat, QStringLiteral("::/DCIM/PHOTO.JPG"), FATImageTools::jpeg(24, 4), out),
             FATImageTools::put(fat, QStringLiteral("::/REPORT.PDF"), QByteArray("%PDF-1.4\n% fixture\n"), out),
             FATImageTools::put(fat, QStringLiteral("::/KEEP.JPG"), FATImageTools::jpeg(24, 5), out),
             FATImageTools::remove(fat, QStringLiteral("::/DCIM/PHOTO.JPG")),
             FATImageTools::remove(fat, QStringLiteral("::/REPORT.PDF")),
         }) {
        if (!error.isEmpty())
            return fail(error);
    }
    QFile::remove(out + QStringLiteral("/fixture-upload.bin"));

    // exFAT: a live photo, a deleted photo in DCIM and a deleted document.
    ExFATImageBuilder builder;
    const auto dcim = builder.addDirectory(QStringLiteral("DCIM"), builder.rootCluster());
    builder.addFile(QStringLiteral("kept.jpg"), FATImageTools::jpeg(24, 6), builder.rootCluster());
    ExFATImageBuilder::FileOptions deleted;
    deleted.deleted = true;
    builder.addFile(QStringLiteral("IMG_0001.JPG"), FATImageTools::jpeg(24, 7), dcim.firstCluster, deleted);
    builder.addFile(QStringLiteral("notes.pdf"), QByteArray("%PDF-1.7\n"), builder.rootCluster(), deleted);
    if (!builder.writeTo(out + QStringLiteral("/exfat.img")))
        return fail(QStringLiteral("could not write the exFAT image"));
    return 0;
}
