#pragma once

#include "removal/CleanupExecutionJournal.h"

#include <optional>

namespace sorvane {

// Keeps the journal of the cleanup run in progress in "active-cleanup.json", so a
// run the process did not finish is known at the next launch. A failed save is
// logged and the run goes on.
namespace CleanupJournalStore {

CleanupExecutionJournal begin(const QString& appName, qint64 itemCount);
void recordMoved(const QString& item, qint64 sizeBytes, CleanupExecutionJournal& journal);
void recordFailure(const QString& failure, CleanupExecutionJournal& journal);
void finish();
// The journal an earlier run left behind, handed out once; an unreadable file is
// left in place.
std::optional<CleanupExecutionJournal> consumeInterruptedRun();

namespace detail {
QString fileURL();
void save(const CleanupExecutionJournal& journal);
} // namespace detail

} // namespace CleanupJournalStore
} // namespace sorvane
