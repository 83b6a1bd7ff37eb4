/*
 * Exercises the scan for files that can be removed without regard to a particular app: installers
 * in Downloads, old logs and old caches. The tests place entries just inside and just outside each
 * rule and compare the names that come back, in order. The age rule behind it is also tested
 * alone, with fixed dates, because the scan itself measures against the current time.
 */
#include "ScannerFixtures.h"
#include "scanner/AppScanner.h"

#include <QDir>

using namespace sorvane;
using namespace sorvane::test;
using Category = SafeCleanupItem::Category;

namespace {

class SafeCleanupTest : public ScannerTest {
protected:
    // Like the two below, creates the folder when called, so a test about missing folders must not
    // call it before its first scan.
    QString downloads() { return homeFolder(QStringLiteral("Downloads")); }
    QString logs() { return homeFolder(QStringLiteral("Library/Logs")); }
    QString caches() { return homeFolder(QStringLiteral("Library/Caches")); }

    // Relative to the real clock because scanSafeCleanup takes no time to compare with.
    static QDateTime daysAgo(int days) { return QDateTime::currentDateTime().addDays(-days); }

    static QStringList names(const QList<SafeCleanupItem>& items)
    {
        QStringList out;
        for (const SafeCleanupItem& i : items)
            out.append(i.name);
        return out;
    }
};

} // namespace

TEST_F(SafeCleanupTest, WhatEachSourceOffers)
{
    // Installers have no minimum age and their suffix is matched in any case: this file is brand
    // new and still expected.
    writeFileOfSize(downloads() + QStringLiteral("/Setup.DMG"), 20000);
    setModificationTime(downloads() + QStringLiteral("/Setup.DMG"), QDateTime::currentDateTime());
    // A folder with an archive's suffix. Together with the empty file, the nested image, the
    // hidden one and the link below, it must not be offered.
    QDir().mkpath(downloads() + QStringLiteral("/Archive.zip"));
    writeFileOfSize(downloads() + QStringLiteral("/empty.zip"), 0);
    writeFileOfSize(downloads() + QStringLiteral("/sub/inner.iso"), 20000);
    writeFileOfSize(downloads() + QStringLiteral("/.hidden.dmg"), 20000);
    makeSymlink(downloads() + QStringLiteral("/Setup.DMG"), downloads() + QStringLiteral("/link.pkg"));
    writeFileOfSize(downloads() + QStringLiteral("/disk.iso"), 8000);

    writeFileOfSize(logs() + QStringLiteral("/old.log"), 9000);
    // Eight days is old enough for a log and the six days below are not.
    setModificationTime(logs() + QStringLiteral("/old.log"), daysAgo(8));
    writeFileOfSize(logs() + QStringLiteral("/recent.log"), 9000);
    setModificationTime(logs() + QStringLiteral("/recent.log"), daysAgo(6));

    writeFileOfSize(caches() + QStringLiteral("/com.example.old/blob"), 50000);
    // The time is set after the blob is written, because creating an entry inside a folder renews
    // the folder's own modification time. Caches pass at four days and fail at two.
    setModificationTime(caches() + QStringLiteral("/com.example.old"), daysAgo(4));
    writeFileOfSize(caches() + QStringLiteral("/com.example.new/blob"), 50000);
    setModificationTime(caches() + QStringLiteral("/com.example.new"), daysAgo(2));
    const QString big = writeFileOfSize(env().root() + QStringLiteral("/big/file"), 400000);
    makeSymlink(env().root() + QStringLiteral("/big"), caches() + QStringLiteral("/linked"));
    // Old enough by far, but there is nothing in it to free.
    QDir().mkpath(caches() + QStringLiteral("/emptyfolder-but-old"));
    setModificationTime(caches() + QStringLiteral("/emptyfolder-but-old"), daysAgo(30));
    writeFileOfSize(caches() + QStringLiteral("/.hidden-cache"), 9000);
    setModificationTime(caches() + QStringLiteral("/.hidden-cache"), daysAgo(30));

    const QList<SafeCleanupItem> items = AppScanner::scanSafeCleanup();
    // Grouped as caches, installers, logs, with larger entries first inside a group. Size does not
    // order the whole list: disk.iso with 8000 bytes stands before old.log with 9000.
    EXPECT_EQ(names(items), (QStringList {QStringLiteral("com.example.old"), QStringLiteral("Setup.DMG"), QStringLiteral("disk.iso"), QStringLiteral("old.log")}));
    for (const SafeCleanupItem& item : items) {
        EXPECT_GT(item.sizeBytes, 0);
        EXPECT_EQ(item.id, item.path);
    }
    EXPECT_EQ(items[0].category, Category::caches);
    EXPECT_EQ(items[0].note, QStringLiteral("User cache. Apps can recreate it when needed."));
    EXPECT_EQ(items[0].sizeBytes, AppScanner::directorySize(items[0].path));
    EXPECT_EQ(items[1].category, Category::installers);
    EXPECT_EQ(items[1].note, QStringLiteral("Downloaded installer/archive. Move to Trash if you do not need to reinstall from this file."));
    EXPECT_EQ(items[3].category, Category::logs);
    EXPECT_EQ(items[3].note, QStringLiteral("Old user log. Usually safe to move to Trash."));
}

TEST_F(SafeCleanupTest, EqualSizesSortByNameIgnoringCase)
{
    for (const char* name : {"beta", "Alpha"}) {
        // Both files get 8192 bytes, so size cannot decide and the name has to break the tie.
        // "beta" is written first to keep creation order from giving the expected result.
        const QString path = writeFileOfSize(caches() + QLatin1Char('/') + QLatin1String(name), 8192);
        setModificationTime(path, daysAgo(10));
    }
    EXPECT_EQ(names(AppScanner::scanSafeCleanup()), (QStringList {QStringLiteral("Alpha"), QStringLiteral("beta")}));
}

TEST_F(SafeCleanupTest, MissingFoldersAreNoFailure)
{
    EXPECT_TRUE(AppScanner::scanSafeCleanup().isEmpty());
    // Creates Downloads alone; the log and cache folders stay missing and must not spoil the
    // result.
    writeFileOfSize(downloads() + QStringLiteral("/x.pkg"), 4096);
    EXPECT_EQ(names(AppScanner::scanSafeCleanup()), QStringList {QStringLiteral("x.pkg")});
}

TEST(AgeTest, StrictCutoffAndFallbacks)
{
    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0), Qt::LocalTime);
    // Three calendar days before now at the same local hour. Where clocks change in between, that
    // is not exactly 72 hours.
    const QDateTime cutoff(QDate(2026, 3, 7), QTime(12, 0), Qt::LocalTime);
    struct Case {
        const char* what;
        std::optional<QDateTime> modified, created;
        int days;
        bool old;
    };
    // An entry exactly at the cut-off is still too young, one second more makes it old. The
    // creation date counts only if there is no modification date, and an entry without dates
    // counts as old. With 0 days the comparison is skipped, otherwise the last case, modified
    // right now, would fail.
    const Case cases[] = {
        {"equal to the cut-off", cutoff, std::nullopt, 3, false},
        {"a second earlier", cutoff.addSecs(-1), std::nullopt, 3, true},
        {"creation date stands in", std::nullopt, cutoff.addSecs(-1), 3, true},
        {"modification wins over creation", cutoff.addSecs(60), cutoff.addDays(-100), 3, false},
        {"no dates at all", std::nullopt, std::nullopt, 3, true},
        {"no minimum age", now, std::nullopt, 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppScanner::isOlderThan(c.modified, c.created, c.days, now), c.old) << c.what;
}
