/*
 * Checks the ZIP directory reader and the single-entry copier against Python's zipfile, with unzip
 * as a further judge of streamed archives. Archives are built, partly damaged in memory, written
 * to disk and read back through readZipDirectory. pythonDirectory() and ours() bring both readings
 * to the same tuples, so one comparison covers names, checksums, sizes and order. Entries the
 * reader returns go to writeSingleEntryArchive together with the file they came from, since their
 * header offsets hold for that file alone.
 */
#include "RepairFixtures.h"

#include "repair/ZipDirectory.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace sorvane::test {
namespace {

namespace Engine = ZadiDezurEziEngine;

class ZipDirectoryTest : public RepairTest {
protected:
    // (name, CRC-32, size) of each entry as Python's zipfile reads the directory.
    QList<std::tuple<QString, quint32, quint64>> pythonDirectory(const QString& archive)
    {
        const QString script = QStringLiteral(
            "import json, sys, zipfile\n"
            "with zipfile.ZipFile(sys.argv[1]) as z:\n"
            "    print(json.dumps([[i.filename, i.CRC, i.file_size] for i in z.infolist()]))\n");
        QByteArray output;
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and does
        // not compile in a function with a result. If no JSON is printed, the list comes back
        // empty.
        EXPECT_EQ(runTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, archive}, {}, &output), 0);
        QList<std::tuple<QString, quint32, quint64>> entries;
        // Read as doubles because a CRC-32 can exceed int: 0xFFFFFFFF would not survive toInt(),
        // while a double holds whole numbers exactly up to 2^53.
        for (const QJsonValue& entry : QJsonDocument::fromJson(output).array())
            entries.append({entry.toArray().at(0).toString(), quint32(entry.toArray().at(1).toDouble()),
                            quint64(entry.toArray().at(2).toDouble())});
        return entries;
    }

    static QList<std::tuple<QString, quint32, quint64>> ours(const QList<Engine::ZipDirectoryEntry>& entries)
    {
        QList<std::tuple<QString, quint32, quint64>> list;
        for (const auto& entry : entries)
            list.append({entry.name, entry.crc32, entry.size});
        return list;
    }
};

// The directory as an independent reader sees it, wherever the archive lies in
// the file; whatever does not add up gives nothing, never a read past the file.
TEST_F(ZipDirectoryTest, ReadsWhatAnotherReaderReadsAndRefusesWhatDoesNotAddUp)
{
    const FileList files = {{QStringLiteral("a.txt"), QByteArray("alpha ").repeated(50)},
                            {QStringLiteral("sub/b.bin"), QByteArray(3000, 'b')},
                            {QStringLiteral("c.txt"), "gamma"}};
    const QString plain = makeZip(path(QStringLiteral("plain.zip")), files);
    const QByteArray bytes = contents(plain);
    const qsizetype end = bytes.lastIndexOf("PK\x05\x06");
    const qsizetype directory = bytes.indexOf("PK\x01\x02");
    ASSERT_GT(end, directory);
    // Returns a copy with one field overwritten, lowest byte first, and leaves bytes intact for
    // the next case. Value 9 with width 2 writes 09 00.
    const auto withField = [&](qsizetype at, quint32 value, int width) {
        QByteArray changed = bytes;
        for (int i = 0; i < width; ++i)
            changed[at + i] = char((value >> (8 * i)) & 0xFF);
        return changed;
    };
    const qsizetype lastRecord = bytes.lastIndexOf("PK\x01\x02");

    struct Case {
        const char* what;
        QByteArray bytes;
        bool readable;
    };
    // The first three must read like the intact archive, the others must give no result. At 10 and
    // 12 the end record holds its entry count and directory size; at 28 a central record holds its
    // name length, so 0xFFFF claims 65535 bytes after the last record's fixed part.
    const std::vector<Case> cases = {
        {"intact", bytes, true},
        {"junk before it", QByteArray(4096, 'J') + bytes, true},
        {"junk after it", bytes + QByteArray(1000, 'J'), true},
        {"cut inside the directory", bytes.left(directory + 20), false},
        {"no end record", bytes.left(end), false},
        {"a directory larger than the file", withField(end + 12, 0xFFFFFFF0u, 4), false},
        {"more entries than the directory holds", withField(end + 10, 9, 2), false},
        {"a name running past the directory", withField(lastRecord + 28, 0xFFFF, 2), false},
    };
    // Read once, from the intact archive: the copies with junk around them are held to this same
    // list.
    const auto expected = pythonDirectory(plain);
    ASSERT_EQ(expected.size(), 4); // sub/ is an entry of its own
    for (const Case& c : cases) {
        const QString file = env().writeFile(path(QStringLiteral("case.zip")), c.bytes);
        const auto read = Engine::readZipDirectory(file, 100);
        ASSERT_EQ(read.has_value(), c.readable) << c.what;
        if (!read)
            continue;
        EXPECT_EQ(ours(*read), expected) << c.what;
        // Each entry's local header is where the directory says, and the entry
        // copied alone is whole to another reader.
        for (const Engine::ZipDirectoryEntry& entry : *read) {
            // The offset counts from the start of the file, not of the archive: behind 4096 bytes
            // of junk, an entry recorded at N must come back as N + 4096.
            EXPECT_EQ(c.bytes.mid(entry.localHeaderOffset, 4), QByteArray("PK\x03\x04")) << c.what;
            // A folder has no counterpart in files, so the lookup below would fail for sub/.
            if (entry.isFolder())
                continue;
            const QString single = path(QStringLiteral("single.zip"));
            // The path is reused, so the previous copy goes first; what Python opens was then
            // written in this pass.
            QFile::remove(single);
            ASSERT_TRUE(Engine::writeSingleEntryArchive(file, entry, single)) << c.what;
            const std::optional<FileList> held = zipEntriesByPython(single);
            ASSERT_TRUE(held.has_value()) << c.what;
            ASSERT_EQ(held->size(), 1) << c.what;
            EXPECT_EQ(held->first().first, entry.name) << c.what;
            const auto original = std::find_if(files.begin(), files.end(), [&](const auto& f) { return f.first == entry.name; });
            ASSERT_NE(original, files.end());
            EXPECT_EQ(held->first().second, original->second) << c.what;
        }
    }
    // Four entries against a limit of 3: the whole read is refused, not cut to the first three.
    EXPECT_FALSE(Engine::readZipDirectory(plain, 3).has_value()) << "above the entry limit";

    // A local header the directory places past the file costs that entry alone.
    const QString beyond = env().writeFile(path(QStringLiteral("beyond.zip")), withField(lastRecord + 42, 0x7FFFFFF0u, 4));
    // The directory itself still adds up, so reading succeeds; the bad position shows when the
    // entry is copied.
    const auto read = Engine::readZipDirectory(beyond, 100);
    ASSERT_TRUE(read.has_value());
    EXPECT_FALSE(Engine::writeSingleEntryArchive(beyond, read->last(), path(QStringLiteral("beyond-single.zip"))));
    EXPECT_TRUE(Engine::writeSingleEntryArchive(beyond, read->first(), path(QStringLiteral("first-single.zip"))));
}

