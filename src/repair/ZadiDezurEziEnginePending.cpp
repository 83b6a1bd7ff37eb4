// Diagnosis and repair of PDF documents, images, video and audio are not part
// of this build yet: each says so plainly instead of pretending to work.

#include "repair/ZadiDezurEziEngine.h"

namespace sorvane::ZadiDezurEziEngine {

namespace {

[[noreturn]] void notAvailable(const QString& what)
{
    throw RepairError::unsupported(QStringLiteral("Sorvane cannot ") + what + QStringLiteral(" in this build yet."));
}

} // namespace

FileRepairDiagnostic diagnosePDF(const QString&, qint64) { notAvailable(QStringLiteral("diagnose PDF documents")); }
FileRepairDiagnostic diagnoseImage(const QString&, qint64) { notAvailable(QStringLiteral("diagnose images")); }
FileRepairDiagnostic diagnoseVideo(const QString&, qint64) { notAvailable(QStringLiteral("diagnose video files")); }
FileRepairDiagnostic diagnoseAudio(const QString&, qint64) { notAvailable(QStringLiteral("diagnose audio files")); }

FileRepairOutcome repairPDF(const QString&, const QString&, const RepairCancellationToken*, const RepairProgress&)
{
    notAvailable(QStringLiteral("repair PDF documents"));
}
FileRepairOutcome repairImage(const QString&, const QString&, const RepairCancellationToken*, const RepairProgress&)
{
    notAvailable(QStringLiteral("repair images"));
}
FileRepairOutcome repairVideo(const QString&, const QString&, const RepairCancellationToken*, const RepairProgress&)
{
    notAvailable(QStringLiteral("repair video files"));
}
FileRepairOutcome repairAudio(const QString&, const QString&, const RepairCancellationToken*, const RepairProgress&)
{
    notAvailable(QStringLiteral("repair audio files"));
}

} // namespace sorvane::ZadiDezurEziEngine
