/*
 * Turns the record of a cleanup run into a JSON object and back, without touching a file. toJson
 * leaves out the optional keys when they carry nothing, and fromJson returns either a complete
 * journal or none. The helpers in the unnamed namespace check types strictly and encode paths, so
 * a key or form changed in one direction has to change in the other too.
 */
#include "removal/CleanupExecutionJournal.h"

#include "platform/FileNames.h"
#include "removal/StoreFiles.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace sorvane {

namespace {

// One item that is not a string rejects the whole list rather than being dropped; an empty array
// is a valid empty list.
std::optional<QStringList> stringList(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    QStringList list;
    for (const QJsonValue& item : value.toArray()) {
        if (!item.isString())
            return std::nullopt;
        list << item.toString();
    }
    return list;
}

std::optional<QUuid> uuid(const QJsonValue& value)
{
    // The form is checked first because QUuid::fromString answers malformed text with a null id
    // instead of an error, and also takes text in braces. Both letter cases pass, though toJson
    // writes upper case.
    static const QRegularExpression form(QStringLiteral(
        "^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    if (!value.isString() || !form.match(value.toString()).hasMatch())
        return std::nullopt;
    return QUuid::fromString(value.toString());
}

// Paths are kept as their percent-encoded bytes: JSON text cannot hold a file
// name that is not UTF-8. Plain text (an older journal) reads as itself.
QString pathText(const QString& path)
{
    // Slashes stay readable and the percent sign is itself encoded, so the text decodes without
    // ambiguity: "/a b/5%" becomes "/a%20b/5%25".
    return QString::fromLatin1(platform::FileNames::encode(path).toPercentEncoding("/"));
}

QString pathFromText(const QJsonValue& value)
{
    // A value that is not a string would turn into an empty path here, so fromJson checks the type
    // before calling.
    return platform::FileNames::decode(QByteArray::fromPercentEncoding(value.toString().toUtf8()));
}

} // namespace

CleanupExecutionJournal CleanupExecutionJournal::make(const QString& appName, qint64 itemCount)
{
    CleanupExecutionJournal journal;
    journal.id = QUuid::createUuid();
    journal.startedAt = QDateTime::currentDateTimeUtc();
    journal.appName = appName;
    journal.itemCount = itemCount;
    return journal;
}

QJsonObject CleanupExecutionJournal::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper());
    object.insert(QStringLiteral("startedAt"), StoreFiles::isoDateText(startedAt));
    object.insert(QStringLiteral("appName"), appName);
    object.insert(QStringLiteral("itemCount"), itemCount);
    object.insert(QStringLiteral("movedItems"), QJsonArray::fromStringList(movedItems));
    object.insert(QStringLiteral("failedItems"), QJsonArray::fromStringList(failedItems));
    object.insert(QStringLiteral("recoveredBytes"), recoveredBytes);
    if (finished)
        object.insert(QStringLiteral("finished"), true);
    if (pendingMove) {
        object.insert(QStringLiteral("pendingMove"),
                      QJsonObject {{QStringLiteral("label"), pendingMove->label},
                                   {QStringLiteral("sizeBytes"), pendingMove->sizeBytes},
                                   {QStringLiteral("originalPath"), pathText(pendingMove->originalPath)},
                                   {QStringLiteral("trashedPath"), pathText(pendingMove->trashedPath)},
                                   {QStringLiteral("infoPath"), pathText(pendingMove->infoPath)}});
    }
    return object;
}

std::optional<CleanupExecutionJournal> CleanupExecutionJournal::fromJson(const QJsonObject& object)
{
    const auto id = uuid(object.value(QStringLiteral("id")));
    const auto startedAt = StoreFiles::isoDate(object.value(QStringLiteral("startedAt")));
    const QJsonValue appName = object.value(QStringLiteral("appName"));
    const auto itemCount = StoreFiles::exactInteger(object.value(QStringLiteral("itemCount")));
    const auto moved = stringList(object.value(QStringLiteral("movedItems")));
    const auto failed = stringList(object.value(QStringLiteral("failedItems")));
    const auto bytes = StoreFiles::exactInteger(object.value(QStringLiteral("recoveredBytes")));
    // A missing key reads as an undefined value and fails its check like a wrong type does. All
    // seven are tested before the journal is filled.
    if (!id || !startedAt || !appName.isString() || !itemCount || !moved || !failed || !bytes)
        return std::nullopt;
    CleanupExecutionJournal journal;
    journal.id = *id;
    journal.startedAt = *startedAt;
    journal.appName = appName.toString();
    journal.itemCount = *itemCount;
    journal.movedItems = *moved;
    journal.failedItems = *failed;
    journal.recoveredBytes = *bytes;

    const QJsonValue finished = object.value(QStringLiteral("finished"));
    // Absent means false, matching toJson, which writes the key when true. An explicit null is not
    // the same as absent and rejects the journal.
    if (!finished.isUndefined() && !finished.isBool())
        return std::nullopt;
    journal.finished = finished.toBool(false);

    const QJsonValue pending = object.value(QStringLiteral("pendingMove"));
    // A damaged pending move rejects the whole journal instead of being ignored, as dropping it
    // would hide an item that may be halfway into the Trash.
    if (!pending.isUndefined()) {
        if (!pending.isObject())
            return std::nullopt;
        const QJsonObject move = pending.toObject();
        const auto text = [&move](const char* key) { return move.value(QLatin1String(key)); };
        const auto size = StoreFiles::exactInteger(text("sizeBytes"));
        // Only the type is checked: an empty label or path passes.
        for (const char* key : {"label", "originalPath", "trashedPath", "infoPath"}) {
            if (!text(key).isString())
                return std::nullopt;
        }
        if (!size)
            return std::nullopt;
        // The values follow the declaration order of PendingMove. The three paths have one type,
        // so swapping two would still compile.
        journal.pendingMove = PendingMove {text("label").toString(), *size, pathFromText(text("originalPath")),
                                           pathFromText(text("trashedPath")), pathFromText(text("infoPath"))};
    }
    return journal;
}

} // namespace sorvane
