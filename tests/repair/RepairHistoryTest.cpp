/*
 * Checks how repair records survive the trip through the JSON history file: what is written, how
 * many come back and in which order, and what damaged input leaves behind. Some tests save records
 * and load them again, while others write or read the file's bytes directly, so the writer and the
 * reader are each held to the format on their own. The fixture supplies two starting points, a
 * complete record and a complete JSON object, which tests alter where they need to. The closing
 * tests look at how a record turns its stored bookmark and size into a path and a text.
 */
#include "platform/FileBookmark.h"
#include "platform/Locations.h"
#include "repair/RepairHistoryStore.h"
#include "support/IsolatedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace sorvane;
using sorvane::test::IsolatedTest;

namespace {

class RepairHistoryTest : public IsolatedTest {
protected:
    QString folder() const { return platform::Locations::applicationSupportDirectory(); }
    // The file name is spelled out here, so tests that touch the file directly also pin it: if the
    // store used another name, their bytes and its bytes would no longer meet.
    QString historyPath() const { return folder() + "/repair-history-v2.json"; }

    void writeHistory(const QByteArray& bytes) { env().writeFile(historyPath(), bytes); }
    void writeHistory(const QJsonArray& array) { writeHistory(QJsonDocument(array).toJson()); }

    // Each call draws a new random id, so two records made with the same arguments still differ; a
    // test has to keep the record it saved to compare against it. The number shifts both sizes
    // too: record(1, ...) holds 1001 and 901 bytes. No bookmark is set.
    static RepairHistoryRecord record(int n, qint64 secondsSinceUnixEpoch)
    {
        return RepairHistoryRecord{QUuid::createUuid(),
                                   QString("source-%1.pdf").arg(n),
                                   QString("source-%1-repaired.pdf").arg(n),
                                   std::nullopt,
                                   "PDF",
                                   "Repaired",
                                   1000 + n,
                                   900 + n,
                                   QDateTime::fromSecsSinceEpoch(secondsSinceUnixEpoch, Qt::UTC),
                                   "qpdf wrote a repaired PDF copy."};
    }

