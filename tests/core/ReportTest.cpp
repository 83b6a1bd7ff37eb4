/*
 * Checks how a cleanup report derives its texts, answers searches and passes through JSON. One
 * helper builds the reports with a fixed date and size, and the tests vary the name and the two
 * lists. The JSON tests encode a report, alter a field of the result and decode it again, so a
 * rejection can be traced to that field. Encoding and decoding must use the same date coding,
 * since one writes the date as a number and the other as text.
 */
#include "CoreFixtures.h"
#include "core/CleanupReport.h"
#include "core/DecodingError.h"
#include "core/I18n.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>
#include <vector>

using namespace sorvane;
using namespace sorvane::test;

namespace {
// The identifier is not set here: each report brings its own, so two calls with equal arguments
// give reports that compare unequal. A test that needs equality has to copy or decode one report,
// or compare single fields.
CleanupReport makeReport(QStringList moved, QStringList failed, const QString& name = "Editor")
{
    CleanupReport report;
    report.date = QDateTime(QDate(2026, 3, 4), QTime(15, 6, 7), Qt::UTC);
    report.appName = name;
    report.movedItems = std::move(moved);
    report.failedItems = std::move(failed);
    // Shown in decimal units, 2,000,000 / 1,000,000 = 2, which is the "2 MB" that the search test
    // looks for.
    report.recoveredBytes = 2'000'000;
    return report;
}
} // namespace

TEST(CleanupReport, StatusByTheTwoLists)
{
    struct Case {
        QStringList moved;
        QStringList failed;
        QString english;
        QString key;
    };
    // The rows are the four combinations of empty and filled lists; with both empty the cleanup
    // still counts as completed. The stored word and the table key are separate: the mixed case
    // reads "Partial" without a language, but takes the text of partlyCompleted when one is given.
    const std::vector<Case> cases = {
        {{}, {}, "Completed", "done"},
        {{"a"}, {}, "Completed", "done"},
        {{}, {"b: denied"}, "Failed", "failed"},
        {{"a"}, {"b: denied"}, "Partial", "partlyCompleted"},
    };
    for (const Case& c : cases) {
        const CleanupReport report = makeReport(c.moved, c.failed);
        EXPECT_EQ(report.statusText(), c.english);
        for (const QString& language : {kEnglish, kChinese, kSpanish})
            EXPECT_EQ(report.statusText(language), I18n::t(c.key, language));
    }
}

