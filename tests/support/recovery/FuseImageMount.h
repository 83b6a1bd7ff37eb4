#pragma once

#include <QString>

namespace sorvane::test {

// A FAT32 or exFAT image mounted through FUSE on a loop device, standing in for
// a card (fuse-image.sh does the work). Unmounted and detached on destruction.
class FuseImageMount {
public:
    // FUSE, or the kernel's own FAT driver where deleted entries must be the
    // standard ones.
    enum class Driver { fuse, kernel };
    FuseImageMount(const QString& image, const QString& mountPoint, Driver driver = Driver::fuse);
    ~FuseImageMount();
    FuseImageMount(const FuseImageMount&) = delete;
    FuseImageMount& operator=(const FuseImageMount&) = delete;

    bool isMounted() const { return !m_device.isEmpty(); }
    // Why the machine cannot mount it (not root, no loop device or FUSE); empty
    // when it could but failed, or when it is mounted.
    const QString& skipReason() const { return m_skipReason; }
    const QString& failure() const { return m_failure; }
    const QString& mountPoint() const { return m_mountPoint; }
    const QString& device() const { return m_device; }          // "/dev/loopN"
    QString deviceIdentifier() const { return m_device.mid(5); } // "loopN"
    // Unmounts now (flushing the file system to the image); safe to repeat.
    void unmount();

private:
    QString m_mountPoint;
    QString m_device;
    QString m_skipReason;
    QString m_failure;
};

} // namespace sorvane::test
