/*
 * Runs Engine::diagnose and Engine::repair on archives built during the test and checks the
 * outcome, the warnings and what the copy holds. Where a copy is expected, the repair helper does
 * the work and also checks that the source kept its bytes and that no temporary files remain.
 * Where a refusal is expected, the engine is called directly, often through errorOf, which turns
 * the error into text to compare. The two tests at the end check the free-space decision and the
 * staging name without any archive.
 */
#include "RepairFixtures.h"

#include "repair/ZadiDezurEziEngine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <gtest/gtest.h>

namespace sorvane::test {
namespace {

namespace Engine = ZadiDezurEziEngine;

const QString officeWarning = QStringLiteral(
    "Office files are rebuilt from readable ZIP package entries. Open the copy in LibreOffice or another office suite to check its content.");

class ArchiveRepairTest : public RepairTest {
protected:
    // Keeps the outcome together with the progress steps in the order they were reported. The
    // fraction is not kept, so tests can compare stages and messages without depending on exact
    // progress values.
    struct Run {
        FileRepairOutcome outcome;
        QList<std::pair<RepairProgressStage, QString>> steps;
    };

    // Diagnoses and repairs `source` into `output`, checking that the source stays as it was.
    Run repair(const QString& source, const QString& output)
    {
        // Read before the diagnosis, so the comparison further down covers both the diagnosis and
        // the repair.
        const QByteArray before = contents(source);
        Run run;
        const FileRepairDiagnostic diagnostic = Engine::diagnose(source);
        // No cancellation token is passed. If repair throws, the exception leaves this helper
        // before the checks below, so tests that expect an error call the engine themselves and
        // look for leftovers on their own.
        run.outcome = Engine::repair(diagnostic, output, nullptr, [&](RepairProgressStage stage, double, const QString& message) {
            run.steps.append({stage, message});
        });
        EXPECT_EQ(contents(source), before);
        EXPECT_TRUE(leftoverWorkFolders().isEmpty());
        EXPECT_TRUE(stagingLeftovers(output).isEmpty());
        return run;
    }

    // Anything a failed or finished repair left beside the output.
    QStringList stagingLeftovers(const QString& output)
    {
        // Matches names such as ".report.docx.sorvane-" followed by more text. QDir::Hidden is
        // needed because a name with a leading dot would otherwise be left out, and QDir::System
        // so that broken links are listed as well. A folder that does not exist also gives an
        // empty list.
        return QDir(QFileInfo(output).path()).entryList({QStringLiteral(".*.sorvane-*")}, QDir::AllEntries | QDir::Hidden | QDir::System);
    }

    QStringList entriesOf(const QString& archive)
    {
        // Sorted so that two archives with the same entries compare equal even when they store
        // them in a different order.
        QStringList entries = Engine::readableArchiveEntries(archive);
        entries.sort();
        return entries;
    }

