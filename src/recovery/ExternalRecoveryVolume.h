#pragma once

#include <QHash>
#include <QString>
#include <optional>

namespace sorvane {

// One recovery source: a mounted external volume or a folder chosen by hand.
struct ExternalRecoveryVolume {
    QString id;
    QString name;
    QString mountURL; // standardized absolute path
    std::optional<QString> deviceIdentifier;
    QString fileSystem;
    qint64 totalBytes = 0;
    qint64 availableBytes = 0;
    bool isRemovable = false;
    bool isReadOnly = false;
    bool isManuallySelected = false;

    QString totalText() const;
    QString availableText() const;
    QString sourceKindText() const;
    QString displayTitle() const;
    QString deviceText() const;

    bool operator==(const ExternalRecoveryVolume&) const = default;
};

size_t qHash(const ExternalRecoveryVolume& volume, size_t seed = 0);

} // namespace sorvane
