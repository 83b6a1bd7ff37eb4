/*
 * A plain value with one scan's times and counts; equality compares every field, so reports
 * differing only in finishedAt are unequal.
 */
#pragma once

#include <QDateTime>
#include <QString>

namespace sorvane {

// Summary of one readable-file scan.
struct RecoveryScanReport {
    QString sourceName;
    QDateTime startedAt;
    QDateTime finishedAt;
    int filesVisited = 0;
    int candidatesFound = 0;
    int skippedItems = 0;
    bool reachedItemLimit = false;

    QString durationText() const;

    bool operator==(const RecoveryScanReport&) const = default;
};

} // namespace sorvane
