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
    QUuid id;
    QDateTime startedAt;
    QString appName;
    qint64 itemCount = 0;
    QStringList movedItems;
    QStringList failedItems;
    qint64 recoveredBytes = 0;

    // A new run: fresh id, started now, nothing recorded yet.
    static CleanupExecutionJournal make(const QString& appName, qint64 itemCount);

    // The seven keys; "startedAt" as ISO-8601 text in UTC with whole seconds.
    QJsonObject toJson() const;
    // None unless all seven keys are present with values of their type.
    static std::optional<CleanupExecutionJournal> fromJson(const QJsonObject& object);
};

} // namespace sorvane
