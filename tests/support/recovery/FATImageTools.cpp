/*
 * Makes FAT images in two ways: by running mkfs.fat and the mtools commands, or by building boot
 * sectors and directory records byte by byte. The command helpers all go through run and return an
 * empty string on success or an error text otherwise. FAT32Image opens an existing image, takes
 * its layout from the boot sector once, and then reads and writes clusters and FAT entries in
 * place. The picture makers supply repeatable file contents.
 */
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
    // The first setting turns off mtools' checks of the image; the second keeps it from adding
    // long-name entries for names that are legal DOS names except for mixed case.
    environment.insert(QStringLiteral("MTOOLS_SKIP_CHECK"), QStringLiteral("1"));
    environment.insert(QStringLiteral("MTOOLS_NO_VFAT"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // A program that cannot start also ends up here. On a timeout, destroying the QProcess kills
    // the program.
    if (!process.waitForFinished(60'000))
        return program + QStringLiteral(" did not finish");
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAll());
    return {};
}

QString tool(const char* name)
{
    QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
    // The PATH of an ordinary user often lacks the sbin folders, where mkfs.fat is commonly
    // installed.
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
    // With -C, mkfs.fat creates the image itself and refuses a file that already exists.
    QFile::remove(image);
    return run(tool("mkfs.fat"), {QStringLiteral("-C"), QStringLiteral("-F"), QString::number(fatBits), QStringLiteral("-S"),
                                  QStringLiteral("512"), QStringLiteral("-s"), QString::number(sectorsPerCluster),
                                  QStringLiteral("-n"), QStringLiteral("FIXTURE"), image, QString::number(sizeKiB)});
}

// The path goes to mtools unchanged, so it must name the image's drive, as in ::/DCIM.
QString makeDirectory(const QString& image, const QString& path)
{
    return run(tool("mmd"), {QStringLiteral("-i"), image, path});
}

QString copyIn(const QString& image, const QString& localFile, const QString& path)
{
    // The -o option overwrites an existing file instead of asking, which would leave the process
    // waiting.
    return run(tool("mcopy"), {QStringLiteral("-i"), image, QStringLiteral("-o"), localFile, path});
}

QString remove(const QString& image, const QString& path)
{
    return run(tool("mdel"), {QStringLiteral("-i"), image, path});
}

QString put(const QString& image, const QString& path, const QByteArray& bytes, const QString& scratchFolder)
{
    // The name is fixed, so calls that share a scratch folder must not overlap.
    const QString local = scratchFolder + QStringLiteral("/fixture-upload.bin");
    QFile file(local);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return QStringLiteral("could not write ") + local;
    // Closing flushes the buffered bytes before mcopy reads the file.
    file.close();
    return copyIn(image, local, path);
}

// Fills in the fields that FAT32Image reads: 512-byte sectors, one FAT and the root at cluster 2.
// The data area therefore starts at sector reservedSectors + sectorsPerFAT.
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
    // Short names are padded with spaces and longer ones cut to 11 bytes, so the record keeps its
    // size.
    e.replace(0, 11, name11.leftJustified(11, ' ', true));
    // The deletion mark replaces the first character of the name, which is then lost from the
    // record.
    if (deleted)
        e[0] = char(0xE5);
    e[11] = char(attributes);
    // The cluster number is stored in two halves: 0x00012345 puts 0x0001 at 20 and 0x2345 at 26.
    qToLittleEndian<quint16>(quint16(cluster >> 16), e.data() + 20);
    qToLittleEndian<quint16>(quint16(cluster & 0xFFFF), e.data() + 26);
    qToLittleEndian<quint32>(size, e.data() + 28);
    return e;
}

FAT32Image::FAT32Image(const QString& path) : m_file(path)
{
    if (!m_file.open(QIODevice::ReadWrite))
        return;
    const QByteArray boot = m_file.read(512);
    if (boot.size() < 512)
        return;
    const auto* b = boot.constData();
    const qint64 bytesPerSector = qFromLittleEndian<quint16>(b + 11);
    const qint64 reserved = qFromLittleEndian<quint16>(b + 14);
    m_fatCount = uchar(boot[16]);
    const qint64 sectorsPerFAT = qFromLittleEndian<quint32>(b + 36);
    m_fatOffset = reserved * bytesPerSector;
    m_fatBytes = sectorsPerFAT * bytesPerSector;
    // The data area follows all FAT copies. With 32 reserved sectors and two FATs of 600 sectors,
    // it starts at sector 1,232, byte 630,784.
    m_dataOffset = m_fatOffset + m_fatCount * m_fatBytes;
    m_rootCluster = qFromLittleEndian<quint32>(b + 44);
    // The cluster size is set last, and just when the other fields can describe a FAT32 volume.
    if (bytesPerSector > 0 && sectorsPerFAT > 0 && m_fatCount > 0 && m_rootCluster >= 2)
        m_bytesPerCluster = bytesPerSector * uchar(boot[13]);
}

QByteArray FAT32Image::cluster(quint32 cluster)
{
    // Cluster 2 is the first in the data area, hence the subtraction.
    if (!isOpen() || cluster < 2 || !m_file.seek(m_dataOffset + (qint64(cluster) - 2) * m_bytesPerCluster))
        return {};
    return m_file.read(m_bytesPerCluster);
}

bool FAT32Image::writeCluster(quint32 cluster, const QByteArray& bytes)
{
    // Takes exactly one whole cluster; a shorter or longer array is refused before anything is
    // written.
    return isOpen() && cluster >= 2 && bytes.size() == m_bytesPerCluster &&
           m_file.seek(m_dataOffset + (qint64(cluster) - 2) * m_bytesPerCluster) && m_file.write(bytes) == bytes.size() &&
           m_file.flush();
}

quint32 FAT32Image::fat(quint32 cluster)
{
    if (!isOpen() || !m_file.seek(m_fatOffset + 4 * qint64(cluster)))
        return 0;
    const QByteArray entry = m_file.read(4);
    // A FAT32 entry uses 28 bits, so the top four are masked off. A failed read gives 0, the same
    // value as a free cluster.
    return entry.size() == 4 ? qFromLittleEndian<quint32>(entry.constData()) & 0x0FFFFFFF : 0;
}

bool FAT32Image::setFat(quint32 cluster, quint32 value)
{
    QByteArray entry(4, '\0');
    qToLittleEndian<quint32>(value, entry.data());
    // Writes the same value to each FAT copy so that they agree. A failure partway leaves the
    // earlier copies changed.
    for (int copy = 0; isOpen() && copy < m_fatCount; ++copy) {
        if (!m_file.seek(m_fatOffset + copy * m_fatBytes + 4 * qint64(cluster)) || m_file.write(entry) != 4)
            return false;
    }
    return isOpen() && m_file.flush();
}

std::optional<quint32> FAT32Image::entryCluster(quint32 directoryCluster, const QByteArray& name11)
{
    // Searches this one cluster and does not follow the directory's chain. A failed read gives no
    // bytes, so the loop is skipped and nothing is found.
    const QByteArray records = cluster(directoryCluster);
    for (qsizetype at = 0; at + 32 <= records.size(); at += 32) {
        if (records.mid(at, 11) == name11.leftJustified(11, ' ', true))
            return (quint32(qFromLittleEndian<quint16>(records.constData() + at + 20)) << 16) |
                   qFromLittleEndian<quint16>(records.constData() + at + 26);
    }
    return std::nullopt;
}

QByteArray jpeg(int pixels, int seed)
{
    QImage image(pixels, pixels, QImage::Format_RGB32);
    // The colours depend on position and seed alone, so equal arguments draw the same picture and
    // different seeds shift the red and green patterns.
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
    // A negative seed skips the loop and leaves one flat colour, which compresses to a small file.
    // Other seeds fill the picture with noise that hardly compresses, so the file grows with the
    // pixel count.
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
