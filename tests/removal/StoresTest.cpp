/*
 * Exercises the code that keeps cleanup data on disk: the report history, the journal of a running
 * cleanup and the diagnostic export. The tests call the store, then often read the raw JSON to pin
 * down key order, date format and exact numbers, or plant damaged files and see what comes back. A
 * plain file where a folder is needed forces write failures, which the first two log and survive
 * while the exporter throws. Log checks share one global list that a new capture empties.
 */
#include "core/SorvaneError.h"
#include "removal/CleanupHistoryLocation.h"
#include "removal/CleanupJournalStore.h"
#include "removal/DiagnosticExporter.h"
#include "removal/ReportStore.h"
#include "support/IsolatedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimeZone>

#include <sys/stat.h>
#include <unistd.h>

using namespace sorvane;
using sorvane::test::IsolatedTest;

namespace {

// Qt's message handler is a plain function pointer that carries no object, so the captured lines
// have to go to a global.
QStringList capturedLog;
void captureMessages(QtMsgType, const QMessageLogContext&, const QString& message) { capturedLog << message; }

// Captures every log line written while it lives.
class LogCapture {
public:
    // Clearing first keeps an earlier capture's lines out of the counts. Two captures alive at
    // once would share the list.
    LogCapture() { capturedLog.clear(); m_previous = qInstallMessageHandler(captureMessages); }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    const QStringList& lines() const { return capturedLog; }
private:
    QtMessageHandler m_previous;
};

// A file that can't be opened gives the same empty result as an empty file.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QDateTime utc(const char* text) { return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC(); }

// n drives the values: report(3) is "App 3" with 1003 bytes and one failed item, report(4) has
// 1004 bytes and none.
CleanupReport report(int n, const QDateTime& date = utc("2025-03-01T08:30:00Z"))
{
    CleanupReport r;
    r.date = date;
    r.appName = "App " + QString::number(n);
    r.movedItems = {"/Users/x/Library/Caches/app" + QString::number(n)};
    r.failedItems = n % 2 ? QStringList{"/x: Permission denied"} : QStringList{};
    r.recoveredBytes = 1000 + n;
    return r;
}

// The position of each key's first appearance in the text, to check their order.
QList<qsizetype> keyPositions(const QByteArray& text, const QStringList& keys)
{
    // The search includes the colon, so a value with the same text isn't taken for the key. A
    // missing key yields -1.
    QList<qsizetype> positions;
    for (const QString& key : keys)
        positions << text.indexOf("\"" + key.toUtf8() + "\":");
    return positions;
}

// Positions must rise strictly from 0 or more: {5, 20, 40} passes, {5, -1, 40} fails at the
// missing key. An empty list passes.
bool ascending(const QList<qsizetype>& positions)
{
    for (int i = 0; i < positions.size(); ++i) {
        if (positions[i] < 0 || (i > 0 && positions[i] <= positions[i - 1]))
            return false;
    }
    return true;
}

} // namespace

using ReportStoreTest = IsolatedTest;

