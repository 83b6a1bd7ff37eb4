#pragma once

#include <QString>

namespace sorvane {

// One running application handed to the running-application inspection.
struct RunningAppNetworkTarget {
    QString id; // bundle identifier and process identifier
    QString name;
    QString bundleIdentifier;
    QString bundlePath;
    qint32 processID = 0; // the application's main process

    bool operator==(const RunningAppNetworkTarget&) const = default;
};

} // namespace sorvane
