#pragma once

#include "model/AppModel.h"
#include "platform/FilePanels.h"
#include "repair/RepairMediaFixtures.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace sorvane::test {

// The workspace on a model of its own: the file panels answer what the test set,
// reveals and opens are recorded, and no dialog or file manager ever shows.
class RepairWorkspaceTest : public MediaRepairTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The damaged files the workspace is driven with, made now in the sources folder.
    QString brokenXrefPdf(const QString& name = QStringLiteral("report.pdf"));
    QString zipWithoutCentralDirectory(const QString& name = QStringLiteral("photos.zip"));
    QString mp4CutBeforeIndex(const QString& name = QStringLiteral("clip.mp4"));
    QString truncatedJpeg(const QString& name = QStringLiteral("photo.jpg"));

    // Runs the event loop until the future finishes (two minutes at most).
    static bool finished(const QFuture<void>& future);
    const FileRepairJob& job(int index) const { return model->repairJobs().at(index); }

    std::unique_ptr<AppModel> model;
    // What the open panel answers (the next answer first); empty = dismissed.
    QList<QStringList> openAnswers;
    std::optional<QString> saveAnswer;
    QList<platform::FilePanels::OpenPanel> openPanels;
    QList<platform::FilePanels::SavePanel> savePanels;
    QList<QStringList> revealed;
    QStringList opened;

private:
    std::unique_ptr<platform::FilePanels::ScopedOverride> m_panels;
};

} // namespace sorvane::test
