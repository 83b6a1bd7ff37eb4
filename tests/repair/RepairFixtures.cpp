#include "RepairFixtures.h"

#include "platform/Locations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

namespace sorvane::test {

void RepairTest::SetUp()
{
    IsolatedTest::SetUp();
    platform::Locations::setMainBundlePathForTesting(QString());
}

void RepairTest::TearDown()
{
    platform::Locations::setMainBundlePathForTesting(QString());
    IsolatedTest::TearDown();
}

void RepairTest::installTools(const QStringList& names)
{
    const QString bundle = path(QStringLiteral("Sorvane.app"));
    const QString tools = bundle + QStringLiteral("/Contents/Resources/Tools");
    QDir().mkpath(tools);
    for (const QString& name : names)
        QFile::link(QStringLiteral("/usr/bin/") + name, tools + QLatin1Char('/') + name);
    platform::Locations::setMainBundlePathForTesting(bundle);
}

QString RepairTest::makeTree(const QString& folder, const FileList& files)
{
    QDir().mkpath(folder);
    for (const auto& [name, bytes] : files) {
        if (name.endsWith(QLatin1Char('/')))
            QDir().mkpath(folder + QLatin1Char('/') + name);
        else
            env().writeFile(folder + QLatin1Char('/') + name, bytes);
    }
    return folder;
}

int RepairTest::runTool(const QString& program, const QStringList& arguments, const QString& workingFolder,
                        QByteArray* output, Channels channels)
{
    QProcess process;
    process.setProcessChannelMode(channels == Channels::both ? QProcess::MergedChannels
                                                             : QProcess::ForwardedErrorChannel);
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    process.start(program, arguments);
    if (!process.waitForStarted() || !process.waitForFinished(120000))
        return -1;
    if (output)
        *output = process.readAll();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QString RepairTest::zipFolder(const QString& folder, const QString& archive)
{
    QFile::remove(archive);
    QDir().mkpath(QFileInfo(archive).path());
    const int status = runTool(QStringLiteral("/usr/bin/zip"), {QStringLiteral("-q"), QStringLiteral("-r"),
                                                                QStringLiteral("-y"), QStringLiteral("-X"), archive,
                                                                QStringLiteral(".")},
                               folder);
    if (status != 0)
        throw std::runtime_error("zip could not make a fixture archive");
    return archive;
}

QString RepairTest::makeZip(const QString& archive, const FileList& files)
{
    const QString folder = path(QStringLiteral("fixture-") + QFileInfo(archive).fileName());
    QDir(folder).removeRecursively();
    makeTree(folder, files);
    return zipFolder(folder, archive);
}

QString RepairTest::makeOfficeDocument(const QString& archive, bool withMainPart)
{
    const QString extension = QFileInfo(archive).suffix().toLower();
    FileList files = {
        {QStringLiteral("[Content_Types].xml"), QByteArrayLiteral("<?xml version=\"1.0\"?><Types/>")},
        {QStringLiteral("_rels/.rels"), QByteArrayLiteral("<?xml version=\"1.0\"?><Relationships/>")},
        {QStringLiteral("docProps/app.xml"), QByteArrayLiteral("<?xml version=\"1.0\"?><Properties/>")},
    };
    const QString mainPart = extension == QLatin1String("pptx")   ? QStringLiteral("ppt/presentation.xml")
                             : extension == QLatin1String("xlsx") ? QStringLiteral("xl/workbook.xml")
                                                                   : QStringLiteral("word/document.xml");
    if (withMainPart)
        files.append({mainPart, QByteArrayLiteral("<?xml version=\"1.0\"?><document>text</document>")});
    return makeZip(archive, files);
}

void RepairTest::patchBytes(const QString& file, const QByteArray& from, const QByteArray& to)
{
    QByteArray data = contents(file);
    if (from.size() != to.size() || !data.contains(from))
        throw std::runtime_error("patch does not apply");
    data.replace(from, to);
    env().writeFile(file, data);
}

std::optional<FileList> RepairTest::zipEntriesByPython(const QString& archive)
{
    const QString script = QStringLiteral(
        "import base64, json, sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1]) as z:\n"
        "    print(json.dumps([[i.filename, base64.b64encode(z.read(i)).decode()] for i in z.infolist() if not i.is_dir()]))\n");
    QByteArray output;
    if (runTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, archive}, {}, &output) != 0)
        return std::nullopt;
    FileList entries;
    for (const QJsonValue& entry : QJsonDocument::fromJson(output).array())
        entries.append({entry.toArray().at(0).toString(), QByteArray::fromBase64(entry.toArray().at(1).toString().toLatin1())});
    return entries;
}

void RepairTest::damageEntry(const QString& archive, const QString& name, int count)
{
    QByteArray bytes = contents(archive);
    qsizetype at = bytes.indexOf(QByteArray("PK\x03\x04", 4));
    while (at >= 0) {
        const auto field = [&](qsizetype offset) { return quint8(bytes.at(at + offset)) | (quint8(bytes.at(at + offset + 1)) << 8); };
        const qsizetype nameLength = field(26);
        if (bytes.mid(at + 30, nameLength) == name.toUtf8()) {
            const qsizetype data = at + 30 + nameLength + field(28);
            const qsizetype length = field(18) | (qsizetype(field(20)) << 16);
            if (length < count + 2)
                throw std::runtime_error("entry too short to damage");
            for (int i = 0; i < count; ++i)
                bytes[data + length / 2 - count / 2 + i] = char(bytes.at(data + length / 2 - count / 2 + i) ^ 0x5A);
            env().writeFile(archive, bytes);
            return;
        }
        at = bytes.indexOf(QByteArray("PK\x03\x04", 4), at + 4);
    }
    throw std::runtime_error("no such entry to damage");
}

FileList RepairTest::twelveTextEntries()
{
    FileList files;
    for (int i = 0; i < 12; ++i) {
        QByteArray text;
        for (int line = 0; line < 40; ++line)
            text += "file " + QByteArray::number(i) + " line " + QByteArray::number(line * 7919 % 1000) + "\n";
        files.append({QStringLiteral("d%1/f%2.txt").arg(i % 3).arg(i), text});
    }
    return files;
}

void RepairTest::markMadeOnMsDos(const QString& archive)
{
    QByteArray bytes = contents(archive);
    for (qsizetype at = bytes.indexOf(QByteArray("PK\x01\x02", 4)); at >= 0; at = bytes.indexOf(QByteArray("PK\x01\x02", 4), at + 4))
        bytes[at + 5] = '\0';
    env().writeFile(archive, bytes);
}

QByteArray RepairTest::contents(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

QString RepairTest::makeMedia(const QString& file, const QStringList& inputs, double seconds)
{
    QStringList arguments = {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                             QStringLiteral("-y")};
    for (const QString& input : inputs)
        arguments += {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), input};
    arguments += {QStringLiteral("-t"), QString::number(seconds), file};
    if (runTool(QStringLiteral("/usr/bin/ffmpeg"), arguments) != 0)
        throw std::runtime_error("ffmpeg could not make a fixture");
    return file;
}

QStringList RepairTest::leftoverWorkFolders()
{
    return QDir(platform::Locations::privateTemporaryDirectory())
        .entryList({QStringLiteral("SorvaneRepair-*")}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

} // namespace sorvane::test
