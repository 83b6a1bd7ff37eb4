#pragma once

#include "repair/FileRepairKind.h"
#include "repair/RepairFinding.h"
#include "repair/RepairPreviewItem.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace sorvane {

// The result of diagnosing one file. Its identity is the file's path, so two
// diagnoses of the same file share it.
struct FileRepairDiagnostic {
    QString sourceURL;
    FileRepairKind kind = FileRepairKind::unknown;
    qint64 sizeBytes = 0;
    QList<RepairFinding> findings;
    bool canAttemptRepair = false;
    bool canExtractReadableContent = false;
    QString recommendedAction;
    QStringList toolNotes;
    QList<RepairPreviewItem> previewItems;

    QString id() const { return sourceURL; }
    QString sizeText() const;
    // A plain ZIP whose read test passed and that has no warning or failed finding.
    bool archiveReadCheckPassed() const;
    QString summary(const QString& language) const;
};

} // namespace sorvane
