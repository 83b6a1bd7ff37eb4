#include "removal/CleanupJournalStore.h"

#include "core/ByteTotals.h"
#include "removal/CleanupHistoryLocation.h"
#include "removal/StoreFiles.h"

#include <QFile>
#include <QJsonDocument>

namespace sorvane::CleanupJournalStore {

namespace detail {

QString fileURL()
{
    return CleanupHistoryLocation::directory() + QStringLiteral("/active-cleanup.json");
}

void save(const CleanupExecutionJournal& journal)
{
    const QByteArray bytes = QJsonDocument(journal.toJson()).toJson(QJsonDocument::Indented);
    if (const auto error = StoreFiles::writeAtomically(fileURL(), bytes))
        StoreFiles::logLine(QStringLiteral("Sorvane failed to save cleanup journal: ") + *error);
}

} // namespace detail

CleanupExecutionJournal begin(const QString& appName, qint64 itemCount)
{
    const CleanupExecutionJournal journal = CleanupExecutionJournal::make(appName, itemCount);
    detail::save(journal);
    return journal;
}

void recordMoved(const QString& item, qint64 sizeBytes, CleanupExecutionJournal& journal)
{
    journal.movedItems << item;
    journal.recoveredBytes = ByteTotals::add(journal.recoveredBytes, sizeBytes);
    detail::save(journal);
}

void recordFailure(const QString& failure, CleanupExecutionJournal& journal)
{
    journal.failedItems << failure;
    detail::save(journal);
}

void finish()
{
    QFile::remove(detail::fileURL());
}

std::optional<CleanupExecutionJournal> consumeInterruptedRun()
{
    QFile file(detail::fileURL());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    file.close();
    if (!document.isObject())
        return std::nullopt;
    auto journal = CleanupExecutionJournal::fromJson(document.object());
    if (journal)
        finish();
    return journal;
}

} // namespace sorvane::CleanupJournalStore
