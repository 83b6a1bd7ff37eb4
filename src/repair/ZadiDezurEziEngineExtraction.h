#pragma once

// Extraction of the readable entries of a ZIP, APK or Office package into a new
// folder with a text report.

#include "repair/ZadiDezurEziEngine.h"

#include <QSet>
#include <QString>
#include <QStringList>

namespace sorvane::ZadiDezurEziEngine {

FileRepairOutcome extractReadableContents(const FileRepairDiagnostic& diagnostic, const QString& outputDirectory,
                                          const RepairCancellationToken* cancellationToken,
                                          const RepairProgress& progress);

// "<source without extension>-recovered-contents" in `parent`, counted up
// (" (2)", " (3)", ...) past anything that exists. Creates nothing.
QString uniqueRecoveredContentsDirectory(const FileRepairDiagnostic& diagnostic, const QString& parent);

// `notRecovered`: archive entries that were not written whole, listed by name.
QString contentExtractionReport(const QString& source, const QString& output, const QSet<QString>& files,
                                const QStringList& warnings, const QStringList& notRecovered = {});

inline const QString recoveryReportFileName = QStringLiteral("Sorvane-Recovery-Report.txt");

namespace detail {
// Copies the folder `from` to the new folder `to` (which must not exist): folders
// and regular files only, links are not followed. Throws the file system's error.
void copyFolder(const QString& from, const QString& to);
} // namespace detail

} // namespace sorvane::ZadiDezurEziEngine