TEST_F(ReportStoreTest, RoundTripsWithSecondsSince2001AndKeepsTheNewestHundred)
{
    EXPECT_TRUE(ReportStore::load().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(CleanupHistoryLocation::directory())) << "reading creates nothing";

    QList<CleanupReport> reports;
    // Dates begin 100 seconds into 2001 and step by half a second, so fractions have to survive:
    // entry 1 is stored as 100.5.
    for (int i = 0; i < 101; ++i)
        reports << report(i, utc("2001-01-01T00:01:40Z").addMSecs(i * 500));
    reports[0].recoveredBytes = 9007199254740993; // beyond a double's exact range
    EXPECT_EQ(ReportStore::save(reports).error, std::nullopt);

    // The name is spelled out instead of asked from the store, so a renamed file would fail here.
    const QString file = CleanupHistoryLocation::directory() + "/cleanup-history.json";
    const QJsonArray stored = QJsonDocument::fromJson(readAll(file)).array();
    ASSERT_EQ(stored.size(), 100);
    EXPECT_DOUBLE_EQ(stored[0].toObject()["date"].toDouble(), 100.0);
    EXPECT_DOUBLE_EQ(stored[1].toObject()["date"].toDouble(), 100.5);
    // Compared as text, because a double would turn this number, 2^53 + 1, into 9007199254740992.
    EXPECT_TRUE(readAll(file).contains("\"recoveredBytes\": 9007199254740993"));
    EXPECT_TRUE(ascending(keyPositions(readAll(file), {"appName", "date", "failedItems", "id", "movedItems", "recoveredBytes"})));
    const QRegularExpression upperUuid("\"id\": \"[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\"");
    EXPECT_TRUE(upperUuid.match(QString::fromUtf8(readAll(file))).hasMatch());

    // The limit goes by position, not by date: the first 100 are kept, and the last report is
    // dropped although its date is the latest. Callers must therefore put the newest first.
    EXPECT_EQ(ReportStore::load(), reports.mid(0, 100));

    // Saving an empty list leaves the file in place with an empty array.
    ReportStore::save({});
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_TRUE(QJsonDocument::fromJson(readAll(file)).isArray());
    EXPECT_TRUE(ReportStore::load().isEmpty());
}

TEST_F(ReportStoreTest, AnUnreadableEntryIsSkippedAndTheRestKept)
{
    // Of the 105 entries, 1 to 4 are damaged, while 5 and 6 are odd but readable, so 101 must
    // load. The limit of 100 applies on saving, not on loading.
    QJsonArray array;
    for (int i = 0; i < 105; ++i)
        array.append(report(i).toJson(CleanupReport::DateCoding::referenceSeconds));
    // toObject() returns a copy, so the edited object has to be put back into the array.
    QJsonObject missing = array[1].toObject();
    missing.remove("recoveredBytes");
    array[1] = missing;
    // The history wants dates as a number of seconds, so ISO text makes the entry unreadable.
    QJsonObject isoDate = array[2].toObject();
    isoDate["date"] = "2025-03-01T08:30:00Z";
    array[2] = isoDate;
    QJsonObject badId = array[3].toObject();
    badId["id"] = "not-a-uuid";
    array[3] = badId;
    array[4] = QJsonValue("not an object");
    QJsonObject extra = array[5].toObject();
    extra["colour"] = "blue";
    array[5] = extra;
    // Ids are written in upper case, but lower case must still be read.
    QJsonObject lowerId = array[6].toObject();
    lowerId["id"] = lowerId["id"].toString().toLower();
    array[6] = lowerId;
    env().writeFile(ReportStore::detail::fileURL(), QJsonDocument(array).toJson());

    const QList<CleanupReport> loaded = ReportStore::load();
    ASSERT_EQ(loaded.size(), 101) << "four damaged entries skipped, all others kept, even beyond 100";
    EXPECT_EQ(loaded[0], CleanupReport::fromJson(array[0].toObject(), CleanupReport::DateCoding::referenceSeconds));
    EXPECT_EQ(loaded[1].appName, "App 5");
    EXPECT_EQ(loaded[2].appName, "App 6");

    for (const QByteArray& junk : {QByteArray(""), QByteArray("not json"), QByteArray("{\"an\": \"object\"}")}) {
        env().writeFile(ReportStore::detail::fileURL(), junk);
        EXPECT_TRUE(ReportStore::load().isEmpty()) << junk.constData();
    }
}

TEST_F(ReportStoreTest, AFailedSaveIsLoggedOnceAndThrowsNothing)
{
    // Creates just the parent; a plain file then takes the store folder's name, so that folder
    // can't be made.
    QDir().mkpath(QFileInfo(CleanupHistoryLocation::directory()).path());
    env().writeFile(CleanupHistoryLocation::directory(), "a file where the folder should be");
    LogCapture log;
    const auto error = ReportStore::save({report(1)}).error;
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].startsWith("Sorvane failed to save reports: "));
    // The caller learns of it too, with the same reason.
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(log.lines()[0], "Sorvane failed to save reports: " + *error);
}

using CleanupJournalStoreTest = IsolatedTest;

