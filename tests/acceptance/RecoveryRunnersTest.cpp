#include "acceptance/DeletedRecoveryQAAcceptance.h"
#include "acceptance/ExFATDeletedRecoveryQAAcceptance.h"
#include "acceptance/RecoveryQAAcceptance.h"
#include "support/IsolatedEnvironment.h"
#include "support/recovery/ExFATImageBuilder.h"
#include "support/recovery/FATImageTools.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace sorvane;
using namespace sorvane::test;

class RecoveryRunnersTest : public IsolatedTest {
protected:
    QStringList args(std::initializer_list<QString> list) { return QStringList{QStringLiteral("Sorvane")} + QStringList(list); }
};

TEST_F(RecoveryRunnersTest, ReadableRunnerStatuses)
{
    const QString source = env().makeDir(QStringLiteral("source"));
    const QString empty = env().makeDir(QStringLiteral("empty"));
    env().writeFile(source + QStringLiteral("/a.jpg"), FATImageTools::jpeg(8));
    const QString file = env().writeFile(env().tempDir() + QStringLiteral("/plain.txt"), "x");
    struct Case {
        const char* what;
        QStringList arguments;
        int status;
    };
    const QString qa = QStringLiteral("--recovery-qa");
    const QString src = QStringLiteral("--source");
    const QString dst = QStringLiteral("--destination");
    const std::vector<Case> cases = {
        {"source is a file", args({qa, src, file, dst, env().tempDir()}), 1},
        {"empty source", args({qa, src, empty, dst, env().tempDir()}), 2},
        {"empty source, no minimum", args({qa, src, empty, dst, env().tempDir(), QStringLiteral("--minimum-candidates"), QStringLiteral("0")}), 1},
        {"destination inside the source", args({qa, src, source, dst, source + QStringLiteral("/out")}), 1},
        {"destination on the source's file system", args({qa, src, source, dst, env().makeDir(QStringLiteral("beside"))}), 1},
        {"name filter matches nothing", args({qa, src, source, dst, env().tempDir(), QStringLiteral("--only-name"), QStringLiteral("b.jpg")}), 4},
        {"cancelled, but the scan was too small to notice", args({qa, src, source, dst, env().tempDir(), QStringLiteral("--cancel-during-scan")}), 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecoveryQAAcceptance::runIfRequested(c.arguments), c.status) << c.what;
}

TEST_F(RecoveryRunnersTest, DeletedRunnersStatuses)
{
    const QString out = env().tempDir() + QStringLiteral("/out");
    // exFAT: the first free candidate is a PNG (status 5); with a reused run only (status 3).
    ExFATImageBuilder pngFirst;
    ExFATImageBuilder::FileOptions deleted;
    deleted.deleted = true;
    pngFirst.addFile(QStringLiteral("big.png"), FATImageTools::png(64), pngFirst.rootCluster(), deleted);
    const QString pngImage = env().tempDir() + QStringLiteral("/png.img");
    ASSERT_TRUE(pngFirst.writeTo(pngImage));
    const QString exfat = QStringLiteral("--exfat-deleted-recovery-qa");
    EXPECT_EQ(ExFATDeletedRecoveryQAAcceptance::runIfRequested(args({exfat, QStringLiteral("--image"), pngImage, QStringLiteral("--destination"), out})), 5);
    EXPECT_EQ(ExFATDeletedRecoveryQAAcceptance::runIfRequested(args({exfat, QStringLiteral("--image"), pngImage, QStringLiteral("--destination"), out,
                                                                     QStringLiteral("--minimum-candidates"), QStringLiteral("2")})), 2);

    ExFATImageBuilder reused;
    const auto entry = reused.addFile(QStringLiteral("a.jpg"), FATImageTools::jpeg(8), reused.rootCluster(), deleted);
    reused.setAllocated(entry.firstCluster, true);
    const QString reusedImage = env().tempDir() + QStringLiteral("/reused.img");
    ASSERT_TRUE(reused.writeTo(reusedImage));
    EXPECT_EQ(ExFATDeletedRecoveryQAAcceptance::runIfRequested(args({exfat, QStringLiteral("--image"), reusedImage, QStringLiteral("--destination"), out})), 3);

    // The FAT32 runner refuses an exFAT image as an engine error, and a missing image too.
    const QString fat = QStringLiteral("--deleted-recovery-qa");
    EXPECT_EQ(DeletedRecoveryQAAcceptance::runIfRequested(args({fat, QStringLiteral("--image"), reusedImage, QStringLiteral("--destination"), out})), 1);
    EXPECT_EQ(DeletedRecoveryQAAcceptance::runIfRequested(args({fat, QStringLiteral("--image"), env().tempDir() + QStringLiteral("/none.img"), QStringLiteral("--destination"), out})), 1);
}