    QString errorOf(const std::function<void()>& action)
    {
        // Other exceptions pass through, and gtest reports them as a failure. When nothing is
        // thrown the fixed text comes back, which differs from the expected refusals, so a missing
        // error fails the comparison as well.
        try {
            action();
        } catch (const SorvaneError& error) {
            return error.description();
        }
        return QStringLiteral("(no error)");
    }
};

TEST_F(ArchiveRepairTest, HealthyZipRebuildsIntoAValidCopy)
{
    FileList files;
    for (int i = 0; i < 12; ++i)
        files.append({QStringLiteral("top%1/f%2.txt").arg(i % 3).arg(i), QByteArray("x") + QByteArray::number(i)});
    const QString source = makeZip(path(QStringLiteral("in/healthy.zip")), files);
    const QString output = path(QStringLiteral("out/healthy-repaired.zip"));
    // The output folder is made up front, so this test does not rely on repair creating it.
    QDir().mkpath(QFileInfo(output).path());

    const Run run = repair(source, output);
    EXPECT_EQ(run.outcome.state, RepairOutcomeState::repaired);
    EXPECT_TRUE(run.outcome.warnings.isEmpty());
    // The 3 matches the folders top0, top1 and top2 at the top of the archive, not the twelve
    // files in them.
    EXPECT_EQ(run.outcome.message, QStringLiteral("Rebuilt 3 readable archive entries into a new copy."));
    EXPECT_EQ(run.outcome.outputURL, output);
    EXPECT_EQ(run.outcome.exportKind, RepairExportKind::repairedCopy);
    // Compares names alone; the next line has the engine validate the copy itself against the
    // source.
    EXPECT_EQ(entriesOf(output), entriesOf(source));
    EXPECT_TRUE(Engine::validateOutput(output, FileRepairKind::zipArchive, source).ok);
    EXPECT_TRUE(run.outcome.report.contains(QStringLiteral("\nOutput: healthy-repaired.zip\n")));
    EXPECT_TRUE(run.outcome.report.endsWith(QStringLiteral("Warnings: none\nOriginal file was not overwritten.")));

    // The full sequence, so an added, dropped or reworded progress step breaks the comparison
    // below. The stage changes to verifying with the last message alone.
    const QList<std::pair<RepairProgressStage, QString>> expected = {
        {RepairProgressStage::repairing, QStringLiteral("Preparing export")},
        {RepairProgressStage::repairing, QStringLiteral("Extracting readable archive entries")},
        {RepairProgressStage::repairing, QStringLiteral("Rebuilding archive copy")},
        {RepairProgressStage::verifying, QStringLiteral("Verifying exported copy")},
    };
    EXPECT_EQ(run.steps, expected);
}

TEST_F(ArchiveRepairTest, OfficeDocumentsArePartial)
{
    for (const QString& name : {QStringLiteral("letter.docx"), QStringLiteral("sheet.xlsx"), QStringLiteral("deck.pptx")}) {
        const QString source = makeOfficeDocument(path(QStringLiteral("in/") + name));
        const QString output = path(QStringLiteral("copy-") + name);
        const Run run = repair(source, output);
        // These documents are sound, yet the state is partial and not repaired: a rebuilt Office
        // file comes with the standing advice to open it and check.
        EXPECT_EQ(run.outcome.state, RepairOutcomeState::partial) << qPrintable(name);
        EXPECT_EQ(run.outcome.warnings, QStringList{officeWarning}) << qPrintable(name);
        EXPECT_TRUE(Engine::validateOutput(output, FileRepairKind::officeDocument, source).ok);
        // Feeds the copy back into the diagnosis. A package that lost a required part on the way
        // would not be offered for repair again.
        EXPECT_TRUE(Engine::diagnose(output).canAttemptRepair) << qPrintable(name);
    }
}

TEST_F(ArchiveRepairTest, ExtensionlessOutputKeepsItsName)
{
    const QString source = makeZip(path(QStringLiteral("a.zip")), {{QStringLiteral("a.txt"), "alpha"}});
    // Without an extension in the output name, zip would add ".zip" to it. The copy has to end up
    // under exactly the name that was asked for.
    const QString output = path(QStringLiteral("restored"));
    repair(source, output);
    EXPECT_TRUE(QFileInfo(output).isFile());
    EXPECT_FALSE(QFileInfo::exists(output + QStringLiteral(".zip")));
    EXPECT_EQ(entriesOf(output), QStringList{QStringLiteral("a.txt")});
}

TEST_F(ArchiveRepairTest, ExistingOutputIsReplacedOnlyByAValidatedCopy)
{
    // Not a ZIP at all, so it is easy to tell whether the old file or a new copy lies at this
    // path.
    const QString output = env().writeFile(path(QStringLiteral("existing.zip")), "keep me");
    // Refused (unsafe): the old file stays.
    const QString folder = makeTree(path(QStringLiteral("links")), {{QStringLiteral("a"), "data"}});
    QFile::link(QStringLiteral("a"), folder + QStringLiteral("/link"));
    const QString unsafe = zipFolder(folder, path(QStringLiteral("link.zip")));
    // The diagnosis of this archive already advises against repair, but it is passed on all the
    // same. Repair must refuse by itself and not count on the caller to look at canAttemptRepair.
    FileRepairDiagnostic forced = Engine::diagnose(unsafe);
    EXPECT_EQ(errorOf([&] { Engine::repair(forced, output); }),
              QStringLiteral("This archive contains symbolic links or encrypted entries, which Sorvane does not extract for safety."));
    EXPECT_EQ(contents(output), QByteArray("keep me"));
    EXPECT_TRUE(stagingLeftovers(output).isEmpty());

    // A good repair replaces it.
    const QString source = makeZip(path(QStringLiteral("b.zip")), {{QStringLiteral("b.txt"), "beta"}});
    repair(source, output);
    // Reading entries from the path now works, which the text "keep me" could not have allowed, so
    // the old file really was replaced.
    EXPECT_EQ(entriesOf(output), QStringList{QStringLiteral("b.txt")});
}

TEST_F(ArchiveRepairTest, SkippedEntriesAreNamed)
{
    FileList files;
    for (int i = 0; i < 3; ++i)
        files.append({QStringLiteral("f%1.bin").arg(i), QByteArray(3000, char('a' + i))});
    const QString source = makeZip(path(QStringLiteral("skip.zip")), files);
    // Spoil the local header of one entry: it stays listed but cannot be unpacked.
    QByteArray bytes = contents(source);
    // The search starts at 1 because the first local header lies at offset 0. It therefore finds
    // the header of the second entry.
    const qsizetype second = bytes.indexOf("PK\x03\x04", 1);
    // Changes "PK" to "XK" in that one signature. The central directory is untouched, which is why
    // the entry remains in the listing.
    bytes[second] = 'X';
    env().writeFile(source, bytes);

    const Run run = repair(source, path(QStringLiteral("skip-repaired.zip")));
    EXPECT_EQ(run.outcome.state, RepairOutcomeState::partial);
    ASSERT_EQ(run.outcome.warnings.size(), 2);
    EXPECT_FALSE(run.outcome.warnings.at(0).isEmpty());
    // The match stops after "f", so the test does not depend on which of f0, f1 and f2 zip stored
    // second. The first warning is just required to have some text.
    EXPECT_TRUE(run.outcome.warnings.at(1).startsWith(QStringLiteral("Skipped 1 unreadable archive entry: f")));
    // Three entries went in and one could not be unpacked, so the copy holds two.
    EXPECT_EQ(Engine::readableArchiveEntries(path(QStringLiteral("skip-repaired.zip"))).size(), 2);
}

// An entry that fails its own check never reaches the copy under a fresh CRC:
// it is left out and named, and every entry of the copy is what the archive holds.
TEST_F(ArchiveRepairTest, DamagedEntriesAreLeftOutAndNamed)
{
    // The two cases differ in how the damage shows: broken deflated data can fail while unpacking,
    // but a stored entry unpacks to wrong bytes without trouble and is given away by its CRC
    // alone.
    struct Case {
        const char* what;
        bool stored;
        int flipped;
    };
    const FileList files = twelveTextEntries();
    for (const Case& c : {Case{"ten bytes of deflated data", false, 10}, Case{"one byte of a stored entry", true, 1}}) {
        const QString folder = makeTree(path(QStringLiteral("twelve")), files);
        // The flag becomes 0 or 1 in the name, giving twelve-0.zip and twelve-1.zip. Separate
        // names matter because zip adds to an archive that already exists.
        const QString source = path(QStringLiteral("in/twelve-%1.zip").arg(c.stored));
        QDir().mkpath(QFileInfo(source).path());
        QStringList arguments = {QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("-X")};
        if (c.stored)
            arguments << QStringLiteral("-0");
        ASSERT_EQ(runTool(QStringLiteral("/usr/bin/zip"), arguments << source << QStringLiteral("d0") << QStringLiteral("d1") << QStringLiteral("d2"), folder), 0);
        damageEntry(source, QStringLiteral("d0/f3.txt"), c.flipped);
        // Makes sure that the damage took effect. If unzip still accepted the archive, the checks
        // below would say nothing about damaged entries.
        ASSERT_NE(runTool(QStringLiteral("/usr/bin/unzip"), {QStringLiteral("-tqq"), source}), 0) << c.what;

        const QString output = path(QStringLiteral("out/twelve-%1-repaired.zip").arg(c.stored));
        QDir().mkpath(QFileInfo(output).path());
        const Run run = repair(source, output);
        EXPECT_EQ(run.outcome.state, RepairOutcomeState::partial) << c.what;
        EXPECT_TRUE(run.outcome.warnings.contains(QStringLiteral("Left out 1 damaged entry: d0/f3.txt."))) << c.what;
        // Skipped and left out are separate reports. An entry that failed its check must be named
        // once, as damaged, and not a second time as unreadable.
        EXPECT_TRUE(run.outcome.warnings.filter(QStringLiteral("Skipped")).isEmpty()) << c.what;

        EXPECT_EQ(runTool(QStringLiteral("/usr/bin/unzip"), {QStringLiteral("-tqq"), output}), 0) << c.what;
        // Reads the copy with Python's own ZIP support, so the contents are not judged by the
        // engine that wrote them.
        const std::optional<FileList> copy = zipEntriesByPython(output);
        ASSERT_TRUE(copy.has_value()) << c.what;
        FileList expected = files;
        expected.removeIf([](const auto& file) { return file.first == QLatin1String("d0/f3.txt"); });
        FileList held = *copy;
        std::sort(expected.begin(), expected.end());
        std::sort(held.begin(), held.end());
        EXPECT_EQ(held, expected) << c.what;
    }
}

// With nothing whole to put in it, no copy is made at all.
TEST_F(ArchiveRepairTest, NoCopyWhenNoEntryIsWhole)
{
    const QString source = makeZip(path(QStringLiteral("in/one.zip")), {{QStringLiteral("only.txt"), QByteArray("only text\n").repeated(30)}});
    // Hits the single entry of the archive, so leaving out what is damaged leaves nothing to pack.
    // An empty archive as the result would be wrong; an error is expected.
    damageEntry(source, QStringLiteral("only.txt"), 4);
    const QString output = path(QStringLiteral("one-repaired.zip"));
    EXPECT_EQ(errorOf([&] { Engine::repair(Engine::diagnose(source), output); }),
              QStringLiteral("No archive entry could be read whole, so Sorvane made no copy."));
    EXPECT_FALSE(QFileInfo::exists(output));
    EXPECT_TRUE(stagingLeftovers(output).isEmpty());
    EXPECT_TRUE(leftoverWorkFolders().isEmpty());
}

// An Office document whose required entry fails its check gets no copy, and
// both the diagnosis and the refusal name that entry.
TEST_F(ArchiveRepairTest, OfficeDocumentWithADamagedRequiredPartIsRefusedByName)
{
    const QString source = makeOfficeDocument(path(QStringLiteral("in/letter.docx")));
    // One changed byte in a required part is enough. In a plain ZIP such an entry is left out and
    // the rest is copied, but a document without its main part would not open.
    damageEntry(source, QStringLiteral("word/document.xml"), 1);
    ASSERT_NE(runTool(QStringLiteral("/usr/bin/unzip"), {QStringLiteral("-tqq"), source}), 0);
    const FileRepairDiagnostic diagnostic = Engine::diagnose(source);
    bool named = false;
    // Goes through the findings and accepts any one that has both the title and the part name, so
    // the position in the list does not matter.
    for (const RepairFinding& finding : diagnostic.findings)
        named = named || (finding.title == QLatin1String("Required Office content") && finding.detail.contains(QStringLiteral("word/document.xml")));
    EXPECT_TRUE(named);

    const QString output = path(QStringLiteral("letter-repaired.docx"));
    // The diagnosis that names the damage is handed to repair as it is, and the refusal has to
    // name the same part again.
    const QString refusal = errorOf([&] { Engine::repair(diagnostic, output); });
    EXPECT_EQ(refusal, QStringLiteral("The required Office part word/document.xml is damaged, so Sorvane made no copy that would not open. "
                                      "You can still extract the readable contents."));
    EXPECT_FALSE(QFileInfo::exists(output));
    EXPECT_TRUE(stagingLeftovers(output).isEmpty());
    EXPECT_TRUE(leftoverWorkFolders().isEmpty());
}

// Names written by MS-DOS tools with "\" between folders come back under the
// path unzip writes, and are not called skipped.
TEST_F(ArchiveRepairTest, BackslashNamesAreRecoveredNotSkipped)
{
    const QString source = makeZip(path(QStringLiteral("in/dos.zip")), {{QStringLiteral("docs_a.txt"), "alpha text"},
                                                                       {QStringLiteral("docs_b.txt"), "beta text"}});
    // An underscore holds the place of the backslash while the archive is built. "docs_a.txt" and
    // the new name both have 10 bytes, so the name lengths and offsets in the headers stay right.
    patchBytes(source, "docs_a.txt", "docs\\a.txt");
    patchBytes(source, "docs_b.txt", "docs\\b.txt");
    // The origin recorded for the entries matters: unzip takes "\" as a folder separator in names
    // that come from MS-DOS. Without the mark the files could be unpacked under names that contain
    // the backslash itself.
    markMadeOnMsDos(source);

    const QString output = path(QStringLiteral("dos-repaired.zip"));
    const Run run = repair(source, output);
    // The names on disk now have "/" where the archive lists "\". Comparing the two without
    // allowing for that would report both files as skipped.
    EXPECT_TRUE(run.outcome.warnings.filter(QStringLiteral("Skipped")).isEmpty()) << run.outcome.warnings.join('|').toStdString();
    EXPECT_EQ(run.outcome.state, RepairOutcomeState::repaired) << run.outcome.warnings.join('|').toStdString();
    const std::optional<FileList> copy = zipEntriesByPython(output);
    ASSERT_TRUE(copy.has_value());
    FileList held = *copy;
    std::sort(held.begin(), held.end());
    EXPECT_EQ(held, (FileList{{QStringLiteral("docs/a.txt"), "alpha text"}, {QStringLiteral("docs/b.txt"), "beta text"}}));
}

// Two different entries of one name: the duplicate is named, each version is
// judged on its own, and a whole one is never dropped for the other's damage.
TEST_F(ArchiveRepairTest, EntriesSharingANameAreJudgedOneByOne)
{
    struct Case {
        const char* what;
        const char* damage; // text inside the version to damage, or empty
        QByteArray kept;    // what the copy holds under the name
        bool damagedNamed;
    };
    // The two texts differ in their first word, so either version can be found in the stored
    // archive and the copy shows which one was kept.
    const QByteArray first = QByteArray("first version of the text\n").repeated(8);
    const QByteArray second = QByteArray("second version of the text\n").repeated(8);
    // With both versions whole, the later one wins. With one damaged, the other is kept whether it
    // comes first or second, and the damage is reported.
    const std::vector<Case> cases = {
        {"both whole", "", second, false},
        {"the later one damaged", "second version", first, true},
        {"the earlier one damaged", "first version", second, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString folder = makeTree(path(QStringLiteral("shared%1").arg(n)), {{QStringLiteral("a1.txt"), first},
                                                                                 {QStringLiteral("a2.txt"), second},
                                                                                 {QStringLiteral("b.txt"), "other"}});
        const QString source = path(QStringLiteral("in/shared%1.zip").arg(n));
        QDir().mkpath(QFileInfo(source).path());
        // Naming the files one by one fixes their order, so a1.txt is the earlier entry and a2.txt
        // the later one. Storing without compression keeps their text readable for the edits
        // below.
        ASSERT_EQ(runTool(QStringLiteral("/usr/bin/zip"), {QStringLiteral("-q"), QStringLiteral("-0"), QStringLiteral("-X"), source,
                                                          QStringLiteral("a1.txt"), QStringLiteral("a2.txt"), QStringLiteral("b.txt")},
                          folder),
                  0);
        // Turns two entries into two of the same name, which zip would not write by itself. Both
        // names have six bytes, so the headers still fit.
        patchBytes(source, "a2.txt", "a1.txt");
        // An empty text means that nothing gets damaged, as in the first case.
        if (*c.damage) {
            QByteArray broken = c.damage;
            // Flips one bit of the second letter: "second version" becomes "sEcond version". The
            // length stays the same, so the stored CRC is what no longer agrees.
            broken[1] = char(broken.at(1) ^ 0x20);
            QByteArray bytes = contents(source);
            // Replaces the first occurrence alone. The text is repeated eight times in its entry,
            // and one changed byte is enough to spoil that version.
            bytes.replace(bytes.indexOf(c.damage), broken.size(), broken);
            env().writeFile(source, bytes);
        }
        // The counter moves on here, at its last use, so the folder, source and output of one case
        // share a number.
        const QString output = path(QStringLiteral("shared%1-repaired.zip").arg(n++));
        const Run run = repair(source, output);
        // Partial even when both versions are whole, because a ZIP unpacked to disk can keep just
        // one file under the name and the user has to be told.
        EXPECT_EQ(run.outcome.state, RepairOutcomeState::partial) << c.what;
        EXPECT_FALSE(run.outcome.warnings.filter(QStringLiteral("Different entries share a name: a1.txt.")).isEmpty())
            << c.what << run.outcome.warnings.join('|').toStdString();
        EXPECT_EQ(run.outcome.warnings.contains(QStringLiteral("Left out 1 damaged entry: a1.txt.")), c.damagedNamed) << c.what;
        const std::optional<FileList> copy = zipEntriesByPython(output);
        ASSERT_TRUE(copy.has_value()) << c.what;
        FileList held = *copy;
        std::sort(held.begin(), held.end());
        // The full list must match: one a1.txt with the surviving text, plus b.txt, which the
        // clash must not affect.
        EXPECT_EQ(held, (FileList{{QStringLiteral("a1.txt"), c.kept}, {QStringLiteral("b.txt"), "other"}})) << c.what;
    }
}

TEST_F(ArchiveRepairTest, HiddenEntriesAreRepackedNotReportedSkipped)
{
    // One plain name beside one inside a dot folder. A plain "*" listing of the unpacked files
    // would miss .config, and its entry would then be lost or wrongly called skipped.
    const QString source = makeZip(path(QStringLiteral("hidden.zip")), {{QStringLiteral("visible.txt"), "v"},
                                                                       {QStringLiteral(".config/settings"), "s"}});
    const Run run = repair(source, path(QStringLiteral("hidden-repaired.zip")));
    EXPECT_EQ(run.outcome.state, RepairOutcomeState::repaired);
    EXPECT_EQ(entriesOf(path(QStringLiteral("hidden-repaired.zip"))), entriesOf(source));
}

TEST_F(ArchiveRepairTest, OnlyHiddenEntriesTakeTheSalvagePath)
{
    // With nothing but dot names at the top level, the rebuild of the test above does not happen.
    // The message and the last step below show that the salvage route was taken instead.
    const QString source = makeZip(path(QStringLiteral("dots.zip")), {{QStringLiteral(".one"), "1"}, {QStringLiteral(".two"), "2"}});
    const Run run = repair(source, path(QStringLiteral("dots-salvaged.zip")));
    // Both entries survive, yet the state is partial with two warnings: a salvaged copy is not
    // presented as a full repair.
    EXPECT_EQ(run.outcome.state, RepairOutcomeState::partial);
    EXPECT_EQ(run.outcome.message, QStringLiteral("Salvaged a separate archive copy from readable ZIP entries."));
    EXPECT_EQ(run.outcome.warnings.size(), 2);
    EXPECT_EQ(run.steps.last().second, QStringLiteral("Verifying salvaged archive copy"));
    EXPECT_EQ(entriesOf(path(QStringLiteral("dots-salvaged.zip"))), (QStringList{QStringLiteral(".one"), QStringLiteral(".two")}));
}

TEST_F(ArchiveRepairTest, SalvageOfAnExtensionlessSourceEnds)
{
    // zip would look for "<name>.zip" and then ask for split parts for ever.
    const QString source = makeZip(path(QStringLiteral("whole.zip")), {{QStringLiteral("a.txt"), QByteArray(500, 'a')}});
    const QByteArray bytes = contents(source);
    // The name has no extension and the central directory is cut away, so zip must rebuild the
    // list from the local headers under a name it would not look for.
    const QString cut = env().writeFile(path(QStringLiteral("cut-archive")), bytes.left(bytes.indexOf("PK\x01\x02")));
    const QString workFolder = env().makeDir(QStringLiteral("salvage-work"));
    const CommandOutput run = Engine::salvageArchive(QStringLiteral("/usr/bin/zip"), cut, workFolder + QStringLiteral("/out.zip"),
                                                     nullptr, 60);
    EXPECT_EQ(run.status, 0);
    // Status 0 alone would not show that anything was recovered, so the entry is read back from
    // the salvaged archive.
    EXPECT_EQ(Engine::readableArchiveEntries(workFolder + QStringLiteral("/out.zip")), QStringList{QStringLiteral("a.txt")});
}

TEST_F(ArchiveRepairTest, SourceIsNeverTheOutput)
{
    const QString source = makeZip(path(QStringLiteral("src/same.zip")), {{QStringLiteral("a.txt"), "alpha"}});
    const QByteArray before = contents(source);
    const FileRepairDiagnostic diagnostic = Engine::diagnose(source);
    QFile::link(path(QStringLiteral("src")), path(QStringLiteral("via-link")));
    QFile::link(source, path(QStringLiteral("link-to-source.zip")));
    // QFile::link makes symbolic links here, so the hard link needs the ln tool. It gives the same
    // file a second name with no link to follow.
    ASSERT_EQ(runTool(QStringLiteral("/bin/ln"), {source, path(QStringLiteral("hard.zip"))}), 0);
    const QString refusal = QStringLiteral("Choose a different output path. Sorvane never overwrites the original file.");
    // Five ways to name one file: directly, through "..", through a linked folder, through a
    // linked file and as a hard link. The last has a path of its own after links are resolved, so
    // comparing resolved paths would not catch it.
    for (const QString& output : {source, path(QStringLiteral("src/x/../same.zip")), path(QStringLiteral("via-link/same.zip")),
                                  path(QStringLiteral("link-to-source.zip")), path(QStringLiteral("hard.zip"))}) {
        EXPECT_EQ(errorOf([&] { Engine::repair(diagnostic, output); }), refusal) << qPrintable(output);
    }
    // Checked after all five attempts, because a refusal that came after a first write would still
    // have harmed the source.
    EXPECT_EQ(contents(source), before);
}

TEST_F(ArchiveRepairTest, CancelledTokenComesFirst)
{
    const QString source = makeZip(path(QStringLiteral("c.zip")), {{QStringLiteral("a.txt"), "alpha"}});
    const FileRepairDiagnostic diagnostic = Engine::diagnose(source);
    RepairCancellationToken token;
    token.cancel();
    // The source is passed as the output on purpose. That alone would give the refusal of the test
    // above, so a CancellationError shows that the token is looked at before the paths.
    EXPECT_THROW(Engine::repair(diagnostic, source, &token), CancellationError);
}

TEST_F(ArchiveRepairTest, CancelWhileUnpackingStopsAndCleansUp)
{
    // Large enough that unzip is still at work when the runner first looks at the token.
    QByteArray noise(24 << 20, '\0');
    // Fills the buffer with bytes that look random, so the archive stays large and unpacking takes
    // time. Index 1 gives 2654435761 >> 13 = 324027, of which the low byte 187 is kept. The
    // product is computed in 64 bits and does not overflow for 24 MiB.
    for (qsizetype i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 2654435761u) >> 13);
    const QString source = makeZip(path(QStringLiteral("big.zip")), {{QStringLiteral("noise.bin"), noise}});
    const FileRepairDiagnostic diagnostic = Engine::diagnose(source);
    const QString output = path(QStringLiteral("big-repaired.zip"));
    RepairCancellationToken token;
    EXPECT_THROW(Engine::repair(diagnostic, output, &token,
                                [&](RepairProgressStage, double, const QString& message) {
                                    // Cancels at the message that announces unpacking, not before
                                    // the call, so the engine has already passed its first checks
                                    // and has work in progress to clear away.
                                    if (message == QLatin1String("Extracting readable archive entries"))
                                        token.cancel();
                                }),
                 CancellationError);
    EXPECT_FALSE(QFileInfo::exists(output));
    EXPECT_TRUE(stagingLeftovers(output).isEmpty());
    EXPECT_TRUE(leftoverWorkFolders().isEmpty());
}

TEST_F(ArchiveRepairTest, UnknownKindAndUnreadablePdf)
{
    // Built by hand and not by diagnose, so that repair receives a kind it has no way to handle.
    // The 4 agrees with the length of "text".
    FileRepairDiagnostic unknown{env().writeFile(path(QStringLiteral("u.txt")), "text"), FileRepairKind::unknown, 4, {}, false,
                                 false, {}, {}, {}};
    QStringList messages;
    const QString error = errorOf([&] {
        Engine::repair(unknown, path(QStringLiteral("u-out.txt")), nullptr,
                       [&](RepairProgressStage, double fraction, const QString& message) {
                           messages.append(message + QStringLiteral(" ") + QString::number(fraction));
                       });
    });
    EXPECT_EQ(error, QStringLiteral("This file type is not supported."));
    // One step and no more: the first message is reported at 0.08, then the kind is refused before
    // any other step begins.
    EXPECT_EQ(messages, QStringList{QStringLiteral("Preparing export 0.08")});

    // The same text file under another kind. Repair now takes the PDF route and has to find out
    // from the content that there is nothing to recover.
    FileRepairDiagnostic pdf = unknown;
    pdf.kind = FileRepairKind::pdfDocument;
    // Caught here and not through errorOf, because the case of the error is checked and its text
    // is not. ADD_FAILURE covers the run in which nothing is thrown.
    try {
        Engine::repair(pdf, path(QStringLiteral("p-out.pdf")));
        ADD_FAILURE() << "text is no PDF";
    } catch (const Engine::RepairError& e) {
        EXPECT_EQ(e.errorCase(), Engine::RepairError::Case::noRecoverableContent);
    }
    EXPECT_TRUE(stagingLeftovers(path(QStringLiteral("p-out.pdf"))).isEmpty());
}

TEST(ExportPreflightTest, FreeSpaceDecision)
{
    using Engine::detail::requireFreeSpace;
    // Exactly enough counts as enough. The next line covers free space that could not be
    // determined, which must not block the export.
    EXPECT_NO_THROW(requireFreeSpace(3, 3, QStringLiteral("Out")));
    EXPECT_NO_THROW(requireFreeSpace(3, std::nullopt, QStringLiteral("Out")));
    try {
        // One byte short of 3 GiB. The sizes in the message may round to the same text, so the
        // test checks how it begins and ends and leaves the figures out.
        requireFreeSpace(3221225472, 3221225471, QStringLiteral("Exports"));
        ADD_FAILURE();
    } catch (const Engine::RepairError& e) {
        EXPECT_TRUE(e.description().startsWith(QStringLiteral("Not enough free space for a safe repair export. Need about ")));
        EXPECT_TRUE(e.description().endsWith(QStringLiteral(" free in Exports.")));
    }
}

TEST(ExportPreflightTest, StagingNameKeepsTheExtension)
{
    // The leading dot hides the file, and the ".sorvane-" part is what stagingLeftovers searches
    // for. A change to this form needs the same change in that pattern, or leftovers would go
    // unnoticed.
    const QString staging = Engine::detail::stagingPathBeside(QStringLiteral("/out/report.docx"));
    EXPECT_TRUE(staging.startsWith(QStringLiteral("/out/.report.docx.sorvane-")));
    EXPECT_EQ(Engine::pathExtension(staging), QStringLiteral("docx"));
    // The same output gives a different name on a second call, so two exports to one path do not
    // write into the same staging file.
    EXPECT_NE(staging, Engine::detail::stagingPathBeside(QStringLiteral("/out/report.docx")));
}

} // namespace
} // namespace sorvane::test