TEST_F(CleanupJournalStoreTest, AnUnfinishedRunIsHandedBackOnceWithIsoDate)
{
    CleanupJournalStore::begin("Example", 3);
    CleanupJournalStore::finish();
    EXPECT_FALSE(QFileInfo::exists(CleanupJournalStore::detail::fileURL()));
    EXPECT_FALSE(CleanupJournalStore::consumeInterruptedRun());

    // The caller holds the journal and passes it to the record calls, which update both it and the
    // file: 100 + 250 gives the 350 read back below.
    CleanupExecutionJournal journal = CleanupJournalStore::begin("Leftovers: Example", 3);
    CleanupJournalStore::recordMoved("/Users/x/Library/Caches/a", 100, journal);
    CleanupJournalStore::recordMoved("/Users/x/Library/Caches/b", 250, journal);
    CleanupJournalStore::recordFailure("/Users/x/c: Permission denied", journal);

    const QByteArray text = readAll(CleanupJournalStore::detail::fileURL());
    EXPECT_TRUE(ascending(keyPositions(text, {"appName", "failedItems", "id", "itemCount", "movedItems", "recoveredBytes", "startedAt"})));
    const QJsonObject stored = QJsonDocument::fromJson(text).object();
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$").match(stored["startedAt"].toString()).hasMatch());
    EXPECT_EQ(stored["recoveredBytes"].toInteger(), 350);

    // Consuming returns the journal and deletes its file, so the second call below finds nothing.
    const auto interrupted = CleanupJournalStore::consumeInterruptedRun();
    ASSERT_TRUE(interrupted);
    EXPECT_EQ(interrupted->id, journal.id);
    EXPECT_EQ(interrupted->appName, "Leftovers: Example");
    EXPECT_EQ(interrupted->itemCount, 3);
    EXPECT_EQ(interrupted->movedItems, (QStringList{"/Users/x/Library/Caches/a", "/Users/x/Library/Caches/b"}));
    EXPECT_EQ(interrupted->failedItems, QStringList{"/Users/x/c: Permission denied"});
    EXPECT_EQ(interrupted->recoveredBytes, 350);
    // The file keeps whole seconds, so the start time in memory is cut to seconds before
    // comparing.
    EXPECT_EQ(interrupted->startedAt, QDateTime::fromSecsSinceEpoch(journal.startedAt.toSecsSinceEpoch(), Qt::UTC));
    EXPECT_FALSE(QFileInfo::exists(CleanupJournalStore::detail::fileURL()));
    EXPECT_FALSE(CleanupJournalStore::consumeInterruptedRun());
}

TEST_F(CleanupJournalStoreTest, AnUnreadableJournalStaysAndIsNotHandedOut)
{
    const CleanupExecutionJournal valid = CleanupExecutionJournal::make("Example", 2);
    QList<QByteArray> files = {QByteArray(), QByteArray("not json"), QByteArray("[]")};
    // Removes one key at a time, which shows that each of them is required.
    for (const QString& key : valid.toJson().keys()) {
        QJsonObject object = valid.toJson();
        object.remove(key);
        files << QJsonDocument(object).toJson();
    }
    // The journal wants ISO text, the reverse of the history file, so a number is refused.
    QJsonObject numericDate = valid.toJson();
    numericDate["startedAt"] = 762510600.0;
    files << QJsonDocument(numericDate).toJson();
    QJsonObject fractionalCount = valid.toJson();
    fractionalCount["itemCount"] = 2.5;
    files << QJsonDocument(fractionalCount).toJson();

    for (const QByteArray& content : files) {
        env().writeFile(CleanupJournalStore::detail::fileURL(), content);
        EXPECT_FALSE(CleanupJournalStore::consumeInterruptedRun()) << content.constData();
        // Refusing a file must leave its bytes unchanged, so that begin() can still set it aside.
        EXPECT_EQ(readAll(CleanupJournalStore::detail::fileURL()), content);
    }

    // The next run sets it aside under a dated name before writing its own.
    const CleanupExecutionJournal next = CleanupJournalStore::begin("Cleanup Extras", 1);
    const QString folder = QFileInfo(CleanupJournalStore::detail::fileURL()).path();
    const QStringList kept = QDir(folder).entryList({"active-cleanup.unreadable-*.json"});
    ASSERT_EQ(kept.size(), 1);
    // Each write in the loop replaced the one before, so just the last content was there to be set
    // aside.
    EXPECT_EQ(readAll(folder + "/" + kept.first()), files.last());
    const auto handedBack = CleanupJournalStore::consumeInterruptedRun();
    ASSERT_TRUE(handedBack);
    EXPECT_EQ(handedBack->id, next.id);
}

