#include "RawDeviceReader.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace sorvane::helperd {

SVHelperError rawDeviceError(const QString& operation, const QString& path, int code)
{
    QString message;
    if (code == ENOENT || code == ENXIO || code == ENODEV)
        message = QStringLiteral("The selected drive changed or disconnected. Reconnect it, choose it again, then scan.");
    else if (code == EACCES || code == EPERM)
        message = QStringLiteral("Full Disk Access is required to inspect deleted-file records on this drive. Add Sorvane in "
                                 "System Settings > Privacy & Security > Full Disk Access, then quit and reopen Sorvane.");
    else
        message = QStringLiteral("Sorvane could not read the selected drive (") + QString::fromLocal8Bit(std::strerror(code)) +
                  QStringLiteral("). Reconnect it and try again.");
    QVariantMap info;
    info.insert(QStringLiteral("SorvanePOSIXCode"), code);
    info.insert(QStringLiteral("SorvaneOperation"), operation);
    info.insert(QStringLiteral("SorvaneDevicePath"), path);
    return {rawRecoveryErrorDomain, code, message, info};
}

namespace RawDeviceReader {

QByteArray read(const QString& path, qint64 offset, qint64 length, std::optional<qint64> deviceSize)
{
    if (::geteuid() != 0)
        throw HelperError(QStringLiteral("The read-only recovery helper is not running with administrator privileges."));
    const QByteArray native = path.toLocal8Bit();
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw RawDeviceError(rawDeviceError(QStringLiteral("open"), path, errno));
    const qint64 alignedOffset = (offset / sectorSize) * sectorSize;
    const qint64 lead = offset - alignedOffset;
    const qint64 span = lead + length;
    const qint64 alignedLength = ((span + sectorSize - 1) / sectorSize) * sectorSize;
    void* buffer = nullptr;
    const int allocation = ::posix_memalign(&buffer, size_t(sectorSize), size_t(alignedLength));
    if (allocation != 0 || !buffer) {
        ::close(fd);
        throw RawDeviceError(rawDeviceError(QStringLiteral("allocate"), path, allocation ? allocation : ENOMEM));
    }
    // Past the end of the device the read comes back short; the size bound
    // answers the same without touching the device.
    qint64 got = 0;
    int readError = 0;
    if (deviceSize && (offset > *deviceSize || span - lead > *deviceSize - offset)) {
        got = 0;
    } else {
        got = ::pread(fd, buffer, size_t(alignedLength), off_t(alignedOffset));
        if (got < 0)
            readError = errno;
    }
    QByteArray bytes;
    if (got >= span)
        bytes = QByteArray(static_cast<const char*>(buffer) + lead, qsizetype(length));
    std::free(buffer);
    ::close(fd);
    if (got < 0)
        throw RawDeviceError(rawDeviceError(QStringLiteral("read"), path, readError));
    if (got < span)
        throw HelperError(QStringLiteral("The source stopped responding before the requested data was read."));
    return bytes;
}

} // namespace RawDeviceReader
} // namespace sorvane::helperd
