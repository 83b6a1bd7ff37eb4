/*
 * Returns the platform's application support folder unchanged, without checking that it exists.
 */
#include "removal/CleanupHistoryLocation.h"

#include "platform/Locations.h"

namespace sorvane::CleanupHistoryLocation {

QString directory()
{
    return platform::Locations::applicationSupportDirectory();
}

} // namespace sorvane::CleanupHistoryLocation