    // Holds the nine required keys and leaves out outputBookmark, which may be absent. completedAt
    // counts seconds from 2001-01-01 UTC, so 700000000.5 is Unix time 1678307200.5, and the half
    // second makes it a number that is not whole.
    static QJsonObject validObject()
    {
        return QJsonObject{{"id", "6F9619FF-8B86-D011-B42D-00C04FC964FF"},
                           {"sourceName", "a.zip"},
                           {"outputName", "a-repaired.zip"},
                           {"kindRawValue", "ZIP Archive"},
                           {"stateRawValue", "Partially recovered"},
                           {"sourceSizeBytes", 10},
                           {"outputSizeBytes", 9},
                           {"completedAt", 700000000.5},
                           {"message", "done"}};
    }
};

TEST_F(RepairHistoryTest, RoundTripKeepsEveryFieldExactly)
{
    // The output file has to exist before create() runs, because a path without a file yields no
    // bookmark.
    const QString output = env().writeFile(env().home() + "/out/My Copy-repaired.pdf", "x");
    RepairHistoryRecord withBookmark = record(1, 1'700'000'000);
    withBookmark.outputBookmark = platform::FileBookmark::create(output);
    ASSERT_TRUE(withBookmark.outputBookmark);
    // The extra 250 ms must survive as a fraction: the stored value is 721692800.25 seconds after
    // 2001-01-01, and a quarter is exact in binary, so comparing for equality is fair.
    withBookmark.completedAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'250, Qt::UTC);
    withBookmark.sourceSizeBytes = 9'007'199'254'740'993; // not representable as a double
    withBookmark.message = "path/with/slashes \"quoted\" 文件";
    const RepairHistoryRecord without = record(2, 1'600'000'000);

    RepairHistoryStore::save({withBookmark, without});
    const auto loaded = RepairHistoryStore::load();

    ASSERT_EQ(loaded.size(), 2);
    // The first record is also the newer one, so sorting newest first leaves the saved order as it
    // was.
    EXPECT_EQ(loaded[0], withBookmark);
    EXPECT_EQ(loaded[1], without);
    EXPECT_EQ(loaded[0].outputURL(), output);
    EXPECT_TRUE(loaded[0].outputExists());
    EXPECT_FALSE(loaded[1].outputURL());
    EXPECT_FALSE(loaded[1].outputExists());
}

TEST_F(RepairHistoryTest, FileFormatUsesReferenceDateSecondsUpperCaseIdsAndBase64)
{
    RepairHistoryRecord r = record(1, 978'307'200 + 100); // 100 s after 2001-01-01
    // Given in lower case on purpose: the file must hold the upper-case spelling whatever the
    // input looked like.
    r.id = QUuid::fromString(QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff"));
    r.outputBookmark = QByteArray("\x01\x02\xff", 3);
    RepairHistoryStore::save({r});

    QFile file(historyPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray array = QJsonDocument::fromJson(file.readAll()).array();
    ASSERT_EQ(array.size(), 1);
    const QJsonObject object = array[0].toObject();
    EXPECT_EQ(object["id"].toString(), "6F9619FF-8B86-D011-B42D-00C04FC964FF");
    EXPECT_DOUBLE_EQ(object["completedAt"].toDouble(), 100.0);
    // The bytes 01 02 FF split into the six-bit groups 0, 16, 11 and 63, which give A, Q, L and a
    // slash. The last one shows that the standard alphabet is used and not the URL one, which has
    // an underscore there.
    EXPECT_EQ(object["outputBookmark"].toString(), "AQL/");
    // Nine required keys plus the bookmark. Without a bookmark the key is left out altogether
    // rather than written as null, as the second save below shows.
    EXPECT_EQ(object.keys().size(), 10);

    r.outputBookmark.reset();
    RepairHistoryStore::save({r});
    // An open QFile cannot be opened again, and opening by name afterwards reads what the second
    // save left, from its start.
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(QJsonDocument::fromJson(file.readAll()).array()[0].toObject().contains("outputBookmark"));
}

TEST_F(RepairHistoryTest, SaveKeepsTheFirstEightyRecords)
{
    QList<RepairHistoryRecord> records;
    // Times fall by one second per record, so the list is already newest first. Sorting on load
    // therefore keeps positions, and the last survivor must be records[79].
    for (int i = 0; i < 100; ++i)
        records.append(record(i, 1'700'000'000 - i));
    RepairHistoryStore::save(records);
    const auto loaded = RepairHistoryStore::load();
    ASSERT_EQ(loaded.size(), 80);
    EXPECT_EQ(loaded.front(), records[0]);
    EXPECT_EQ(loaded.back(), records[79]);
}

TEST_F(RepairHistoryTest, LoadSortsNewestFirst)
{
    const auto old = record(1, 1'000'000'000), mid = record(2, 1'500'000'000), fresh = record(3, 1'700'000'000);
    // Saved in an order that is neither rising nor falling, so neither keeping nor simply
    // reversing the list would pass.
    RepairHistoryStore::save({mid, old, fresh});
    const auto loaded = RepairHistoryStore::load();
    ASSERT_EQ(loaded.size(), 3);
    EXPECT_EQ(loaded[0], fresh);
    EXPECT_EQ(loaded[1], mid);
    EXPECT_EQ(loaded[2], old);
}

TEST_F(RepairHistoryTest, ReadsForeignSpellingsOfTheSameData)
{
    // Escaped slashes, lower-case ids, key order and unknown keys do not matter.
    writeHistory(QByteArray(R"([{"message":"a\/b","extra":true,"completedAt":0,"outputSizeBytes":1,)"
                            R"("sourceSizeBytes":2,"stateRawValue":"Repaired","kindRawValue":"Image",)"
                            R"("outputName":"o.png","sourceName":"s.png","id":"6f9619ff-8b86-d011-b42d-00c04fc964ff"}])"));
    const auto loaded = RepairHistoryStore::load();
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_EQ(loaded[0].message, "a/b");
    EXPECT_EQ(loaded[0].id, QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF")));
    // Zero is a real date here, the reference date itself, and must not be taken for a missing
    // value.
    EXPECT_EQ(loaded[0].completedAt, QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(loaded[0].kind(), FileRepairKind::imageFile);
    EXPECT_EQ(loaded[0].state(), RepairOutcomeState::repaired);
}

TEST_F(RepairHistoryTest, UnknownKindAndStateTextsLoadAsUnknownAndFailed)
{
    QJsonObject object = validObject();
    // Differs from the valid text only in letter case, so this also pins that matching is
    // case-sensitive. An unknown text changes what kind() or state() answers but does not drop the
    // record.
    object["kindRawValue"] = "zip archive";
    object["stateRawValue"] = "Done";
    writeHistory(QJsonArray{object});
    const auto loaded = RepairHistoryStore::load();
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_EQ(loaded[0].kind(), FileRepairKind::unknown);
    EXPECT_EQ(loaded[0].state(), RepairOutcomeState::failed);
}

TEST_F(RepairHistoryTest, AMalformedRecordIsSkippedAndTheOthersStay)
{
    // Each case damages one key of an otherwise valid object, so a skipped record can be put down
    // to that key alone.
    struct Case {
        const char* name;
        std::function<void(QJsonObject&)> damage;
    };
    // The false id has 36 characters, the length of a real one, so a length check would not catch
    // it. The bookmark cases show that an optional key may be absent, but when present and
    // malformed it costs the whole record.
    const Case cases[] = {
        {"text date", [](QJsonObject& o) { o["completedAt"] = "2024-01-01T00:00:00Z"; }},
        {"missing message", [](QJsonObject& o) { o.remove("message"); }},
        {"missing id", [](QJsonObject& o) { o.remove("id"); }},
        {"id not a uuid", [](QJsonObject& o) { o["id"] = "not-a-uuid-at-all-not-a-uuid-at-all-"; }},
        {"size as text", [](QJsonObject& o) { o["sourceSizeBytes"] = "10"; }},
        {"fractional size", [](QJsonObject& o) { o["outputSizeBytes"] = 1.5; }},
        {"name as number", [](QJsonObject& o) { o["sourceName"] = 3; }},
        {"bookmark not base64", [](QJsonObject& o) { o["outputBookmark"] = "@@@"; }},
        {"bookmark as number", [](QJsonObject& o) { o["outputBookmark"] = 4; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject bad = validObject();
        c.damage(bad);
        // The bad record stands between a valid one and a bare number, so loading must go past
        // both kinds of bad entry. Valid and bad objects mostly share the same name, which makes
        // the count of one the real proof.
        writeHistory(QJsonArray{validObject(), bad, QJsonValue(42)});
        const auto loaded = RepairHistoryStore::load();
        ASSERT_EQ(loaded.size(), 1);
        EXPECT_EQ(loaded[0].sourceName, "a.zip");
    }
}

TEST_F(RepairHistoryTest, UnreadableFilesGiveAnEmptyHistory)
{
    // In turn: text that is no JSON, valid JSON whose top level is an object, an empty file, and
    // an array that never closes. The missing file is tried after the loop.
    for (const QByteArray& bytes : {QByteArray("not json"), QByteArray("{\"a\":1}"), QByteArray(""), QByteArray("[")}) {
        SCOPED_TRACE(bytes.constData());
        writeHistory(bytes);
        EXPECT_TRUE(RepairHistoryStore::load().isEmpty());
    }
    QFile::remove(historyPath());
    EXPECT_TRUE(RepairHistoryStore::load().isEmpty());
}

TEST_F(RepairHistoryTest, LoadDeletesTheRetiredFileEvenWhenTheCurrentOneIsUnreadable)
{
    const QString retired = env().writeFile(folder() + "/repair-history.json", "[]");
    writeHistory(QByteArray("garbage"));
    // Only the effect on disk matters here. The retired file goes even though parsing the current
    // one fails, and the unreadable current file is left in place.
    RepairHistoryStore::load();
    EXPECT_FALSE(QFileInfo::exists(retired));
    EXPECT_TRUE(QFileInfo::exists(historyPath()));
}

TEST_F(RepairHistoryTest, SavingAnEmptyListWritesAnEmptyArray)
{
    // Saving one record first means the empty array can only come from the second save replacing
    // the content.
    RepairHistoryStore::save({record(1, 1)});
    RepairHistoryStore::save({});
    QFile file(historyPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    EXPECT_TRUE(document.isArray());
    EXPECT_TRUE(document.array().isEmpty());
    EXPECT_TRUE(RepairHistoryStore::load().isEmpty());
}

TEST_F(RepairHistoryTest, ARecordOutlivesItsDeletedOutput)
{
    const QString output = env().writeFile(env().home() + "/out/copy.png", "x");
    RepairHistoryRecord r = record(1, 1'700'000'000);
    r.outputBookmark = platform::FileBookmark::create(output);
    RepairHistoryStore::save({r});
    // Deleted only after the save, so the bookmark was good when written. The record still loads;
    // just its path no longer resolves.
    QFile::remove(output);
    const auto loaded = RepairHistoryStore::load();
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_FALSE(loaded[0].outputExists());
    EXPECT_FALSE(loaded[0].outputURL());
}

TEST_F(RepairHistoryTest, ForeignBookmarkBytesDoNotResolve)
{
    const QString output = env().writeFile(env().home() + "/copy.png", "x");
    const QByteArray good = *platform::FileBookmark::create(output);
    EXPECT_EQ(platform::FileBookmark::resolve(good), output);
    // A short word, a plain path with no bookmark around it, and a real bookmark lacking its last
    // two bytes: each must give no path rather than a guess.
    for (const QByteArray& bytes : {QByteArray("book"), QByteArray(output.toUtf8()), good.left(good.size() - 2)}) {
        RepairHistoryRecord r = record(1, 1);
        r.outputBookmark = bytes;
        EXPECT_FALSE(r.outputURL()) << bytes.constData();
    }
    EXPECT_FALSE(platform::FileBookmark::create("relative/copy.png"));
    EXPECT_FALSE(platform::FileBookmark::create(env().home() + "/missing.png"));
}

TEST_F(RepairHistoryTest, OutputSizeTextUsesTheByteCountText)
{
    RepairHistoryRecord r = record(1, 1);
    r.outputSizeBytes = 0;
    EXPECT_EQ(r.outputSizeText(), "0 B");
    r.outputSizeBytes = 512;
    EXPECT_EQ(r.outputSizeText(), "512 B");
}

} // namespace
