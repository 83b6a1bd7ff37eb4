#include "model/RecoveryLaneSupport.h"

#include "core/SorvaneError.h"
#include "platform/MountTable.h"
#include "recovery/ExternalRecoveryEngine.h"
#include "recovery/FATDeletedRecoveryEngine.h"

#include <QDir>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace sorvane::RecoveryLaneSupport {

QString progressLine(double fraction, const QString& message)
{
    const double bounded = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
    const int percent = int(std::trunc(bounded * 100.0));
    return QString::number(percent) + QStringLiteral("% · ") + message;
}

bool isCancellation(const std::exception& error)
{
    if (dynamic_cast<const CancellationError*>(&error))
        return true;
    if (const auto* readable = dynamic_cast<const ExternalRecoveryEngine::RecoveryError*>(&error))
        return readable->kind() == ExternalRecoveryEngine::RecoveryError::Case::cancelled;
    if (const auto* deleted = dynamic_cast<const FATDeletedRecoveryEngine::RecoveryError*>(&error))
        return deleted->kind() == FATDeletedRecoveryEngine::RecoveryError::Case::cancelled;
    return false;
}

QString standardizedPath(const QString& path)
{
    return QDir::cleanPath(QDir(path).absolutePath());
}

QString sourceIdentity(const ExternalRecoveryVolume& volume)
{
    const auto mount = platform::MountTable::mountContaining(volume.mountURL, platform::MountTable::current());
    return QStringList {volume.id, volume.name, volume.fileSystem, QString::number(volume.totalBytes),
                        mount ? QString::number(mount->mountID) : QString()}
        .join(QLatin1Char('\n'));
}

} // namespace sorvane::RecoveryLaneSupport