TEST_F(CleanupJournalStoreTest, AJournalThatCannotBeDeletedIsMarkedFinished)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root deletes from any folder; removal.unprivileged runs this as nobody";
    CleanupExecutionJournal journal = CleanupJournalStore::begin("Example", 2);
    CleanupJournalStore::recordMoved("/x", 5, journal);
    const QString path = CleanupJournalStore::detail::fileURL();
    const QByteArray folder = QFile::encodeName(QFileInfo(path).path());
    // Without write permission on the folder, files can't be removed from it or added, but the
    // existing one can still be rewritten in place. That leaves finish() a way to mark the run as
    // ended.
    ASSERT_EQ(::chmod(folder.constData(), 0555), 0);
    CleanupJournalStore::finish();
    // Reading and consuming happen while the folder is still locked. The permissions come back
    // before the assertion that could leave the test early.
    const CleanupJournalStore::Stored stored = CleanupJournalStore::read();
    EXPECT_FALSE(CleanupJournalStore::consumeInterruptedRun()) << "its run is not reported as interrupted";
    ::chmod(folder.constData(), 0755);
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(stored.state, CleanupJournalStore::Stored::State::finished);
    ASSERT_TRUE(stored.journal);
    EXPECT_EQ(stored.journal->movedItems, QStringList{"/x"});
}

TEST_F(CleanupJournalStoreTest, AFailedSaveIsLoggedAndTheRunGoesOn)
{
    {
        // The inner scope ends this capture before the next one starts. Finishing with no journal
        // file present logs nothing.
        LogCapture log;
        CleanupJournalStore::finish();
        EXPECT_TRUE(log.lines().isEmpty());
    }
    QDir().mkpath(QFileInfo(CleanupHistoryLocation::directory()).path());
    env().writeFile(CleanupHistoryLocation::directory(), "a file where the folder should be");
    LogCapture log;
    CleanupExecutionJournal journal = CleanupJournalStore::begin("Example", 1);
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].startsWith("Sorvane failed to save cleanup journal: "));
    // The journal in memory is updated although saving fails again, which adds the second log
    // line.
    CleanupJournalStore::recordMoved("/x", 5, journal);
    EXPECT_EQ(journal.movedItems, QStringList{"/x"});
    EXPECT_EQ(journal.recoveredBytes, 5);
    EXPECT_EQ(log.lines().size(), 2);
}

using DiagnosticExporterTest = IsolatedTest;

