#include "platform/Locations.h"
#include "RepairMediaFixtures.h"
#include "repair/ZadiDezurEziEngineExtraction.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <sys/stat.h>

using namespace sorvane;
namespace Engine = sorvane::ZadiDezurEziEngine;

namespace {

const QString firstNoteStart = "This is a folder of individually readable contents, not a repaired replacement for the original ";
const QString officeNote = "Office package structure may be incomplete. Files inside this folder (such as media, XML, or attachments) are recovered separately and are not a working Office document.";

test::FileList numberedEntries(int count, const QString& prefix = "file")
{
    test::FileList entries;
    for (int i = 0; i < count; ++i)
        entries.append({QString("%1/%2-%3.txt").arg(i % 2 ? "odd" : "even", prefix).arg(i), QByteArray("content ") + QByteArray::number(i)});
    return entries;
}

class RepairExtractionTest : public test::MediaRepairTest {
protected:

    QString zip(const QString& name, const test::FileList& entries)
    {
        // zip adds ".zip" to a name without an extension; such a fixture is renamed after.
        const QString target = inFolder() + "/" + name;
        const QString made = makeZip(QFileInfo(name).suffix().isEmpty() ? target + ".zip" : target, entries);
        if (made != target)
            QFile::rename(made, target);
        return target;
    }
    static FileRepairDiagnostic extractable(const QString& path, FileRepairKind kind = FileRepairKind::zipArchive)
    {
        return FileRepairDiagnostic{path, kind, QFileInfo(path).size(), {}, false, true, {}, {}, {}};
    }
    QStringList workFolders()
    {
        return QDir(platform::Locations::privateTemporaryDirectory()).entryList({"SorvaneContentRescue-*"}, QDir::AllEntries | QDir::Hidden);
    }
};

TEST_F(RepairExtractionTest, ExtractsEveryReadableEntryWithAReport)
{
    const auto entries = numberedEntries(12);
    const QString source = zip("bundle.zip", entries);
    std::vector<QString> messages;
    const FileRepairOutcome outcome = Engine::extractReadableContents(
        extractable(source), outFolder(), nullptr, [&](RepairProgressStage, double, const QString& m) { messages.push_back(m); });

    EXPECT_EQ(outcome.outputURL, outFolder() + "/bundle-recovered-contents");
    EXPECT_EQ(outcome.state, RepairOutcomeState::partial);
    EXPECT_EQ(outcome.exportKind, RepairExportKind::extractedContents);
    EXPECT_EQ(outcome.message, "Extracted 12 readable files into a separate folder.");
    EXPECT_EQ(outcome.warnings, QStringList{firstNoteStart + "ZIP file."});
    EXPECT_EQ(messages, (std::vector<QString>{"Extracting readable contents", "Writing recovered contents"}));
    for (const auto& [name, bytes] : entries)
        EXPECT_EQ(contents(outcome.outputURL + "/" + name), bytes) << name.toStdString();
    EXPECT_EQ(contents(outcome.outputURL + "/Sorvane-Recovery-Report.txt"), outcome.report.toUtf8());
    // The delivered folder is the user's, not private like the work folder.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(outcome.outputURL).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0777 & ~mask);

    const QStringList lines = outcome.report.split('\n');
    EXPECT_EQ(lines.value(0), "Sorvane Readable Content Recovery Report");
    EXPECT_EQ(lines.value(3), "Recovered folder: bundle-recovered-contents");
    EXPECT_EQ(lines.value(4), "Readable files exported: 12");
    EXPECT_TRUE(lines.contains("Notes:"));
    EXPECT_EQ(lines.value(lines.indexOf("Recovered file list:") + 1), "- even/file-0.txt");
    EXPECT_EQ(lines.last(), "- odd/file-9.txt");
    EXPECT_TRUE(workFolders().isEmpty());
}

TEST_F(RepairExtractionTest, RepeatedExtractionsCountTheFolderNameUp)
{
    const QString source = zip("one.zip", {{"only.txt", "x"}});
    QStringList names;
    for (int i = 0; i < 3; ++i) {
        const FileRepairOutcome outcome = Engine::extractReadableContents(extractable(source), outFolder(), nullptr, {});
        EXPECT_EQ(outcome.message, "Extracted 1 readable file into a separate folder.");
        names.append(QFileInfo(outcome.outputURL).fileName());
    }
    EXPECT_EQ(names, (QStringList{"one-recovered-contents", "one-recovered-contents (2)", "one-recovered-contents (3)"}));
}

TEST_F(RepairExtractionTest, NotesFollowTheSourceKindAndName)
{
    const test::FileList officeParts = {
        {"[Content_Types].xml", "<Types/>"}, {"_rels/.rels", "<Relationships/>"}, {"word/document.xml", "<w:document/>"}};
    struct Case {
        const char* name;
        FileRepairKind kind;
        QStringList notes;
    };
    const Case cases[] = {
        {"letter.docx", FileRepairKind::officeDocument, {firstNoteStart + "DOCX file.", officeNote}},
        {"bundle", FileRepairKind::zipArchive, {firstNoteStart + " file."}},
        {"app.apk", FileRepairKind::zipArchive, {firstNoteStart + "APK file."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = zip(c.name, officeParts);
        const FileRepairOutcome outcome = Engine::extractReadableContents(extractable(source, c.kind), outFolder(), nullptr, {});
        EXPECT_EQ(outcome.warnings, c.notes);
        EXPECT_EQ(outcome.message, "Extracted 3 readable files into a separate folder.");
        EXPECT_TRUE(QFileInfo::exists(outcome.outputURL + "/[Content_Types].xml"));
    }
}

TEST_F(RepairExtractionTest, TheReportListsAtMostFiveHundredNames)
{
    const QString source = zip("many.zip", numberedEntries(503, "n"));
    const FileRepairOutcome outcome = Engine::extractReadableContents(extractable(source), outFolder(), nullptr, {});
    EXPECT_EQ(outcome.message, "Extracted 503 readable files into a separate folder.");
    const QStringList lines = outcome.report.split('\n');
    const qsizetype list = lines.indexOf("Recovered file list:");
    ASSERT_GE(list, 0);
    EXPECT_EQ(lines.size() - list - 1, 501);
    EXPECT_EQ(lines.last(), QString::fromUtf8("- \u2026 3 additional files"));
}

TEST_F(RepairExtractionTest, AnEntryNamedLikeTheReportIsNotOverwritten)
{
    const QString source = zip("named.zip", {{"Sorvane-Recovery-Report.txt", "my own notes"}, {"other.txt", "o"}});
    const FileRepairOutcome outcome = Engine::extractReadableContents(extractable(source), outFolder(), nullptr, {});
    EXPECT_EQ(contents(outcome.outputURL + "/Sorvane-Recovery-Report.txt"), "my own notes");
    EXPECT_EQ(contents(outcome.outputURL + "/Sorvane-Recovery-Report (2).txt"), outcome.report.toUtf8());
    EXPECT_TRUE(outcome.report.contains("\n- Sorvane-Recovery-Report.txt\n"));
    EXPECT_EQ(outcome.message, "Extracted 2 readable files into a separate folder.");
}

TEST_F(RepairExtractionTest, AWildcardInTheNameNeverOpensAnotherArchive)
{
    // unzip would read "[data].zip" as a pattern that "a.zip" matches.
    zip("a.zip", {{"wrong.txt", "from a.zip"}});
    const QString source = zip("[data].zip", {{"right.txt", "from the source"}});
    const FileRepairOutcome outcome = Engine::extractReadableContents(extractable(source), outFolder(), nullptr, {});
    EXPECT_EQ(QFileInfo(outcome.outputURL).fileName(), "[data]-recovered-contents");
    EXPECT_EQ(contents(outcome.outputURL + "/right.txt"), "from the source");
    EXPECT_FALSE(QFileInfo::exists(outcome.outputURL + "/wrong.txt"));
}

TEST_F(RepairExtractionTest, ADamagedDirectoryIsSalvagedFirst)
{
    const QString healthy = zip("healthy.zip", numberedEntries(6));
    QByteArray bytes = contents(healthy);
    // Drop the end-of-central-directory record and part of the directory.
    bytes.chop(60);
    const QString damaged = inFile("damaged.zip", bytes);

    const FileRepairOutcome outcome = Engine::extractReadableContents(extractable(damaged), outFolder(), nullptr, {});
    ASSERT_GE(outcome.warnings.size(), 2);
    EXPECT_EQ(outcome.warnings[1], "The original archive directory was damaged. Sorvane rebuilt a temporary index and extracted only the entries it could list safely.");
    EXPECT_TRUE(QFileInfo::exists(outcome.outputURL + "/even/file-0.txt"));
    EXPECT_EQ(contents(damaged), bytes);
    EXPECT_TRUE(workFolders().isEmpty());
}

TEST_F(RepairExtractionTest, RefusalsAndCancellation)
{
    const QString source = zip("bundle.zip", numberedEntries(2));
    struct Case {
        const char* name;
        FileRepairDiagnostic diagnostic;
        Engine::RepairError::Case errorCase;
        const char* message;
    };
    const Case cases[] = {
        {"pdf", extractable(source, FileRepairKind::pdfDocument), Engine::RepairError::Case::unsupported,
         "Readable-content extraction is currently available for ZIP, APK, and Office packages."},
        {"not allowed", FileRepairDiagnostic{source, FileRepairKind::zipArchive, 1, {}, true, false, {}, {}, {}},
         Engine::RepairError::Case::noRecoverableContent,
         "Sorvane could not find enough ZIP structure to safely look for readable contents."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            Engine::extractReadableContents(c.diagnostic, outFolder(), nullptr, {});
            ADD_FAILURE() << "extraction succeeded";
        } catch (const Engine::RepairError& error) {
            EXPECT_EQ(error.errorCase(), c.errorCase);
            EXPECT_EQ(error.description(), c.message);
        }
    }

    RepairCancellationToken token;
    token.cancel();
    EXPECT_THROW(Engine::extractReadableContents(extractable(source), outFolder(), &token, {}), CancellationError);
    EXPECT_TRUE(workFolders().isEmpty());
    EXPECT_TRUE(QDir(outFolder()).isEmpty());
}

} // namespace

namespace {

TEST(RepairExtractionReportTest, LayoutNotesAndCodePointOrder)
{
    const QString withNotes = Engine::contentExtractionReport("/in/pack.zip", "/out/pack-recovered-contents",
                                                              {"b.txt", "a.txt", "A.txt", "dir/Z.txt"}, {"first", "second"});
    EXPECT_EQ(withNotes, "Sorvane Readable Content Recovery Report\n"
                         "State: Partially recovered\n"
                         "Source: pack.zip\n"
                         "Recovered folder: pack-recovered-contents\n"
                         "Readable files exported: 4\n"
                         "\n"
                         "This folder is not a repaired replacement for the original file. Open the recovered files "
                         "individually and review them before use.\n"
                         "Original file was not modified.\n"
                         "\n"
                         "Notes:\n"
                         "- first\n"
                         "- second\n"
                         "\n"
                         "Recovered file list:\n"
                         "- A.txt\n"
                         "- a.txt\n"
                         "- b.txt\n"
                         "- dir/Z.txt");
    const QString withoutNotes = Engine::contentExtractionReport("/in/pack.zip", "/out/x", {"only"}, {});
    EXPECT_FALSE(withoutNotes.contains("Notes:"));
    EXPECT_TRUE(withoutNotes.endsWith("Original file was not modified.\n\nRecovered file list:\n- only"));
}

} // namespace

// An entry unzip writes with a bad CRC has the listed size but is not the file:
// it is not counted, not delivered, and listed as not recovered.
TEST_F(RepairExtractionTest, OnlyEntriesWrittenWholeCountAsRecovered)
{
    const QString folder = makeTree(path("crc"), {{"good/one.txt", QByteArray("first file")},
                                                  {"bad.bin", QByteArray(4000, 'a')},
                                                  {"two words.txt", QByteArray("second file")}});
    const QString stored = inFolder() + "/stored.zip";
    ASSERT_EQ(runTool("/usr/bin/zip", {"-q", "-r", "-0", "-X", stored, "good", "bad.bin", "two words.txt"}, folder), 0);
    patchBytes(stored, QByteArray(16, 'a'), QByteArray(16, 'z'));

    const FileRepairOutcome outcome = Engine::extractReadableContents(extractable(stored), outFolder(), nullptr, {});
    EXPECT_EQ(outcome.message, "Extracted 2 readable files into a separate folder.");
    EXPECT_EQ(contents(outcome.outputURL + "/good/one.txt"), "first file");
    EXPECT_EQ(contents(outcome.outputURL + "/two words.txt"), "second file");
    EXPECT_FALSE(QFileInfo::exists(outcome.outputURL + "/bad.bin"));
    const QStringList lines = outcome.report.split('\n');
    EXPECT_EQ(lines.value(4), "Readable files exported: 2");
    const qsizetype lost = lines.indexOf("Not recovered (not written whole):");
    ASSERT_GE(lost, 0);
    EXPECT_EQ(lines.value(lost + 1), "- bad.bin");
    EXPECT_FALSE(lines.mid(lines.indexOf("Recovered file list:"), lost - lines.indexOf("Recovered file list:")).contains("- bad.bin"));
    EXPECT_TRUE(outcome.warnings.contains("1 entry was not written whole and not included; see the list at the end of the report."));
    // The report names what was lost in its own words: neither unzip's output
    // nor the private work folder's path.
    const QString work = platform::Locations::privateTemporaryDirectory();
    EXPECT_FALSE(outcome.report.contains(work)) << outcome.report.toStdString();
    EXPECT_FALSE(outcome.report.contains("SorvaneContentRescue"));
    EXPECT_FALSE(outcome.report.contains("bad CRC"));
    EXPECT_TRUE(outcome.warnings.contains("Some archive entries could not be extracted."));
    EXPECT_TRUE(workFolders().isEmpty());
}

namespace {

// The files below a folder (the report left out) with their bytes, in name order.
test::FileList filesBelow(const QString& folder)
{
    test::FileList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString relative = file.mid(folder.size() + 1);
        if (relative.startsWith("Sorvane-Recovery-Report"))
            continue;
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        files.append({relative, f.readAll()});
    }
    std::sort(files.begin(), files.end());
    return files;
}

QStringList notRecoveredNames(const QString& report)
{
    const QStringList lines = report.split('\n');
    const qsizetype lost = lines.indexOf("Not recovered (not written whole):");
    return lost < 0 ? QStringList() : lines.mid(lost + 1);
}

} // namespace

// One entry with a bad CRC costs that entry only: every other file, the last
// one of the archive included, is delivered whole, whatever order unzip's
// messages came in.
TEST_F(RepairExtractionTest, OneDamagedEntryCostsThatEntryOnly)
{
    const test::FileList files = twelveTextEntries();
    for (const bool stored : {false, true}) {
        SCOPED_TRACE(stored ? "stored" : "deflated");
        const QString folder = makeTree(path("twelve"), files);
        const QString source = inFolder() + QString("/twelve-%1.zip").arg(stored);
        QDir().mkpath(inFolder());
        QStringList arguments = {"-q", "-r", "-X"};
        if (stored)
            arguments << "-0";
        ASSERT_EQ(runTool("/usr/bin/zip", arguments << source << "d0" << "d1" << "d2", folder), 0);
        damageEntry(source, "d0/f3.txt", stored ? 1 : 10);

        const FileRepairOutcome outcome = Engine::extractReadableContents(extractable(source), outFolder(), nullptr, {});
        EXPECT_EQ(outcome.message, "Extracted 11 readable files into a separate folder.");
        test::FileList expected = files;
        expected.removeIf([](const auto& file) { return file.first == "d0/f3.txt"; });
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(filesBelow(outcome.outputURL), expected);
        EXPECT_EQ(notRecoveredNames(outcome.report), QStringList{"- d0/f3.txt"});
    }
}

// MS-DOS names with "\" between folders are judged under the path unzip writes.
TEST_F(RepairExtractionTest, BackslashNamesAreRecovered)
{
    const QString source = zip("dos.zip", {{"docs_a.txt", "alpha text"}, {"docs_b.txt", "beta text"}});
    patchBytes(source, "docs_a.txt", "docs\\a.txt");
    patchBytes(source, "docs_b.txt", "docs\\b.txt");
    markMadeOnMsDos(source);
    const FileRepairOutcome outcome = Engine::extractReadableContents(extractable(source), outFolder(), nullptr, {});
    EXPECT_EQ(outcome.message, "Extracted 2 readable files into a separate folder.");
    EXPECT_EQ(filesBelow(outcome.outputURL), (test::FileList{{"docs/a.txt", "alpha text"}, {"docs/b.txt", "beta text"}}));
    EXPECT_TRUE(notRecoveredNames(outcome.report).isEmpty());
}

// Two different entries of one name: every whole version is delivered, the
// duplicate is named, and a damaged version costs only itself.
TEST_F(RepairExtractionTest, EveryWholeVersionOfASharedNameIsKept)
{
    const QByteArray first = QByteArray("first version of the text\n").repeated(8);
    const QByteArray second = QByteArray("second version of the text\n").repeated(8);
    struct Case {
        const char* what;
        const char* damage;
        QList<QByteArray> versions; // the a1 files delivered, in any order
        QByteArray underName;       // the one delivered as a1.txt: the latest whole one
    };
    const std::vector<Case> cases = {
        {"both whole", "", {first, second}, second},
        {"the later one damaged", "second version", {first}, first},
        {"the earlier one damaged", "first version", {second}, second},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = makeTree(path(QString("shared%1").arg(n)), {{"a1.txt", first}, {"a2.txt", second}, {"b.txt", "other"}});
        const QString source = inFolder() + QString("/shared%1.zip").arg(n++);
        QDir().mkpath(inFolder());
        ASSERT_EQ(runTool("/usr/bin/zip", {"-q", "-0", "-X", source, "a1.txt", "a2.txt", "b.txt"}, folder), 0);
        patchBytes(source, "a2.txt", "a1.txt");
        if (*c.damage) {
            QByteArray bytes = contents(source);
            const qsizetype at = bytes.indexOf(c.damage);
            bytes[at + 1] = char(bytes.at(at + 1) ^ 0x20);
            env().writeFile(source, bytes);
        }
        const FileRepairOutcome outcome = Engine::extractReadableContents(extractable(source), outFolder(), nullptr, {});
        QList<QByteArray> delivered;
        for (const auto& [name, bytes] : filesBelow(outcome.outputURL)) {
            if (name != "b.txt")
                delivered.append(bytes);
            else
                EXPECT_EQ(bytes, "other");
        }
        QList<QByteArray> expected = c.versions;
        std::sort(delivered.begin(), delivered.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(delivered, expected);
        EXPECT_EQ(contents(outcome.outputURL + "/a1.txt"), c.underName);
        EXPECT_FALSE(outcome.warnings.filter("Different entries share a name: a1.txt.").isEmpty()) << outcome.warnings.join('|').toStdString();
        EXPECT_EQ(notRecoveredNames(outcome.report), *c.damage ? QStringList{"- a1.txt"} : QStringList{});
    }
}
