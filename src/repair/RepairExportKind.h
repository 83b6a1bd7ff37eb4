#pragma once

#include <QHash>

namespace sorvane {

// What an export wrote: one repaired file, or a folder of readable contents.
enum class RepairExportKind { repairedCopy, extractedContents };

inline size_t qHash(RepairExportKind kind, size_t seed = 0) { return ::qHash(int(kind), seed); }

} // namespace sorvane
