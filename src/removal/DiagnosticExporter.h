#pragma once

#include "core/AppInfo.h"
#include "core/CleanupReport.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <optional>

namespace sorvane {

// Writes a snapshot of the inventory and the recent cleanups as one JSON file in
// "Diagnostics" of the application folder. The files are never read back by the
// application; the decoders exist for checking what was written.
namespace DiagnosticExporter {

struct AppSummary {
    QString name;
    QString bundleIdentifier;
    qint64 diskBytes = 0;
    qint64 memoryBytes = 0;
    bool isProtected = false;
    qint64 launchAgentCount = 0;

    QJsonObject toJson() const;
    static std::optional<AppSummary> fromJson(const QJsonObject& object);
};

struct DiagnosticReport {
    QDateTime generatedAt;
    qint64 appCount = 0;
    qint64 protectedCount = 0;
    qint64 runningCount = 0;
    qint64 launchAgentMatches = 0;
    QList<AppSummary> diskLeaders;
    QList<AppSummary> memoryLeaders;
    QList<CleanupReport> cleanupReports;

    // Dates, the reports' included, as ISO-8601 text in UTC with whole seconds.
    QJsonObject toJson() const;
    static std::optional<DiagnosticReport> fromJson(const QJsonObject& object);
};

// Builds the report and writes it atomically to
// "Diagnostics/diagnostic-<time with colons as hyphens>.json"; returns its path.
// Throws PlatformError when the folder cannot be made or the file not written.
QString exportDiagnostics(const QList<AppInfo>& apps, const QList<CleanupReport>& reports);

namespace detail {
AppSummary summary(const AppInfo& app);
DiagnosticReport makeReport(const QList<AppInfo>& apps, const QList<CleanupReport>& reports, const QDateTime& now);
QString fileName(const QDateTime& now);
} // namespace detail

} // namespace DiagnosticExporter
} // namespace sorvane
