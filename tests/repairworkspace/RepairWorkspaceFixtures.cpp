/*
 * Gives a workspace test a fresh AppModel whose file panels, reveals and opens end in the
 * fixture's lists instead of on screen, and makes the damaged files for it. SetUp puts the tools
 * and handlers in place before it creates the model, and TearDown destroys the model before it
 * removes them. The damaged files come in pairs: a whole one under a prefixed name, then a cut or
 * broken copy under the requested name.
 */
#include "RepairWorkspaceFixtures.h"

#include "platform/FileManager.h"

#include <QSettings>

namespace sorvane::test {

void RepairWorkspaceTest::SetUp()
{
    MediaRepairTest::SetUp();
    installTools({QStringLiteral("qpdf"), QStringLiteral("ffmpeg"), QStringLiteral("ffprobe")});
    QSettings().remove(AppModel::languageSettingsKey);
    platform::FilePanels::Chooser chooser;
    chooser.open = [this](const platform::FilePanels::OpenPanel& panel) {
        openPanels.append(panel);
        // takeFirst needs a non-empty list, so a panel opened beyond the prepared answers counts
        // as dismissed.
        return openAnswers.isEmpty() ? QStringList() : openAnswers.takeFirst();
    };
    chooser.save = [this](const platform::FilePanels::SavePanel& panel) {
        savePanels.append(panel);
        return saveAnswer;
    };
    m_panels = std::make_unique<platform::FilePanels::ScopedOverride>(chooser);
    platform::FileManager::setShowItemsHandlerForTesting([this](const QStringList& paths) { revealed.append(paths); });
    platform::FileManager::setOpenItemHandlerForTesting([this](const QString& path) { opened.append(path); });
    model = std::make_unique<AppModel>();
}

void RepairWorkspaceTest::TearDown()
{
    // The handlers capture this fixture, so the model goes while they still stand in for the real
    // ones.
    model.reset();
    platform::FileManager::setShowItemsHandlerForTesting({});
    platform::FileManager::setOpenItemHandlerForTesting({});
    m_panels.reset();
    MediaRepairTest::TearDown();
}

QString RepairWorkspaceTest::brokenXrefPdf(const QString& name)
{
    const QByteArray healthy = makeTextPdf(path(QStringLiteral("healthy-") + name),
                                           {QStringLiteral("First page"), QStringLiteral("Second page")});
    return inFile(name, withBrokenXref(healthy));
}

QString RepairWorkspaceTest::zipWithoutCentralDirectory(const QString& name)
{
    const QString whole = makeZip(path(QStringLiteral("whole-") + name),
                                  {{QStringLiteral("notes/a.txt"), QByteArray(400, 'a')},
                                   {QStringLiteral("notes/b.txt"), QByteArray(300, 'b')},
                                   {QStringLiteral("c.txt"), QByteArray("third entry")}});
    const QByteArray bytes = contents(whole);
    // The cut falls at the first central directory header, so the entries' data stays and the
    // index is gone.
    return inFile(name, bytes.left(bytes.indexOf("PK\x01\x02")));
}

QString RepairWorkspaceTest::mp4CutBeforeIndex(const QString& name)
{
    const QString clip = makeVideo(path(QStringLiteral("whole-") + name), 1);
    return inFile(name, cutBeforeMoov(contents(clip)));
}

QString RepairWorkspaceTest::truncatedJpeg(const QString& name)
{
    const QString whole = makeImage(path(QStringLiteral("whole-") + name), "jpeg", 320, 240);
    const QByteArray bytes = contents(whole);
    // Two thirds of the bytes remain, so the start of the image survives and its end is lost: 9000
    // bytes become 6000.
    return inFile(name, bytes.left(bytes.size() * 2 / 3));
}

bool RepairWorkspaceTest::finished(const QFuture<void>& future)
{
    return waitUntil([&future] { return future.isFinished(); }, 120000);
}

} // namespace sorvane::test