TEST(CleanupReport, ChineseDisplayNames)
{
    struct Case {
        QString appName;
        QString language;
        QString expected;
    };
    // Two forms are translated for Chinese: the exact name "Safe Cleanup" and the prefix
    // "Leftovers: ", whose remainder is carried over as it is, even when empty. Matching is
    // case-sensitive and does not trim, so "leftovers: x" and "Safe Cleanup " come back unchanged.
    const std::vector<Case> cases = {
        {"Safe Cleanup", kChinese, "缓存与安装包清理"},
        {"Leftovers: com.example.tool", kChinese, "残留文件：com.example.tool"},
        {"Leftovers: ", kChinese, "残留文件："},
        {"leftovers: x", kChinese, "leftovers: x"},
        {"Safe Cleanup ", kChinese, "Safe Cleanup "},
        {"Interrupted: Safe Cleanup", kChinese, "Interrupted: Safe Cleanup"},
        {"Editor", kChinese, "Editor"},
        {"Safe Cleanup", kEnglish, "Safe Cleanup"},
        {"Leftovers: x", kSpanish, "Leftovers: x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(makeReport({}, {}, c.appName).displayName(c.language), c.expected) << c.appName.toStdString();
}

TEST(CleanupReport, DateTextUsesTheLocaleOfTheLanguage)
{
    // The report holds 15:06:07 UTC. The expected hour is right only where local time is UTC, so
    // the zone has to be set before the texts are formed.
    TimeZoneScope zone("UTC");
    const CleanupReport report = makeReport({}, {});
    EXPECT_EQ(report.dateText(kEnglish), "Mar 4, 2026, 3:06:07 PM");
    EXPECT_EQ(report.dateText(kSpanish), "Mar 4, 2026, 3:06:07 PM");
    EXPECT_EQ(report.dateText(kChinese), "2026年3月4日 15:06:07");
}

TEST(CleanupReport, SearchUsesStoredAndEnglishFields)
{
    const CleanupReport report = makeReport({"/Users/me/Library/Caches/com.example"}, {}, "Safe Cleanup");
    EXPECT_TRUE(report.matchesSearch("completed"));
    EXPECT_TRUE(report.matchesSearch("safe cleanup"));
    // Status and name are searched in their stored English form, so the Chinese texts displayed
    // for the same report find nothing. Letter case is ignored: "completed" finds "Completed".
    EXPECT_FALSE(report.matchesSearch("完成"));
    EXPECT_FALSE(report.matchesSearch("缓存与安装包清理"));
    EXPECT_TRUE(report.matchesSearch("com.example"));
    EXPECT_TRUE(report.matchesSearch("2 MB"));
    EXPECT_TRUE(report.matchesSearch(""));
    const CleanupReport failed = makeReport({}, {"/x/y: Permission denied"});
    EXPECT_TRUE(failed.matchesSearch("permission"));
    EXPECT_FALSE(failed.matchesSearch("completed"));
}

TEST(CleanupReport, RoundTripsInBothDateForms)
{
    for (auto coding : {CleanupReport::DateCoding::referenceSeconds, CleanupReport::DateCoding::iso8601}) {
        CleanupReport report = makeReport({"a", "b"}, {"c"});
        // 2^53 + 1 = 9007199254740993 is the first whole number a double cannot hold. Passing
        // through a double would return 9007199254740992.
        report.recoveredBytes = (qint64(1) << 53) + 1;   // stays exact
        const QByteArray json = QJsonDocument(report.toJson(coding)).toJson();
        const CleanupReport back = CleanupReport::fromJson(QJsonDocument::fromJson(json).object(), coding);
        EXPECT_EQ(back, report);
    }
}

TEST(CleanupReport, EncodesAllSixKeysInTheirForms)
{
    CleanupReport report = makeReport({}, {});
    report.id = QUuid::fromString(QStringLiteral("0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9"));
    // In reference seconds the date becomes 1,772,636,767 - 978,307,200 = 794,329,567.
    const QJsonObject history = report.toJson(CleanupReport::DateCoding::referenceSeconds);
    // QJsonObject returns its keys sorted, so this list is alphabetical whatever order they were
    // inserted in.
    EXPECT_EQ(history.keys(), (QStringList{"appName", "date", "failedItems", "id", "movedItems", "recoveredBytes"}));
    // QUuid itself prints lower case in braces; the encoded form is upper case without braces.
    EXPECT_EQ(history.value("id").toString(), "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9");
    EXPECT_EQ(history.value("movedItems").toArray().size(), 0);
    EXPECT_TRUE(history.value("failedItems").isArray());
    // 2026-03-04 15:06:07 UTC in seconds since 2001-01-01.
    EXPECT_DOUBLE_EQ(history.value("date").toDouble(), double(report.date.toSecsSinceEpoch() - 978'307'200));
    const QJsonObject diagnostics = report.toJson(CleanupReport::DateCoding::iso8601);
    EXPECT_EQ(diagnostics.value("date").toString(), "2026-03-04T15:06:07Z");
}

TEST(CleanupReport, DecodingRequiresEveryKeyWithItsType)
{
    const QJsonObject good = makeReport({"a"}, {}).toJson(CleanupReport::DateCoding::referenceSeconds);
    struct Case {
        const char* name;
        QString key;
        QJsonValue value;   // Undefined removes the key
        DecodingError::Reason reason;
    };
    // Each row replaces or removes one field of a report that otherwise decodes. An absent key is
    // missingKey, a null that is present is already wrongType, and invalidValue is for a string
    // that is no accepted identifier, such as one in braces.
    const std::vector<Case> cases = {
        {"missing recoveredBytes", "recoveredBytes", QJsonValue(QJsonValue::Undefined), DecodingError::Reason::missingKey},
        {"missing id", "id", QJsonValue(QJsonValue::Undefined), DecodingError::Reason::missingKey},
        {"null name", "appName", QJsonValue(QJsonValue::Null), DecodingError::Reason::wrongType},
        {"number as name", "appName", QJsonValue(3), DecodingError::Reason::wrongType},
        {"string list with a number", "movedItems", QJsonArray{"a", 1}, DecodingError::Reason::wrongType},
        {"fractional bytes", "recoveredBytes", QJsonValue(1.5), DecodingError::Reason::wrongType},
        {"bytes as text", "recoveredBytes", QJsonValue("12"), DecodingError::Reason::wrongType},
        {"braced id", "id", QJsonValue("{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}"), DecodingError::Reason::invalidValue},
        {"not a uuid", "id", QJsonValue("hello"), DecodingError::Reason::invalidValue},
        {"date as text", "date", QJsonValue("2026-03-04T15:06:07Z"), DecodingError::Reason::wrongType},
    };
    for (const Case& c : cases) {
        QJsonObject object = good;
        if (c.value.isUndefined())
            object.remove(c.key);
        else
            object.insert(c.key, c.value);
        try {
            CleanupReport::fromJson(object, CleanupReport::DateCoding::referenceSeconds);
            // Reached when nothing was thrown; without it a decoder that accepts the bad value
            // would let the row pass unnoticed.
            ADD_FAILURE() << c.name << " decoded";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.reason(), c.reason) << c.name;
            EXPECT_EQ(error.key(), c.key) << c.name;
        }
    }
    QJsonObject extra = good;
    extra.insert("unknownKey", true);
    EXPECT_NO_THROW(CleanupReport::fromJson(extra, CleanupReport::DateCoding::referenceSeconds));
    // Identifiers are written in upper case but read in either. Both sides are compared as QUuid
    // text, so the case of the input drops out.
    QJsonObject lowerId = good;
    lowerId.insert("id", good.value("id").toString().toLower());
    EXPECT_EQ(CleanupReport::fromJson(lowerId, CleanupReport::DateCoding::referenceSeconds).id.toString(),
              QUuid::fromString(good.value("id").toString()).toString());
}

TEST(CleanupReport, IsoDatesMustBeWholeSecondsInUtc)
{
    const QJsonObject good = makeReport({}, {}).toJson(CleanupReport::DateCoding::iso8601);
    for (const QString& bad : {QStringLiteral("2026-03-04"), QStringLiteral("2026-03-04T15:06:07.5Z"),
                               QStringLiteral("yesterday"), QStringLiteral("2026-13-04T15:06:07Z")}) {
        QJsonObject object = good;
        object.insert("date", bad);
        EXPECT_THROW(CleanupReport::fromJson(object, CleanupReport::DateCoding::iso8601), DecodingError)
            << bad.toStdString();
    }
}

TEST(CleanupReport, IsoDatesWithAnOffsetReadAsTheSameInstant)
{
    QJsonObject object = makeReport({}, {}).toJson(CleanupReport::DateCoding::iso8601);
    // 16:06:07 at one hour ahead of UTC is 15:06:07 UTC, the helper's date. QDateTime compares
    // instants, so the offset itself plays no part.
    object.insert("date", "2026-03-04T16:06:07+01:00");
    EXPECT_EQ(CleanupReport::fromJson(object, CleanupReport::DateCoding::iso8601).date, makeReport({}, {}).date);
}

TEST(CleanupReport, EqualityIncludesTheIdentifier)
{
    const CleanupReport a = makeReport({"a"}, {});
    CleanupReport b = a;
    EXPECT_EQ(a, b);
    b.id = QUuid::createUuid();
    EXPECT_NE(a, b);
    EXPECT_NE(makeReport({}, {}).id, makeReport({}, {}).id);   // a fresh identifier each time
}
