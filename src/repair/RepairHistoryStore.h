#pragma once

#include "repair/RepairHistoryRecord.h"

#include <QList>
#include <QString>

namespace sorvane {

// The repair history file "repair-history-v2.json" in the application's data
// folder. Neither function reports errors: a history that cannot be read is
// empty, one that cannot be written lives in memory only.
namespace RepairHistoryStore {

// The records, newest first. Deletes the retired "repair-history.json".
// A malformed record is skipped; the others still load.
QList<RepairHistoryRecord> load();

// Writes the first 80 records of the list (newest first) atomically.
void save(const QList<RepairHistoryRecord>& records);

// Where the history lives; empty when there is no data folder.
QString fileLocation();

inline constexpr int maximumStoredRecords = 80;

} // namespace RepairHistoryStore
} // namespace sorvane
