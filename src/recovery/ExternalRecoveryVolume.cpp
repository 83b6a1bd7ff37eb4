/*
 * Builds the display texts for a recovery source from its fields on each call, and hashes the same
 * fields that its defaulted equality compares.
 */
#include "recovery/ExternalRecoveryVolume.h"

#include "core/ByteCountFormatter.h"

namespace sorvane {

QString ExternalRecoveryVolume::totalText() const { return ByteCountFormatter::sorvaneString(totalBytes); }
QString ExternalRecoveryVolume::availableText() const { return ByteCountFormatter::sorvaneString(availableBytes); }

QString ExternalRecoveryVolume::sourceKindText() const
{
    // Tested first, so a folder chosen by hand on a removable drive still reads as a selected
    // source.
    if (isManuallySelected)
        return QStringLiteral("Selected source");
    if (isRemovable)
        return QStringLiteral("Removable drive");
    return QStringLiteral("External volume");
}

QString ExternalRecoveryVolume::displayTitle() const
{
    return name + QStringLiteral(" · ") + sourceKindText() + QStringLiteral(" · ") + totalText();
}

QString ExternalRecoveryVolume::deviceText() const
{
    if (deviceIdentifier && !deviceIdentifier->isEmpty())
        return QStringLiteral("/dev/") + *deviceIdentifier;
    return QStringLiteral("Mounted source");
}

size_t qHash(const ExternalRecoveryVolume& v, size_t seed)
{
    // has_value is hashed beside the text, because an absent identifier and an empty one compare
    // unequal but both give an empty string here.
    return qHashMulti(seed, v.id, v.name, v.mountURL, v.deviceIdentifier.value_or(QString()),
                      v.deviceIdentifier.has_value(), v.fileSystem, v.totalBytes, v.availableBytes,
                      v.isRemovable, v.isReadOnly, v.isManuallySelected);
}

} // namespace sorvane
