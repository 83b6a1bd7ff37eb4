/*
 * Works out the duration text afresh from the two stored times.
 */
#include "recovery/RecoveryScanReport.h"

#include "recovery/RecoveryTexts.h"

namespace sorvane {

QString RecoveryScanReport::durationText() const { return RecoveryTexts::duration(startedAt, finishedAt); }

} // namespace sorvane
