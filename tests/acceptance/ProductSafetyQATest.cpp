/*
 * Runs the product safety self-check once as it stands and then with one hook at a time replaced
 * by a faulty one, and compares the exit status and printed lines with fixed texts. The fixture
 * supplies the system hooks with printing redirected into a list, which the tests must clear
 * between runs. The fault table says how many checks still pass before a fault is noticed and
 * which failure line follows. Other tests cover the number reported for a short measurement and
 * temporary folders that cannot be used. Several tests also look for fixture folders left behind.
 */
#include "scanner/AppScannerProductQA.h"

#include "core/SorvaneError.h"
#include "removal/SafetyPolicy.h"
#include "removal/TrashExecutor.h"
#include "support/IsolatedEnvironment.h"
#include "QARunFixtures.h"

#include <QDirIterator>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace sorvane;
using namespace sorvane::AppScanner;
using detail::ProductSafetyQAHooks;
using sorvane::test::PrintedLines;

namespace {

// Order matters: a fault that passes n checks is compared with the first n of these lines, so a
// new or moved check changes the counts in the fault table too.
const QStringList passLines = {
    QStringLiteral("PASS package siblings and hidden files included; symbolic links not followed"),
    QStringLiteral("PASS real scanner preserves personal settings, saved state, scripts and support data by default"),
    QStringLiteral("PASS approval is scoped to eligible shared app bundles and links"),
    QStringLiteral("PASS system cancellation is recognized without retrying authorization"),
};

// Allocated bytes of every regular file under the path, links not followed,
// every name of a file counted; `hidden` says whether dot names are seen.
qint64 naiveWalk(const QString& path, bool hidden)
{
    // Without the Hidden filter a dot folder is neither listed nor entered, so everything below it
    // is missing from the sum as well.
    QDir::Filters filters = QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::System;
    if (hidden)
        filters |= QDir::Hidden;
    qint64 bytes = 0;
    QDirIterator it(path, filters, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // isFile() looks through a link to its target, so the link test is needed to keep linked
        // files out. Nothing remembers files already seen: a file with two names adds its size
        // twice, which the hard-link fault relies on.
        if (!info.isSymLink() && info.isFile())
            bytes += fileSize(info.filePath());
    }
    return bytes;
}

// The real measurement plus the measurement of whatever each link in the tree
// leads to: a walk that follows links.
DiskMeasurement followingLinks(const QString& path)
{
    // Starting from the real measurement keeps its other results as they were; only the byte count
    // grows, by the size of each link's target.
    DiskMeasurement result = directoryMeasurement(path);
    QDirIterator it(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (it.fileInfo().isSymLink())
            result.bytes += directoryMeasurement(it.fileInfo().canonicalFilePath()).bytes;
    }
    return result;
}

// One deliberate defect: inject replaces a single hook, and the other fields say how the run must
// then end.
struct SafetyFault {
    const char* name;
    std::function<void(ProductSafetyQAHooks&)> inject;
    // The PASS lines printed before the failure.
    int passedChecks;
    QString failLine; // a prefix when it ends with ": "
};

const QString osStatusDomain = QStringLiteral("NSOSStatusErrorDomain");

std::vector<SafetyFault> safetyFaults()
{
    using Kind = CleanupCandidate::Kind;
    // Entries follow the order of the checks, so passedChecks rises from 0 to 3. With 0 the
    // failure is the only line printed; with 3 it is the fourth.
    return {
        {"measurement skips hidden names",
         [](ProductSafetyQAHooks& h) { h.measure = [](const QString& p) { return DiskMeasurement {naiveWalk(p, false), true}; }; },
         0, QStringLiteral("FAIL package siblings or hidden files omitted: ")},
        {"measurement follows links",
         [](ProductSafetyQAHooks& h) { h.measure = followingLinks; }, 0, QStringLiteral("FAIL symbolic link followed")},
        {"measurement counts every name of a hard-linked file",
         [](ProductSafetyQAHooks& h) { h.measure = [](const QString& p) { return DiskMeasurement {naiveWalk(p, true), true}; }; },
         0, QStringLiteral("FAIL hard link counted twice")},
        {"missing path measured as an empty complete folder",
         [](ProductSafetyQAHooks& h) {
             // Existing paths still get the real measurement, so the earlier measurement checks
             // hold and only the missing path is answered wrongly, as zero bytes and complete.
             h.measure = [](const QString& p) {
                 return QFileInfo::exists(p) ? directoryMeasurement(p) : DiskMeasurement {0, true};
             };
         },
         0, QStringLiteral("FAIL missing path reported complete")},
        {"preferences preselected",
         [](ProductSafetyQAHooks& h) {
             // Calls the real lookup and alters only its answer, so the candidates are genuine and
             // just the preselection of preferences is wrong.
             h.relatedUsage = [](const QString& id, const QString& name, const std::optional<QString>& home) {
                 RelatedUsage usage = relatedUsage(id, name, home);
                 for (CleanupCandidate& c : usage.candidates)
                     c.defaultSelected = c.defaultSelected || c.kind == Kind::preferences;
                 return usage;
             };
         },
         1, QStringLiteral("FAIL personal settings or data selected by default")},
        {"lookup misses the application scripts",
         [](ProductSafetyQAHooks& h) {
             h.relatedUsage = [](const QString& id, const QString& name, const std::optional<QString>& home) {
                 RelatedUsage usage = relatedUsage(id, name, home);
                 // Expects the same failure line as the preselection fault: the scanner check has
                 // to notice a candidate that is absent, not just one that is ticked.
                 usage.candidates.removeIf([](const CleanupCandidate& c) { return c.kind == Kind::applicationScripts; });
                 return usage;
             };
         },
         1, QStringLiteral("FAIL personal settings or data selected by default")},
        {"approval ignores whether the item is selectable",
         [](ProductSafetyQAHooks& h) {
             // The candidate is taken by value, so forcing it selectable changes a copy, and the
             // real policy then decides on everything else.
             h.mayRequestAdminForRemoval = [](CleanupCandidate c) {
                 c.isSelectable = true;
                 return SafetyPolicy::mayRequestAdminForRemoval(c);
             };
         },
         2, QStringLiteral("FAIL administrator approval scope")},
        {"approval asked for the user's own Applications folder",
         [](ProductSafetyQAHooks& h) {
             // Accepts a selectable bundle or link anywhere outside a /System/ path, so one in a
             // home folder's Applications gets approval too.
             h.mayRequestAdminForRemoval = [](const CleanupCandidate& c) {
                 return c.isSelectable && (c.kind == Kind::appBundle || c.kind == Kind::appLink)
                     && !c.path.contains(QLatin1String("/System/"));
             };
         },
         2, QStringLiteral("FAIL administrator approval scope")},
        {"cancellation seen only on the outer error",
         [](ProductSafetyQAHooks& h) {
             // Looks at the outermost error alone. A cancellation carried inside another error is
             // answered with false, while the same codes on the outer error are still recognized.
             h.isUserCancellation = [](const std::exception& e) {
                 const auto* error = dynamic_cast<const PlatformError*>(&e);
                 return error
                     && ((error->domain() == PlatformError::cocoaDomain && error->code() == 3072)
                         || (error->domain() == osStatusDomain && (error->code() == -128 || error->code() == -60006)));
             };
         },
         3, QStringLiteral("FAIL system cancellation classification")},
        {"every file-write error taken for a cancellation",
         [](ProductSafetyQAHooks& h) {
             // Covers codes 512 to 639 in the Cocoa domain; 640 and everything outside that range
             // go to the real classifier, so true cancellations are still recognized.
             h.isUserCancellation = [](const std::exception& e) {
                 const auto* error = dynamic_cast<const PlatformError*>(&e);
                 if (error && error->domain() == PlatformError::cocoaDomain && error->code() >= 512 && error->code() < 640)
                     return true;
                 return TrashExecutor::isUserCancellation(e);
             };
         },
         3, QStringLiteral("FAIL system cancellation classification")},
    };
}

class ProductSafetyQA : public sorvane::test::IsolatedTest {
protected:
    // Returns fresh system hooks on each call, so one injected fault does not carry over to the
    // next case. The sink points at this fixture's list, so the hooks must not outlive the
    // fixture.
    ProductSafetyQAHooks hooks()
    {
        ProductSafetyQAHooks h = ProductSafetyQAHooks::system();
        h.printLine = printed.sink();
        return h;
    }
    // Searches the whole temporary folder, subfolders and hidden names included, so a fixture root
    // left deeper down is found too. An empty list means that the run removed what it made.
    QStringList fixtureRootsLeft() const
    {
        QStringList left;
        QDirIterator it(QDir::tempPath(), {QStringLiteral("Sorvane-ProductSafety-*")}, QDir::AllEntries | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            left << it.next();
        return left;
    }
    PrintedLines printed;
};

} // namespace

TEST_F(ProductSafetyQA, AllFourChecksPassOnTheRealScannerAndRulesAndLeaveNothing)
{
    EXPECT_EQ(detail::runProductSafetyQA(hooks()), 0);
    EXPECT_EQ(printed.lines, passLines);
    EXPECT_TRUE(fixtureRootsLeft().isEmpty()) << fixtureRootsLeft().join(QLatin1Char(' ')).toStdString();
}

TEST_F(ProductSafetyQA, EachBrokenPropertyEndsTheRunWithItsFailLine)
{
    for (const SafetyFault& fault : safetyFaults()) {
        SCOPED_TRACE(fault.name);
        // The list is shared by all faults in this loop; without clearing it, the lines of the
        // previous run would be counted again.
        printed.lines.clear();
        ProductSafetyQAHooks h = hooks();
        fault.inject(h);
        EXPECT_EQ(detail::runProductSafetyQA(h), 1);
        // The run must stop at its first failure, hence exactly one line beyond the passed ones.
        // This has to be an assertion that returns, because last() below needs a list that is not
        // empty.
        ASSERT_EQ(printed.lines.size(), fault.passedChecks + 1) << printed.lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(printed.lines.mid(0, fault.passedChecks), passLines.mid(0, fault.passedChecks));
        const QString last = printed.lines.last();
        // Some failure lines end in a value that varies, such as a byte count, so for these only
        // the text before it is compared.
        if (fault.failLine.endsWith(QLatin1String(": ")))
            EXPECT_TRUE(last.startsWith(fault.failLine)) << last.toStdString();
        else
            EXPECT_EQ(last, fault.failLine);
        EXPECT_TRUE(fixtureRootsLeft().isEmpty());
    }
}

TEST_F(ProductSafetyQA, AShortMeasurementIsReportedWithTheNumberMeasured)
{
    qint64 measured = -1;
    ProductSafetyQAHooks h = hooks();
    // Keeps the latest result by reference. The run ends at the failing check, so the last number
    // measured is the one its failure line must show.
    h.measure = [&](const QString& p) {
        measured = naiveWalk(p, false);
        return DiskMeasurement {measured, true};
    };
    EXPECT_EQ(detail::runProductSafetyQA(h), 1);
    // At least 1 MiB must have been counted, which rules out the initial -1 and an empty walk: the
    // reported number is a real partial sum.
    ASSERT_GE(measured, 1048576);
    EXPECT_EQ(printed.lines, QStringList {QStringLiteral("FAIL package siblings or hidden files omitted: ") + QString::number(measured)});
}

TEST_F(ProductSafetyQA, ATemporaryFolderThatCannotHoldTheFixturesFailsWithTheSystemsText)
{
    // A file where the temporary folder should be: nothing can be made in it.
    const QString blocked = env().writeFile(env().root() + QStringLiteral("/not-a-folder"), "x");
    const struct {
        const char* name;
        std::function<QString(QString*)> temporaryFolder;
    } cases[] = {
        {"no private temporary folder", [&](QString* error) {
             // The variable points at the plain file only while the system hook is called. It is
             // restored before returning, because later code in this process finds its temporary
             // folder through it.
             qputenv("TMPDIR", QFile::encodeName(blocked));
             const QString folder = ProductSafetyQAHooks::system().temporaryFolder(error);
             qputenv("TMPDIR", QFile::encodeName(env().tempDir()));
             return folder;
         }},
        {"root cannot be created", [&](QString*) { return blocked; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        printed.lines.clear();
        ProductSafetyQAHooks h = hooks();
        h.temporaryFolder = c.temporaryFolder;
        EXPECT_EQ(detail::runProductSafetyQA(h), 1);
        ASSERT_EQ(printed.lines.size(), 1);
        EXPECT_TRUE(printed.lines.first().startsWith(QLatin1String("FAIL product safety fixtures: ")));
        // Being longer than the prefix shows that a reason follows it; the wording depends on the
        // system and is not compared.
        EXPECT_GT(printed.lines.first().size(), QStringLiteral("FAIL product safety fixtures: ").size());
    }
    // Cleaning up after the failed runs must not remove or replace the path that was handed in as
    // the temporary folder.
    EXPECT_TRUE(QFileInfo(blocked).isFile());
}
