#pragma once

#include "repair/FileRepairKind.h"
#include "repair/RepairOutcomeState.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace sorvane {

// One exported repaired copy in the repair history.
struct RepairHistoryRecord {
    QUuid id;
    QString sourceName;
    QString outputName;
    std::optional<QByteArray> outputBookmark;
    QString kindRawValue;
    QString stateRawValue;
    qint64 sourceSizeBytes = 0;
    qint64 outputSizeBytes = 0;
    QDateTime completedAt;
    QString message;

    bool operator==(const RepairHistoryRecord&) const = default;

    // The stored kind, `unknown` when the text is no kind's raw value.
    FileRepairKind kind() const;
    // The stored state, `failed` when the text is no state's raw value.
    RepairOutcomeState state() const;
    // The exported copy's path from the bookmark; nothing without a bookmark or
    // when it no longer resolves.
    std::optional<QString> outputURL() const;
    bool outputExists() const;
    QString outputSizeText() const;

    // The record as one object of "repair-history-v2.json".
    QJsonObject toJson() const;
    // Nothing when a required key is missing or holds the wrong JSON type.
    static std::optional<RepairHistoryRecord> fromJson(const QJsonObject& object);
};

size_t qHash(const RepairHistoryRecord& record, size_t seed = 0);

} // namespace sorvane
