#pragma once

#include "recovery/ExternalRecoveryEngine.h"

#include <QByteArray>

namespace sorvane::ExternalRecoveryEngine::detail {

struct ReadableWalkLimits {
    int maximumVisitedItems = 0;
    int maximumCandidateCount = 0;
};

struct ReadableWalkResult {
    QList<RecoveryCandidate> candidates;
    int visited = 0;
    int skipped = 0;
    bool reachedLimit = false;
};

// Walks the folder tree under `root` (empty for "/") depth first, each folder's
// own entries before its subfolders, passing over hidden items, links and
// packages, and keeps the regular files whose extension names a recoverable
// kind. Folders are listed and their files examined on several threads, a
// bounded amount ahead of the walk, and taken in the depth-first order: the
// candidates, counts and the point where a limit ends the walk are those of a
// walk on one thread.
ReadableWalkResult walkReadableFiles(const QByteArray& root, const ReadableWalkLimits& limits,
                                     const RecoveryCancellationToken* token, const Progress& progress);

} // namespace sorvane::ExternalRecoveryEngine::detail
