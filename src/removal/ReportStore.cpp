#include "removal/ReportStore.h"

#include "core/DecodingError.h"
#include "removal/CleanupHistoryLocation.h"
#include "removal/StoreFiles.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace sorvane::ReportStore {

namespace detail {
QString fileURL()
{
    return CleanupHistoryLocation::directory() + QStringLiteral("/cleanup-history.json");
}
} // namespace detail

QList<CleanupReport> load()
{
    QFile file(detail::fileURL());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isArray())
        return {};
    QList<CleanupReport> reports;
    for (const QJsonValue& entry : document.array()) {
        // One damaged entry must not cost the whole history (the next save would
        // otherwise write the empty list over it).
        if (!entry.isObject())
            continue;
        try {
            reports << CleanupReport::fromJson(entry.toObject(), CleanupReport::DateCoding::referenceSeconds);
        } catch (const DecodingError&) {
        }
    }
    return reports;
}

std::optional<QString> save(const QList<CleanupReport>& reports)
{
    QJsonArray array;
    for (const CleanupReport& report : reports.mid(0, maximumReports))
        array.append(report.toJson(CleanupReport::DateCoding::referenceSeconds));
    const QByteArray bytes = QJsonDocument(array).toJson(QJsonDocument::Indented);
    const auto error = StoreFiles::writeAtomically(detail::fileURL(), bytes);
    if (error)
        StoreFiles::logLine(QStringLiteral("Sorvane failed to save reports: ") + *error);
    return error;
}

} // namespace sorvane::ReportStore
