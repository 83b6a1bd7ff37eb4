/*
 * Turns the result of one cleanup into display texts and search fields, and converts it to and
 * from JSON. The status is not stored: statusOf() derives it from the two item lists whenever a
 * text needs it. toJson() and fromJson() use the same keys and must be given the same DateCoding,
 * since one form writes the date as a string and the other as a number. fromJson() checks the
 * fields in turn and throws DecodingError at the first bad one, so a caller gets a complete report
 * or none.
 */
#include "core/CleanupReport.h"

#include "core/AppLanguage.h"
#include "core/ByteCountFormatter.h"
#include "core/DecodingError.h"
#include "core/I18n.h"
#include "core/SearchMatcher.h"
#include "core/SorvaneString.h"

#include <QJsonArray>
#include <QLocale>
#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace sorvane {

namespace {
// displayName() compares stored names with these two texts, so a report whose appName is worded
// otherwise is shown untranslated.
const QString kSafeCleanup = QStringLiteral("Safe Cleanup");
const QString kLeftoversPrefix = QStringLiteral("Leftovers: ");
// 2001-01-01 00:00:00 UTC in Unix seconds.
constexpr qint64 kReferenceEpoch = 978'307'200;

enum class Status { completed, failed, partial };

Status statusOf(const CleanupReport& report)
{
    // A report with no items at all also counts as completed, because the failed list is tested
    // first. 3 moved and 0 failed is completed, 0 moved and 2 failed is failed, 3 moved and 2
    // failed is partial.
    if (report.failedItems.isEmpty())
        return Status::completed;
    if (report.movedItems.isEmpty())
        return Status::failed;
    return Status::partial;
}

QJsonValue required(const QJsonObject& object, const QString& key)
{
    const auto found = object.constFind(key);
    if (found == object.constEnd())
        throw DecodingError(DecodingError::Reason::missingKey, key);
    // A key that is present with null counts as a wrong type, not as a missing key, so the error
    // tells the two cases apart.
    if (found->isNull() || found->isUndefined())
        throw DecodingError(DecodingError::Reason::wrongType, key);
    return *found;
}

QStringList stringList(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = required(object, key);
    if (!value.isArray())
        throw DecodingError(DecodingError::Reason::wrongType, key);
    QStringList result;
    // One entry that is not a string rejects the whole list; an empty array is accepted and gives
    // an empty list.
    for (const QJsonValue& entry : value.toArray()) {
        if (!entry.isString())
            throw DecodingError(DecodingError::Reason::wrongType, key);
        result.append(entry.toString());
    }
    return result;
}

QJsonValue encodeDate(const QDateTime& date, CleanupReport::DateCoding coding)
{
    // This form has whole seconds, so milliseconds are lost; the numeric form below keeps them:
    // 1.5 stands for 2001-01-01 00:00:01.500 UTC.
    if (coding == CleanupReport::DateCoding::iso8601)
        return date.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
    return double(date.toMSecsSinceEpoch() - kReferenceEpoch * 1000) / 1000.0;
}

QDateTime decodeDate(const QJsonValue& value, CleanupReport::DateCoding coding)
{
    const QString key = QStringLiteral("date");
    if (coding == CleanupReport::DateCoding::iso8601) {
        if (!value.isString())
            throw DecodingError(DecodingError::Reason::wrongType, key);
        // Internet date-time with whole seconds: "Z" or a numeric offset.
        static const QRegularExpression form(
            QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:\\d{2})$"));
        const QString text = value.toString();
        const QDateTime date = QDateTime::fromString(text, Qt::ISODate);
        // Qt::ISODate accepts more forms than this reader does, such as a date alone, which the
        // pattern turns away. The pattern checks digits but not the calendar, so isValid() is
        // needed for dates like 2023-02-30.
        if (!form.match(text).hasMatch() || !date.isValid())
            throw DecodingError(DecodingError::Reason::invalidValue, key);
        return date.toUTC();
    }
    if (!value.isDouble())
        throw DecodingError(DecodingError::Reason::wrongType, key);
    const double seconds = value.toDouble();
    if (!std::isfinite(seconds))
        throw DecodingError(DecodingError::Reason::invalidValue, key);
    // Rounding to milliseconds, instead of cutting, restores the written value when the double
    // lies just below it.
    return QDateTime::fromMSecsSinceEpoch(kReferenceEpoch * 1000 + qint64(std::llround(seconds * 1000.0)),
                                          Qt::UTC);
}

// The 36-character hyphenated form only.
bool isHyphenatedUuid(const QString& text)
{
    // QUuid also reads text in braces, which has 38 characters; the length test keeps that form
    // out.
    return text.size() == 36 && sorvaneLooksLikeUUID(text);
}
} // namespace

QString CleanupReport::recoveredText() const
{
    return ByteCountFormatter::sorvaneString(recoveredBytes);
}

QString CleanupReport::displayName(const QString& language) const
{
    if (!isSimplifiedChinese(language))
        return appName;
    if (appName == kSafeCleanup)
        return QStringLiteral("缓存与安装包清理");
    // "Leftovers: Foo" becomes "残留文件：Foo": the prefix is translated and the name behind it stays
    // as it is.
    if (appName.startsWith(kLeftoversPrefix))
        return QStringLiteral("残留文件：") + appName.mid(kLeftoversPrefix.size());
    return appName;
}

