#include "removal/ReportStore.h"

#include "core/DecodingError.h"
#include "platform/FileNames.h"
#include "removal/CleanupHistoryLocation.h"
#include "removal/StoreFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace sorvane::ReportStore {

namespace {

// A hundred reports take far less; a larger file is not one of ours.
constexpr qint64 maximumHistoryBytes = 64 * 1024 * 1024;

struct Reading {
    QList<CleanupReport> reports;
    bool whole = true; // every byte was understood
};

Reading readHistory()
{
    Reading reading;
    const QString path = detail::fileURL();
    // Qt would read a folder of another name; none is kept where it cannot write.
    if (!platform::FileNames::readsAsText(path))
        return reading;
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return reading;
    // Only a regular file is a history to keep; anything else there simply makes
    // the next save fail, as it always did.
    if (!info.isFile() || info.isSymLink())
        return reading;
    QFile file(path);
    if (info.size() > maximumHistoryBytes || !file.open(QIODevice::ReadOnly)) {
        reading.whole = false;
        return reading;
    }
    const QJsonDocument document = QJsonDocument::fromJson(file.read(maximumHistoryBytes));
    if (!document.isArray()) {
        reading.whole = false;
        return reading;
    }
    for (const QJsonValue& entry : document.array()) {
        // One damaged entry must not cost the whole history.
        if (!entry.isObject()) {
            reading.whole = false;
            continue;
        }
        try {
            reading.reports << CleanupReport::fromJson(entry.toObject(), CleanupReport::DateCoding::referenceSeconds);
        } catch (const DecodingError&) {
            reading.whole = false;
        }
    }
    return reading;
}

std::optional<QString> write(const QList<CleanupReport>& reports)
{
    QJsonArray array;
    for (const CleanupReport& report : reports.mid(0, maximumReports))
        array.append(report.toJson(CleanupReport::DateCoding::referenceSeconds));
    const QByteArray bytes = QJsonDocument(array).toJson(QJsonDocument::Indented);
    return StoreFiles::writeAtomically(detail::fileURL(), bytes);
}

} // namespace

namespace detail {
QString fileURL()
{
    return CleanupHistoryLocation::directory() + QStringLiteral("/cleanup-history.json");
}
} // namespace detail

Loaded loadKeepingUnreadable()
{
    Reading reading = readHistory();
    Loaded loaded {std::move(reading.reports), std::nullopt};
    if (reading.whole)
        return loaded;
    loaded.setAsidePath = StoreFiles::setAside(detail::fileURL());
    if (loaded.setAsidePath && !loaded.reports.isEmpty()) {
        if (const auto error = write(loaded.reports))
            StoreFiles::logLine(QStringLiteral("Sorvane failed to save reports: ") + *error);
    }
    return loaded;
}

QList<CleanupReport> load()
{
    return loadKeepingUnreadable().reports;
}

Saved save(const QList<CleanupReport>& reports)
{
    Saved saved;
    if (!readHistory().whole)
        saved.setAsidePath = StoreFiles::setAside(detail::fileURL());
    saved.error = write(reports);
    if (saved.error)
        StoreFiles::logLine(QStringLiteral("Sorvane failed to save reports: ") + *saved.error);
    return saved;
}

} // namespace sorvane::ReportStore
