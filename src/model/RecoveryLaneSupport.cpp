#include "model/RecoveryLaneSupport.h"

#include "core/SorvaneError.h"
#include "platform/MountTable.h"
#include "recovery/ExternalRecoveryEngine.h"
#include "recovery/FATDeletedRecoveryEngine.h"

#include <QDir>
#include <QDirIterator>
#include <QSet>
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

QStringList entryNames(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

ExportTrace traceExport(const QString& destination, const QStringList& namesBefore)
{
    // The export makes one new folder; anything the user adds meanwhile is
    // told apart by looking only at new folders, and counting stops early.
    constexpr qsizetype countLimit = 1'000'000;
    ExportTrace trace {destination, 0};
    const QSet<QString> before(namesBefore.cbegin(), namesBefore.cend());
    for (const QString& name : QDir(destination).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        if (before.contains(name))
            continue;
        trace.folder = destination + QLatin1Char('/') + name;
        QDirIterator files(trace.folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
        while (files.hasNext() && trace.files < countLimit) {
            files.next();
            ++trace.files;
        }
        break;
    }
    return trace;
}

} // namespace sorvane::RecoveryLaneSupport
