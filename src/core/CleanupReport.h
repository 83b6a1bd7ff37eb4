#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUuid>

namespace sorvane {

// The record of one finished cleanup run.
struct CleanupReport {
    // How a writer stores the date: the cleanup history as seconds since
    // 2001-01-01 00:00:00 UTC, the diagnostics export as ISO-8601 text in UTC.
    enum class DateCoding { referenceSeconds, iso8601 };

    QUuid id = QUuid::createUuid();
    QDateTime date;
    QString appName;
    QStringList movedItems;
    QStringList failedItems;
    qint64 recoveredBytes = 0;

    QString recoveredText() const;
    QString displayName(const QString& language) const;
    QString dateText(const QString& language) const;
    // English status word; the search uses it.
    QString statusText() const;
    QString statusText(const QString& language) const;
    bool matchesSearch(const QString& query) const;

    // All six keys, empty lists as empty arrays.
    QJsonObject toJson(DateCoding dateCoding) const;
    // Requires all six keys with values of their type; other keys are ignored.
    // Throws DecodingError.
    static CleanupReport fromJson(const QJsonObject& object, DateCoding dateCoding);

    bool operator==(const CleanupReport&) const = default;
};

size_t qHash(const CleanupReport& report, size_t seed = 0);

} // namespace sorvane
