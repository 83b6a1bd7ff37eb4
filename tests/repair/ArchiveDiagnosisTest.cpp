/*
 * Checks what Engine::diagnose reports for files built during the test: sound ZIP and Office
 * files, and ones that are cut, prefixed, damaged, incomplete or no ZIP at all. The tests look
 * findings up by title and compare their level or detail, then read the flags for repair and for
 * extraction, which are separate: a file can be extractable and still not repairable. Titles and
 * sentences are matched word for word, so a change of wording in the engine has to be made here
 * too.
 */
#include "RepairFixtures.h"

#include "core/ByteCountFormatter.h"
#include "repair/ZadiDezurEziEngine.h"

#include <QFile>

#include <gtest/gtest.h>

namespace sorvane::test {
namespace {

namespace Engine = ZadiDezurEziEngine;

const QString exportSentence = QStringLiteral(
    "Export a rebuilt copy from readable archive entries. If the directory is damaged, Sorvane will attempt a separate ZIP "
    "salvage copy. The original file will not be changed.");
const QString officeSentence = QStringLiteral(
    "A required Office package part is missing or unreadable, so Sorvane will not create an invalid presentation, document, "
    "or workbook. You can still try extracting readable contents.");

// Returns a copy of the first finding with that exact title. An empty result is an answer as well:
// some tests use it to show that a check was not reported at all.
std::optional<RepairFinding> finding(const FileRepairDiagnostic& d, const QString& title)
{
    for (const RepairFinding& f : d.findings) {
        if (f.title == title)
            return f;
    }
    return std::nullopt;
}

// Counts warning and failed alone, so a finding of another level does not make a document look
// damaged.
bool hasProblem(const FileRepairDiagnostic& d)
{
    for (const RepairFinding& f : d.findings) {
        if (f.level == RepairFindingLevel::warning || f.level == RepairFindingLevel::failed)
            return true;
    }
    return false;
}

class ArchiveDiagnosisTest : public RepairTest {
protected:
    // The remainder i % 3 spreads twelve files over three folders, four in each; file 4 becomes
    // folder1/file-4.txt. "content " has 8 bytes, so files 0 to 9 hold 9 bytes and files 10 and 11
    // hold 10. That makes 110 bytes, the sum the healthy test expects.
    FileList twelveFiles()
    {
        FileList files;
        for (int i = 0; i < 12; ++i)
            files.append({QStringLiteral("folder%1/file-%2.txt").arg(i % 3).arg(i), QByteArray("content ") + QByteArray::number(i)});
        return files;
    }
};

TEST_F(ArchiveDiagnosisTest, HealthyZip)
{
    const QString archive = makeZip(path(QStringLiteral("healthy.zip")), twelveFiles());
    // Read before the diagnosis, so the comparison at the end shows that diagnosing did not write
    // to the archive.
    const QByteArray before = contents(archive);
    const FileRepairDiagnostic d = Engine::diagnose(archive);

    EXPECT_EQ(d.kind, FileRepairKind::zipArchive);
    for (const QString& title : {QStringLiteral("Local file headers"), QStringLiteral("Central directory"),
                                 QStringLiteral("End of central directory"), QStringLiteral("Archive safety"),
                                 QStringLiteral("Archive test"), QStringLiteral("Readable entries")}) {
        const auto f = finding(d, title);
        ASSERT_TRUE(f) << qPrintable(title);
        EXPECT_EQ(f->level, RepairFindingLevel::ok) << qPrintable(title) << ": " << qPrintable(f->detail);
    }
    // zip also stores the three folders: 15 entries.
    EXPECT_EQ(finding(d, QStringLiteral("Archive safety"))->detail,
              QStringLiteral("15 entries, ") + ByteCountFormatter::sorvaneString(12 * 9 + 2 * 1) + QStringLiteral(" expanded."));
    EXPECT_EQ(finding(d, QStringLiteral("Readable entries"))->detail, QStringLiteral("15 entries listed."));
    EXPECT_TRUE(d.canAttemptRepair);
    EXPECT_TRUE(d.canExtractReadableContent);
    EXPECT_EQ(d.recommendedAction, exportSentence);
    EXPECT_TRUE(d.archiveReadCheckPassed());
    // Two summary items, the format and the entry count, come first. Just eight more follow
    // although 15 entries are listed, so the preview is cut short.
    ASSERT_EQ(d.previewItems.size(), 2 + 8);
    EXPECT_EQ(d.previewItems.at(0).detail, QStringLiteral("ZIP"));
    EXPECT_EQ(d.previewItems.at(1).detail, QStringLiteral("15 entries detected."));
    EXPECT_EQ(contents(archive), before);
    EXPECT_TRUE(leftoverWorkFolders().isEmpty());
}

TEST_F(ArchiveDiagnosisTest, ValidOfficeDocumentsAreHealthy)
{
    // The fourth name checks that an upper-case extension is still taken as an Office document.
    for (const QString& name : {QStringLiteral("letter.docx"), QStringLiteral("sheet.xlsx"), QStringLiteral("deck.pptx"),
                                QStringLiteral("LOUD.DOCX")}) {
        const FileRepairDiagnostic d = Engine::diagnose(makeOfficeDocument(path(name)));
        EXPECT_EQ(d.kind, FileRepairKind::officeDocument);
        EXPECT_TRUE(d.canAttemptRepair) << qPrintable(name) << ": " << qPrintable(d.recommendedAction);
        EXPECT_FALSE(hasProblem(d)) << qPrintable(name);
        // In a sound document this finding is absent, not present with level ok.
        // [Content_Types].xml works the other way: it is listed, and listed as ok.
        EXPECT_FALSE(finding(d, QStringLiteral("Required Office content")).has_value()) << qPrintable(name);
        ASSERT_TRUE(finding(d, QStringLiteral("[Content_Types].xml"))) << qPrintable(name);
        EXPECT_EQ(finding(d, QStringLiteral("[Content_Types].xml"))->level, RepairFindingLevel::ok);
        // Stays false even for these sound documents, so false here must not be read as a sign of
        // damage.
        EXPECT_FALSE(d.archiveReadCheckPassed());
    }
}

TEST_F(ArchiveDiagnosisTest, OfficeDocumentMissingItsMainPart)
{
    // The false leaves word/document.xml out of the package, which is the part that the findings
    // below name.
    const FileRepairDiagnostic d = Engine::diagnose(makeOfficeDocument(path(QStringLiteral("broken.docx")), false));
    ASSERT_TRUE(finding(d, QStringLiteral("Required Office parts")));
    EXPECT_EQ(finding(d, QStringLiteral("Required Office parts"))->detail,
              QStringLiteral("Cannot create a valid Office copy because these required parts are missing: word/document.xml."));
    EXPECT_EQ(finding(d, QStringLiteral("Required Office content"))->detail,
              QStringLiteral("One or more required Office package parts cannot be decompressed safely."));
    EXPECT_EQ(finding(d, QStringLiteral("word/document.xml"))->level, RepairFindingLevel::warning);
    EXPECT_FALSE(d.canAttemptRepair);
    // The refusal covers rebuilding alone. The parts that are there can still be unpacked, and the
    // recommended sentence says so.
    EXPECT_TRUE(d.canExtractReadableContent);
    EXPECT_EQ(d.recommendedAction, officeSentence);
}

TEST_F(ArchiveDiagnosisTest, NotAZipAtAll)
{
    // 5,000 times the letter n holds no ZIP signature anywhere. The missing local headers count as
    // failed, while the two missing directory records are warnings.
    const FileRepairDiagnostic d = Engine::diagnose(env().writeFile(path(QStringLiteral("noise.zip")), QByteArray(5000, 'n')));
    EXPECT_EQ(finding(d, QStringLiteral("Local file headers"))->level, RepairFindingLevel::failed);
    EXPECT_EQ(finding(d, QStringLiteral("Central directory"))->level, RepairFindingLevel::warning);
    EXPECT_EQ(finding(d, QStringLiteral("End of central directory"))->level, RepairFindingLevel::warning);
    // With no entry list there is nothing to judge, so the finding is left out and does not appear
    // as failed.
    EXPECT_FALSE(finding(d, QStringLiteral("Archive safety")).has_value());
    EXPECT_FALSE(d.canAttemptRepair);
    EXPECT_FALSE(d.canExtractReadableContent);
    EXPECT_EQ(d.recommendedAction,
              QStringLiteral("No readable archive entry list is available, so Sorvane will not extract this archive."));
    EXPECT_EQ(d.previewItems.at(1).detail, QStringLiteral("No entry list available yet."));
}

TEST_F(ArchiveDiagnosisTest, TruncatedAndPrefixedArchives)
{
    const QString archive = makeZip(path(QStringLiteral("whole.zip")), twelveFiles());
    const QByteArray bytes = contents(archive);

    // Cut before the central directory: the local headers remain.
    const QString truncated = env().writeFile(path(QStringLiteral("cut.zip")), bytes.left(bytes.indexOf("PK\x01\x02")));
    // The cut falls at the first central directory signature. The local headers before it are
    // whole, so reading entries stays possible, but repair is not offered without the directory.
    const FileRepairDiagnostic cut = Engine::diagnose(truncated);
    EXPECT_EQ(finding(cut, QStringLiteral("Local file headers"))->level, RepairFindingLevel::ok);
    EXPECT_EQ(finding(cut, QStringLiteral("Central directory"))->level, RepairFindingLevel::warning);
    EXPECT_FALSE(cut.canAttemptRepair);
    EXPECT_TRUE(cut.canExtractReadableContent);

    // A ZIP behind 5,000 bytes of something else.
    const QString prefixed = env().writeFile(path(QStringLiteral("prefixed.bin")), QByteArray(5000, 'p') + bytes);
    const FileRepairDiagnostic behind = Engine::diagnose(prefixed);
    // The signature sits 5,000 bytes in, and under a .bin name the kind stays unknown. The same
    // bytes named .zip below do get their local headers found.
    EXPECT_EQ(behind.kind, FileRepairKind::unknown);
    const QString prefixedZip = env().writeFile(path(QStringLiteral("prefixed.zip")), QByteArray(5000, 'p') + bytes);
    EXPECT_EQ(finding(Engine::diagnose(prefixedZip), QStringLiteral("Local file headers"))->level, RepairFindingLevel::ok);
}

TEST_F(ArchiveDiagnosisTest, UnsafeArchiveNamesItsFirstIssue)
{
    const QString folder = makeTree(path(QStringLiteral("links")), {{QStringLiteral("a"), "data"}});
    // A relative target, so the link points at the file "a" beside it. Even a link that stays
    // inside its own folder has to fail the safety finding.
    QFile::link(QStringLiteral("a"), folder + QStringLiteral("/link"));
    const FileRepairDiagnostic d = Engine::diagnose(zipFolder(folder, path(QStringLiteral("link.zip"))));
    EXPECT_EQ(finding(d, QStringLiteral("Archive safety"))->level, RepairFindingLevel::failed);
    EXPECT_FALSE(d.canAttemptRepair);
    EXPECT_EQ(d.recommendedAction,
              QStringLiteral("This archive contains symbolic links or encrypted entries, which Sorvane does not extract for safety."));
}

TEST_F(ArchiveDiagnosisTest, FailedReadTestAloneDoesNotBlockRepair)
{
    // Damaged data of one stored entry: listed fine, but the test finds a bad CRC.
    const QString folder = makeTree(path(QStringLiteral("crc")), {{QStringLiteral("a.bin"), QByteArray(4000, 'a')},
                                                                  {QStringLiteral("b.bin"), QByteArray("tiny")}});
    // Packed with -0, so the data is stored as it is and the run of "a" bytes can be found and
    // changed in the archive itself.
    const QString stored = path(QStringLiteral("stored.zip"));
    ASSERT_EQ(runTool(QStringLiteral("/usr/bin/zip"), {QStringLiteral("-q"), QStringLiteral("-0"), QStringLiteral("-X"), stored,
                                                      QStringLiteral("a.bin"), QStringLiteral("b.bin")},
                      folder),
              0);
    // Sixteen bytes replace sixteen, so sizes and offsets in the headers still fit. What no longer
    // fits is the CRC, which was computed over the old data.
    patchBytes(stored, QByteArray(16, 'a'), QByteArray(16, 'z'));
    const FileRepairDiagnostic d = Engine::diagnose(stored);
    // A warning and not a failure, which is why repair remains on offer. The read check still has
    // to report that it did not pass.
    EXPECT_EQ(finding(d, QStringLiteral("Archive test"))->level, RepairFindingLevel::warning);
    EXPECT_TRUE(d.canAttemptRepair);
    EXPECT_FALSE(d.archiveReadCheckPassed());
}

} // namespace
} // namespace sorvane::test