// An archive in the 64-bit form reads the same as the ordinary one.
TEST_F(ZipDirectoryTest, TheSixtyFourBitFormReadsTheSame)
{
    const QString folder = makeTree(path(QStringLiteral("z64")), {{QStringLiteral("a.txt"), "alpha"}, {QStringLiteral("b.txt"), "beta"}});
    const QString archive = path(QStringLiteral("z64.zip"));
    // Told to, zip writes the 64-bit records, its end record included.
    ASSERT_EQ(runTool(QStringLiteral("/usr/bin/zip"), {QStringLiteral("-q"), QStringLiteral("-fz"), archive, QStringLiteral("a.txt"),
                                                       QStringLiteral("b.txt")},
                      folder),
              0);
    // Without the signature of the 64-bit end record, the comparison would merely repeat the
    // ordinary form.
    ASSERT_TRUE(contents(archive).contains("PK\x06\x06"));
    const auto read = Engine::readZipDirectory(archive, 100);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(ours(*read), pythonDirectory(archive));

    // Written to a stream, each entry's sizes follow its data; copied alone,
    // each is still whole to unzip and to another reader.
    QByteArray streamed;
    // On standard output zip cannot go back to a header already written and fill in the sizes.
    ASSERT_EQ(runTool(QStringLiteral("/usr/bin/zip"), {QStringLiteral("-q"), QStringLiteral("-"), QStringLiteral("a.txt"),
                                                       QStringLiteral("b.txt")},
                      folder, &streamed),
              0);
    const QString piped = env().writeFile(path(QStringLiteral("streamed.zip")), streamed);
    const auto entries = Engine::readZipDirectory(piped, 100);
    ASSERT_TRUE(entries.has_value());
    EXPECT_EQ(ours(*entries), pythonDirectory(piped));
    for (const Engine::ZipDirectoryEntry& entry : *entries) {
        // Guards the sample: with sizes written up front, the copies below would not exercise this
        // form.
        ASSERT_NE(entry.flags & 0x8, 0) << "sizes after the data";
        const QString single = path(QStringLiteral("streamed-") + entry.name + QStringLiteral(".zip"));
        ASSERT_TRUE(Engine::writeSingleEntryArchive(piped, entry, single));
        // With -t unzip decompresses the entry and checks its CRC, so exit code 0 speaks for the
        // data, not just the headers.
        EXPECT_EQ(runTool(QStringLiteral("/usr/bin/unzip"), {QStringLiteral("-tqq"), single}), 0);
        const std::optional<FileList> held = zipEntriesByPython(single);
        ASSERT_TRUE(held.has_value());
        EXPECT_EQ(*held, (FileList{{entry.name, entry.name == QLatin1String("a.txt") ? QByteArray("alpha") : QByteArray("beta")}}));
    }
}

} // namespace
} // namespace sorvane::test
