#pragma once

#include "repair/ZadiDezurEziEngine.h"

#include <QString>

#include <utility>

namespace sorvane::ZadiDezurEziEngine {

// The file name offered for a repaired copy: "<base>-repaired.<ext>", or PNG for
// HEIC and GIF images, which the image repair writes as PNG.
QString suggestedOutputName(const FileRepairDiagnostic& diagnostic);

// A path inside `folder` where nothing exists at the moment of the call:
// the suggested name, then "<stem> (2).<ext>", "<stem> (3).<ext>", ...
QString uniqueOutputURL(const FileRepairDiagnostic& diagnostic, const QString& folder);

// Removes "SorvaneRepair-" work folders older than a day from the private
// temporary folder: only real folders (never links) owned by the current user.
// Errors are swallowed.
void cleanupStaleTemporaryDirectories();

namespace detail {

// (base, extension) of a file name, split at the dot before pathExtension().
std::pair<QString, QString> splitExtension(const QString& fileName);

QString suggestedOutputName(const QString& sourcePath, FileRepairKind kind);

// The first of "<folder>/<stem><ext>", "<folder>/<stem> (2)<ext>", ... at which
// nothing exists; a dangling link counts as something.
QString firstFreePath(const QString& folder, const QString& stem, const QString& dottedExtension);

// True when anything, a dangling link included, exists at `path`.
bool somethingExistsAt(const QString& path);

// The sweep over an explicit folder with an explicit age limit in seconds.
void removeStaleWorkFolders(const QString& temporaryFolder, qint64 maximumAgeSeconds);

inline constexpr qint64 staleWorkFolderAgeSeconds = 86400;

} // namespace detail
} // namespace sorvane::ZadiDezurEziEngine