TEST_F(DiagnosticExporterTest, WritesCountsLeadersAndRecentReportsWithIsoDates)
{
    QList<AppInfo> apps;
    for (int i = 0; i < 12; ++i) {
        AppInfo a;
        a.name = "App " + QString::number(i);
        a.bundleIdentifier = "com.example." + QString::number(i);
        // With relatedBytes both leaders come to 5001, well above the next largest size of 1100.
        a.sizeBytes = i == 3 || i == 7 ? 5000 : 100 * i; // 3 and 7 tie for the lead
        a.relatedBytes = 1;
        a.memoryBytes = i < 2 ? 0 : 10 * i;
        a.isProtected = i == 7;
        a.isRunning = i % 3 == 0;
        a.launchAgents.resize(i % 2);
        apps << a;
    }
    QList<CleanupReport> reports;
    for (int i = 0; i < 25; ++i)
        reports << report(i, utc("2025-03-01T08:30:00Z").addSecs(i));

    const QString path = DiagnosticExporter::exportDiagnostics(apps, reports);
    EXPECT_TRUE(path.startsWith(CleanupHistoryLocation::directory() + "/Diagnostics/diagnostic-"));
    EXPECT_TRUE(path.endsWith("Z.json"));
    // The file name has hyphens in place of the time's colons, while generatedAt inside keeps
    // them.
    EXPECT_FALSE(QFileInfo(path).fileName().contains(':'));

    const QByteArray text = readAll(path);
    const QJsonObject object = QJsonDocument::fromJson(text).object();
    EXPECT_TRUE(object["generatedAt"].toString().contains(':'));
    EXPECT_TRUE(ascending(keyPositions(text, {"appCount", "cleanupReports", "diskLeaders", "generatedAt", "launchAgentMatches",
                                              "memoryLeaders", "protectedCount", "runningCount"})));
    // Reports carry ISO dates here, not the number of seconds used in the history file.
    EXPECT_EQ(object["cleanupReports"].toArray()[0].toObject()["date"].toString(), "2025-03-01T08:30:00Z");

    const auto decoded = DiagnosticExporter::DiagnosticReport::fromJson(object);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->appCount, 12);
    EXPECT_EQ(decoded->protectedCount, 1);
    EXPECT_EQ(decoded->runningCount, 4);
    EXPECT_EQ(decoded->launchAgentMatches, 6);
    ASSERT_EQ(decoded->diskLeaders.size(), 10);
    EXPECT_EQ(decoded->diskLeaders[0].name, "App 3");
    // On a tie the input order holds, so App 3 stays ahead of App 7.
    EXPECT_EQ(decoded->diskLeaders[1].name, "App 7");
    EXPECT_TRUE(decoded->diskLeaders[1].isProtected);
    EXPECT_EQ(decoded->diskLeaders[0].diskBytes, 5001);
    ASSERT_EQ(decoded->memoryLeaders.size(), 10);
    EXPECT_EQ(decoded->memoryLeaders[0].name, "App 11");
    // Memory runs from 110 for App 11 down to 20 for App 2. That fills the ten places, so App 0
    // and App 1, which use none, drop out.
    EXPECT_EQ(decoded->memoryLeaders[9].name, "App 2");
    // Takes the first 20 of 25 in the order given, although the five left out have later dates.
    EXPECT_EQ(decoded->cleanupReports, reports.mid(0, 20));
}

TEST_F(DiagnosticExporterTest, EmptyInputsAndFewApplications)
{
    // With no input the export still writes a complete document that can be read back.
    const auto empty = DiagnosticExporter::DiagnosticReport::fromJson(
        QJsonDocument::fromJson(readAll(DiagnosticExporter::exportDiagnostics({}, {}))).object());
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->appCount + empty->protectedCount + empty->runningCount + empty->launchAgentMatches, 0);
    EXPECT_TRUE(empty->diskLeaders.isEmpty() && empty->memoryLeaders.isEmpty() && empty->cleanupReports.isEmpty());

    AppInfo idle;
    idle.name = "Idle";
    const DiagnosticExporter::DiagnosticReport few = DiagnosticExporter::detail::makeReport({idle, idle}, {}, QDateTime::currentDateTimeUtc());
    EXPECT_EQ(few.memoryLeaders.size(), 2) << "applications using no memory still fill the list";
    EXPECT_EQ(DiagnosticExporter::detail::fileName(utc("2025-03-01T08:30:00Z")), "diagnostic-2025-03-01T08-30-00Z.json");
}

TEST_F(DiagnosticExporterTest, AFolderThatCannotBeMadeThrowsAndWritesNothing)
{
    env().writeFile(CleanupHistoryLocation::directory() + "/Diagnostics", "a file");
    EXPECT_THROW(DiagnosticExporter::exportDiagnostics({}, {}), PlatformError);
    // The blocking file is the sole entry, so the failed export left nothing beside it.
    EXPECT_EQ(QDir(CleanupHistoryLocation::directory()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList{"Diagnostics"});
}
