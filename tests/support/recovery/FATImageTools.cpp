#include "support/recovery/FATImageTools.h"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QtEndian>

namespace sorvane::test::FATImageTools {

namespace {
QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MTOOLS_SKIP_CHECK"), QStringLiteral("1"));
    environment.insert(QStringLiteral("MTOOLS_NO_VFAT"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60'000))
        return program + QStringLiteral(" did not finish");
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAll());
    return {};
}

QString tool(const char* name)
{
    QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(QString::fromLatin1(name), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    return path;
}
} // namespace

bool available()
{
    return !tool("mkfs.fat").isEmpty() && !tool("mcopy").isEmpty() && !tool("mdel").isEmpty() && !tool("mmd").isEmpty();
}

QString create(const QString& image, int sizeKiB, int fatBits, int sectorsPerCluster)
{
    QFile::remove(image);
    return run(tool("mkfs.fat"), {QStringLiteral("-C"), QStringLiteral("-F"), QString::number(fatBits), QStringLiteral("-S"),
                                  QStringLiteral("512"), QStringLiteral("-s"), QString::number(sectorsPerCluster),
                                  QStringLiteral("-n"), QStringLiteral("FIXTURE"), image, QString::number(sizeKiB)});
}

QString makeDirectory(const QString& image, const QString& path)
{
    return run(tool("mmd"), {QStringLiteral("-i"), image, path});
}

QString copyIn(const QString& image, const QString& localFile, const QString& path)
{
    return run(tool("mcopy"), {QStringLiteral("-i"), image, QStringLiteral("-o"), localFile, path});
}

QString remove(const QString& image, const QString& path)
{
    return run(tool("mdel"), {QStringLiteral("-i"), image, path});
}

QString put(const QString& image, const QString& path, const QByteArray& bytes, const QString& scratchFolder)
{
    const QString local = scratchFolder + QStringLiteral("/fixture-upload.bin");
    QFile file(local);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return QStringLiteral("could not write ") + local;
    file.close();
    return copyIn(image, local, path);
}

QByteArray fat32BootSector(int sectorsPerCluster, int reservedSectors, quint32 sectorsPerFAT, quint32 totalSectors)
{
    QByteArray boot(512, '\0');
    qToLittleEndian<quint16>(512, boot.data() + 11);
    boot[13] = char(sectorsPerCluster);
    qToLittleEndian<quint16>(quint16(reservedSectors), boot.data() + 14);
    boot[16] = 1;
    qToLittleEndian<quint32>(totalSectors, boot.data() + 32);
    qToLittleEndian<quint32>(sectorsPerFAT, boot.data() + 36);
    qToLittleEndian<quint32>(2, boot.data() + 44);
    boot[510] = char(0x55);
    boot[511] = char(0xAA);
    return boot;
}

QByteArray directoryEntry(const QByteArray& name11, quint8 attributes, quint32 cluster, quint32 size, bool deleted)
{
    QByteArray e(32, '\0');
    e.replace(0, 11, name11.leftJustified(11, ' ', true));
    if (deleted)
        e[0] = char(0xE5);
    e[11] = char(attributes);
    qToLittleEndian<quint16>(quint16(cluster >> 16), e.data() + 20);
    qToLittleEndian<quint16>(quint16(cluster & 0xFFFF), e.data() + 26);
    qToLittleEndian<quint32>(size, e.data() + 28);
    return e;
}

QByteArray jpeg(int pixels, int seed)
{
    QImage image(pixels, pixels, QImage::Format_RGB32);
    for (int y = 0; y < pixels; ++y)
        for (int x = 0; x < pixels; ++x)
            image.setPixelColor(x, y, QColor((x * 13 + seed) % 256, (y * 7 + seed * 3) % 256, (x ^ y) % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return bytes;
}

QByteArray png(int pixels, int seed)
{
    QImage image(pixels, pixels, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    for (int y = 0; seed >= 0 && y < pixels; ++y)
        for (int x = 0; x < pixels; ++x)
            image.setPixel(x, y, (quint32(x) * 2654435761u) ^ (quint32(y + seed) * 40503u * 2246822519u));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace sorvane::test::FATImageTools
