#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

namespace sorvane {

// The record of one cleanup run in progress, kept on disk while it runs.
struct CleanupExecutionJournal {
    // The item on its way into the Trash: recorded before its .trashinfo is
    // created, then the item is renamed to `trashedPath`. Cleared once its outcome
    // is recorded.
    struct PendingMove {
        QString label;
        qint64 sizeBytes = 0;
        QString originalPath;
        QString trashedPath; // "<trash>/files/<name>"
        QString infoPath;    // "<trash>/info/<name>.trashinfo"
        bool operator==(const PendingMove&) const = default;
    };

    QUuid id; // also the id of the run's report, once it is in the history
    QDateTime startedAt;
    QString appName;
    qint64 itemCount = 0;
    QStringList movedItems;
    QStringList failedItems;
    qint64 recoveredBytes = 0;
    // The run's report is saved: the journal only stays because it could not be
    // deleted, and is no interrupted run.
    bool finished = false;
    std::optional<PendingMove> pendingMove;

    // A new run: fresh id, started now, nothing recorded yet.
    static CleanupExecutionJournal make(const QString& appName, qint64 itemCount);

    // The seven keys, then "finished" when true and "pendingMove" when set;
    // "startedAt" as ISO-8601 text in UTC with whole seconds.
    QJsonObject toJson() const;
    // None unless all seven keys are present with values of their type, and the
    // two optional keys, when present, are well formed too.
    static std::optional<CleanupExecutionJournal> fromJson(const QJsonObject& object);
};

} // namespace sorvane
