#include "removal/CleanupJournalStore.h"

#include "core/ByteTotals.h"
#include "platform/FileNames.h"
#include "removal/CleanupHistoryLocation.h"
#include "removal/StoreFiles.h"

#include "platform/Trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <sys/stat.h>
#include <unistd.h>

namespace sorvane::CleanupJournalStore {

namespace {

// A journal is a few kilobytes; anything far larger is not one of ours.
constexpr qint64 maximumJournalBytes = 16 * 1024 * 1024;

QByteArray encodedJournal(const CleanupExecutionJournal& journal)
{
    return QJsonDocument(journal.toJson()).toJson(QJsonDocument::Indented);
}

std::optional<struct stat> entryOf(const QString& path)
{
    struct stat st {};
    if (::lstat(platform::FileNames::encode(path).constData(), &st) != 0)
        return std::nullopt;
    return st;
}

// The folder whose "Path=" keys are relative, for a trash of ours: none for the
// home trash, the volume's top directory for "$top/.Trash-$uid" and
// "$top/.Trash/$uid"; nothing at all for any other folder.
std::optional<QString> topDirectoryOfTrash(const QString& trash)
{
    if (trash == QDir::cleanPath(platform::Trash::homeTrashDirectory()))
        return QString();
    const QString uid = QString::number(::getuid());
    const QFileInfo info(trash);
    if (info.fileName() == QStringLiteral(".Trash-") + uid)
        return info.path();
    if (info.fileName() == uid && QFileInfo(info.path()).fileName() == QStringLiteral(".Trash"))
        return QFileInfo(info.path()).path();
    return std::nullopt;
}

} // namespace

namespace detail {

QString fileURL()
{
    return CleanupHistoryLocation::directory() + QStringLiteral("/active-cleanup.json");
}

void save(const CleanupExecutionJournal& journal)
{
    if (const auto error = StoreFiles::writeAtomically(fileURL(), encodedJournal(journal)))
        StoreFiles::logLine(QStringLiteral("Sorvane failed to save cleanup journal: ") + *error);
}

} // namespace detail

Stored read()
{
    const QString path = detail::fileURL();
    const QFileInfo info(path);
    // Qt would read a folder of another name; none is kept where it cannot write.
    if (!platform::FileNames::readsAsText(path) || !info.isFile() || info.isSymLink())
        return {}; // only a regular file is a journal to keep
    QFile file(path);
    if (info.size() > maximumJournalBytes || !file.open(QIODevice::ReadOnly))
        return {Stored::State::unreadable, std::nullopt};
    const QJsonDocument document = QJsonDocument::fromJson(file.read(maximumJournalBytes));
    std::optional<CleanupExecutionJournal> journal =
        document.isObject() ? CleanupExecutionJournal::fromJson(document.object()) : std::nullopt;
    if (!journal)
        return {Stored::State::unreadable, std::nullopt};
    return {journal->finished ? Stored::State::finished : Stored::State::interrupted, std::move(journal)};
}

CleanupExecutionJournal begin(const QString& appName, qint64 itemCount, std::optional<QString>* setAsidePath)
{
    if (read().state == Stored::State::unreadable) {
        const std::optional<QString> aside = StoreFiles::setAside(detail::fileURL());
        if (setAsidePath)
            *setAsidePath = aside;
    }
    const CleanupExecutionJournal journal = CleanupExecutionJournal::make(appName, itemCount);
    detail::save(journal);
    return journal;
}

void recordMoved(const QString& item, qint64 sizeBytes, CleanupExecutionJournal& journal)
{
    journal.movedItems << item;
    journal.recoveredBytes = ByteTotals::add(journal.recoveredBytes, sizeBytes);
    journal.pendingMove.reset();
    detail::save(journal);
}

void recordFailure(const QString& failure, CleanupExecutionJournal& journal)
{
    journal.failedItems << failure;
    journal.pendingMove.reset();
    detail::save(journal);
}

void recordPending(const CleanupExecutionJournal& journal, const CleanupExecutionJournal::PendingMove& move)
{
    CleanupExecutionJournal pending = journal;
    pending.pendingMove = move;
    detail::save(pending);
}

void finish()
{
    const QString path = detail::fileURL();
    if (QFile::remove(path) || !QFileInfo::exists(path))
        return;
    // It stays: say in it that its run ended, in place when the folder refuses a
    // new file, so the next launch does not report the run a second time.
    Stored stored = read();
    if (stored.state != Stored::State::interrupted)
        return;
    stored.journal->finished = true;
    stored.journal->pendingMove.reset();
    const QByteArray bytes = encodedJournal(*stored.journal);
    if (!StoreFiles::writeAtomically(path, bytes))
        return;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() && file.flush())
        return;
    StoreFiles::logLine(QStringLiteral("Sorvane could not mark the finished cleanup journal: ") + file.errorString());
}

std::optional<CleanupExecutionJournal> consumeInterruptedRun()
{
    Stored stored = read();
    if (stored.state == Stored::State::finished)
        finish();
    if (stored.state != Stored::State::interrupted)
        return std::nullopt;
    finish();
    return stored.journal;
}

} // namespace sorvane::CleanupJournalStore

namespace sorvane::CleanupJournalStore {

PendingOutcome settlePendingMove(const CleanupExecutionJournal::PendingMove& move)
{
    // The record may have been altered on disk: it is believed only where it
    // names a claim in a trash of ours that describes this very item.
    const QString trashed = QDir::cleanPath(move.trashedPath);
    const QFileInfo trashedInfo(trashed);
    const QString files = trashedInfo.path();
    const QString trash = QFileInfo(files).path();
    if (!trashed.startsWith(QLatin1Char('/')) || trashed != move.trashedPath || QFileInfo(files).fileName() != QStringLiteral("files")
        || move.infoPath != platform::Trash::infoPathFor(trashed) || trashedInfo.fileName().isEmpty())
        return PendingOutcome::unknown;
    const std::optional<QString> top = topDirectoryOfTrash(trash);
    if (!top)
        return PendingOutcome::unknown;
    const auto info = entryOf(move.infoPath);
    if (!info || !S_ISREG(info->st_mode) || info->st_uid != ::getuid())
        return PendingOutcome::unknown;
    // Created, but cut off before a word of it was written: a claim of ours
    // (the record names it from before it existed) that no item can have followed.
    if (info->st_size == 0 && !entryOf(trashed)) {
        ::unlink(platform::FileNames::encode(move.infoPath).constData());
        return entryOf(move.originalPath) ? PendingOutcome::notMoved : PendingOutcome::gone;
    }
    const auto recorded = platform::Trash::readTrashInfo(move.infoPath, *top);
    if (!recorded || QDir::cleanPath(recorded->originalPath) != QDir::cleanPath(move.originalPath))
        return PendingOutcome::unknown;

    if (entryOf(trashed))
        return PendingOutcome::arrived;
    // Reserved, but the item never arrived: no other trash client may list it.
    ::unlink(platform::FileNames::encode(move.infoPath).constData());
    return entryOf(move.originalPath) ? PendingOutcome::notMoved : PendingOutcome::gone;
}

} // namespace sorvane::CleanupJournalStore