QString CleanupReport::dateText(const QString& language) const
{
    // Medium date and medium time of the chosen locale, in local time.
    const QDateTime local = date.toLocalTime();
    if (isSimplifiedChinese(language)) {
        const QLocale locale(QLocale::Chinese, QLocale::China);
        return locale.toString(local, QStringLiteral("yyyy年M月d日 HH:mm:ss"));
    }
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale.toString(local, QStringLiteral("MMM d, yyyy, h:mm:ss AP"));
}

QString CleanupReport::statusText() const
{
    switch (statusOf(*this)) {
    case Status::completed: return QStringLiteral("Completed");
    case Status::failed: return QStringLiteral("Failed");
    case Status::partial: break;
    }
    return QStringLiteral("Partial");
}

QString CleanupReport::statusText(const QString& language) const
{
    switch (statusOf(*this)) {
    case Status::completed: return I18n::t(QStringLiteral("done"), language);
    case Status::failed: return I18n::t(QStringLiteral("failed"), language);
    case Status::partial: break;
    }
    return I18n::t(QStringLiteral("partlyCompleted"), language);
}

bool CleanupReport::matchesSearch(const QString& query) const
{
    // Abbreviated date and standard time in the current locale.
    const QLocale locale;
    const QDateTime local = date.toLocalTime();
    // The locale's short format serves just to tell a 12-hour clock from a 24-hour one; both
    // results include seconds.
    const QString timeFormat = locale.timeFormat(QLocale::ShortFormat).contains(QLatin1String("AP"), Qt::CaseInsensitive)
        ? QStringLiteral("h:mm:ss AP")
        : QStringLiteral("HH:mm:ss");
    const QString dateField = locale.toString(local.date(), QStringLiteral("MMM d, yyyy")) + QLatin1Char(' ')
        + locale.toString(local.time(), timeFormat);
    // The stored appName and the English status are searched, whatever language the report is
    // shown in.
    QStringList fields = {appName, statusText(), recoveredText(), dateField};
    fields << movedItems << failedItems;
    return SearchMatcher::matches(query, fields);
}

QJsonObject CleanupReport::toJson(DateCoding dateCoding) const
{
    QJsonObject object;
    // Without braces the id has the 36 characters that fromJson() demands; the default form with
    // braces would be refused on reading.
    object.insert(QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper());
    object.insert(QStringLiteral("date"), encodeDate(date, dateCoding));
    object.insert(QStringLiteral("appName"), appName);
    object.insert(QStringLiteral("movedItems"), QJsonArray::fromStringList(movedItems));
    object.insert(QStringLiteral("failedItems"), QJsonArray::fromStringList(failedItems));
    object.insert(QStringLiteral("recoveredBytes"), recoveredBytes);
    return object;
}

CleanupReport CleanupReport::fromJson(const QJsonObject& object, DateCoding dateCoding)
{
    CleanupReport report;
    const QString idKey = QStringLiteral("id");
    const QJsonValue idValue = required(object, idKey);
    if (!idValue.isString())
        throw DecodingError(DecodingError::Reason::wrongType, idKey);
    if (!isHyphenatedUuid(idValue.toString()))
        throw DecodingError(DecodingError::Reason::invalidValue, idKey);
    report.id = QUuid::fromString(idValue.toString());

    report.date = decodeDate(required(object, QStringLiteral("date")), dateCoding);

    const QString nameKey = QStringLiteral("appName");
    const QJsonValue name = required(object, nameKey);
    if (!name.isString())
        throw DecodingError(DecodingError::Reason::wrongType, nameKey);
    report.appName = name.toString();

    report.movedItems = stringList(object, QStringLiteral("movedItems"));
    report.failedItems = stringList(object, QStringLiteral("failedItems"));

    const QString bytesKey = QStringLiteral("recoveredBytes");
    const QJsonValue bytes = required(object, bytesKey);
    if (!bytes.isDouble())
        throw DecodingError(DecodingError::Reason::wrongType, bytesKey);
    // Only whole numbers that fit in 64 bits.
    constexpr qint64 sentinelA = std::numeric_limits<qint64>::min();
    constexpr qint64 sentinelB = std::numeric_limits<qint64>::max();
    // toInteger() returns its default for a fraction or a number outside 64 bits, so one call
    // cannot tell that from a real minimum value. Two calls with different defaults can: 1.5 gives
    // the minimum, then the maximum, and is rejected; a stored minimum gives itself twice and
    // passes.
    const qint64 a = bytes.toInteger(sentinelA);
    if (a == sentinelA && bytes.toInteger(sentinelB) == sentinelB)
        throw DecodingError(DecodingError::Reason::wrongType, bytesKey);
    report.recoveredBytes = a;
    return report;
}

size_t qHash(const CleanupReport& report, size_t seed)
{
    seed = qHashMulti(seed, report.id, report.date, report.appName, report.recoveredBytes);
    // qHashRange takes the entries one after another, so their order counts in the hash, as it
    // does when two QStringLists are compared.
    seed = qHashRange(report.movedItems.cbegin(), report.movedItems.cend(), seed);
    return qHashRange(report.failedItems.cbegin(), report.failedItems.cend(), seed);
}

} // namespace sorvane
