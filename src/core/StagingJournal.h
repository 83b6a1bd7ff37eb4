#pragma once

#include <QString>
#include <QStringList>

namespace sorvane::StagingJournal {

// Hidden staging files (".<name>.sorvane-<tag>.<ext>" beside a repair's output,
// ".sorvane-partial-<tag>" in a recovery folder) are recorded here before they
// are created and forgotten once moved into place or removed. When Sorvane is
// killed in between, the next launch removes what is still there.
//
// The journal is a text file in the application's data folder, one
// "<process id>\t<absolute path>" line per file, guarded by a lock file so that
// several running copies of Sorvane share it.

void record(const QString& path);
void forget(const QString& path);
// Removes the files of entries whose process no longer runs (or is this one)
// and drops those entries. Only regular files with a staging name are removed;
// links and anything else a changed journal names are left alone.
void removeLeftovers();

// The recorded paths, for tests.
QStringList recordedPaths();
// Whether the name is one of the staging names above.
bool isStagingName(const QString& fileName);

} // namespace sorvane::StagingJournal
