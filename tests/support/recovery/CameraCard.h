#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

namespace sorvane::test {

// A camera card as a full one looks: a folder of many live (empty) files, and
// deleted photos whose data still lies on free contiguous runs, either in a
// second folder after it or at the end of the same folder.
struct CameraCard {
    int files = 0;
    std::function<QString(int)> nameOf;
    int deletedPhotos = 0;
    bool photosInFolderOfTheirOwn = true;

    struct Photo {
        QString name;
        QByteArray bytes;
    };
    // Writes the image; the deleted photos, or nothing when it cannot be written.
    QList<Photo> writeTo(const QString& path) const;
    // The directory entries a scan checks on this card: the root's bitmap and
    // up-case entries and folder sets, then each file and photo set.
    int entries() const { return 2 + (photosInFolderOfTheirOwn ? 2 : 1) + files + deletedPhotos; }

    // "DSC00001.JPG": one name record a set.
    static QString shortName(int index);
    // "IMG_20240101_123456789.jpg": two name records a set.
    static QString phoneName(int index);
};

} // namespace sorvane::test
