// How long the interface thread stalls when the deleted-file lane publishes its
// candidates into the recovery screen, beside the engine's scan of the same
// image: an exFAT image with 5,000 deleted photos is scanned, its candidates are
// published, then the same candidates repeated to 50,000. Also the stall of one
// tick, of "Select ready" and of the Ready filter at 50,000 rows.
//
// Usage: recovery_list_bench [work-folder]   (default: a new folder in $TMPDIR)
//        QT_QPA_PLATFORM=offscreen works without a display.
#include "model/AppModel.h"
#include "recovery/ExFATDeletedRecoveryEngine.h"
#include "recoveryworkspace/ExternalRecoveryView.h"
#include "support/recovery/ExFATImageBuilder.h"
#include "support/recovery/SimulatedCards.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

using namespace sorvane;
using Candidate = FATDeletedRecoveryEngine::Candidate;

namespace {

constexpr int deletedFiles = 5'000;
constexpr int largeList = 50'000;
constexpr double stallLimitMs = 50.0;

bool writeImage(const QString& path)
{
    test::ExFATImageBuilder builder(65'536, 3, 1);
    const QByteArray jpegStart("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10);
    for (int d = 0; d < 10; ++d) {
        const auto folder = builder.addDirectory(QStringLiteral("DCIM %1").arg(d), builder.rootCluster(), 40);
        for (int f = 0; f < deletedFiles / 10; ++f) {
            test::ExFATImageBuilder::FileOptions options;
            options.deleted = true;
            builder.addFile(QStringLiteral("IMG_%1.JPG").arg(d * 1000 + f, 5, 10, QLatin1Char('0')), jpegStart,
                            folder.firstCluster, options);
        }
    }
    return builder.writeTo(path);
}

// Runs `step` on the interface thread and lets the screen lay itself out and
// paint; returns the milliseconds that took.
double stall(QWidget& view, const std::function<void()>& step)
{
    QElapsedTimer timer;
    timer.start();
    step();
    QCoreApplication::processEvents();
    view.repaint();
    return double(timer.nsecsElapsed()) / 1e6;
}

// The lane's publishing of a finished scan, as the model does it.
void publish(AppModel& model, const QList<Candidate>& candidates, const FATDeletedRecoveryEngine::Report& report)
{
    QSet<QString> preselected;
    for (const Candidate& candidate : candidates) {
        if (preselected.size() >= 20)
            break;
        if (candidate.confidence == FATDeletedRecoveryEngine::Confidence::high && candidate.contentIsValidated)
            preselected.insert(candidate.id);
    }
    model.setDeletedRecoveryCandidates(candidates);
    model.setDeletedRecoveryReport(report);
    model.setSelectedDeletedRecoveryCandidateIDs(preselected);
    model.setDeletedRecoveryScanState(RecoveryScanState::completed());
    model.setDeletedRecoveryStatusText(QStringLiteral("Scan complete · found %1 deleted-file candidate(s)").arg(candidates.size()));
}

void line(const char* what, double milliseconds, double scanMs)
{
    std::printf("%-34s %9.1f ms   engine scan %9.1f ms   ratio %6.3f   %s\n", what, milliseconds, scanMs,
                milliseconds / scanMs, milliseconds <= stallLimitMs ? "within 50 ms" : "OVER 50 ms");
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir scratch;
    const QString work = argc > 1 ? QString::fromLocal8Bit(argv[1]) : scratch.path();
    QDir().mkpath(work);
    const QString image = work + QStringLiteral("/deleted.exfat");
    if (!writeImage(image)) {
        std::fprintf(stderr, "could not write the image\n");
        return 1;
    }

    QElapsedTimer timer;
    timer.start();
    const auto [candidates, report] = ExFATDeletedRecoveryEngine::scanImage(image);
    const double scanMs = double(timer.nsecsElapsed()) / 1e6;
    std::printf("exFAT image with %d deleted photos: %lld candidates\n", deletedFiles, qlonglong(candidates.size()));

    QList<Candidate> many;
    many.reserve(largeList);
    for (int i = 0; many.size() < largeList; ++i) {
        Candidate copy = candidates.at(i % candidates.size());
        copy.id += QStringLiteral("#") + QString::number(i);
        copy.contentIsValidated = copy.isContiguousAndFree = i % 3 != 0;
        many << copy;
    }

    test::SimulatedCards cards;
    const QString folder = work + QStringLiteral("/CARD");
    QDir().mkpath(folder);
    cards.insert({folder, QStringLiteral("sdb1"), QStringLiteral("exfat"), QStringLiteral("CARD")});
    AppModel model;
    ExternalRecoveryView view(model);
    view.resize(1280, 1000);
    view.show();
    model.refreshRecoveryVolumes();
    QCoreApplication::processEvents();
    RecoveryDeepScanCard* card = view.deepScanCard();

    line("publish scan result", stall(view, [&] { publish(model, candidates, report); }), scanMs);
    line("publish 50,000 candidates", stall(view, [&] { publish(model, many, report); }), scanMs);
    line("tick one of 50,000", stall(view, [&] { model.toggleDeletedRecoveryCandidate(many.at(7)); }), scanMs);
    line("Select ready of 50,000", stall(view, [&] { model.selectAllDeletedRecoveryCandidates(); }), scanMs);
    {
        // The same without the screen: what the model's own work costs.
        AppModel bare;
        bare.setDeletedRecoveryCandidates(many);
        QElapsedTimer alone;
        alone.start();
        bare.selectAllDeletedRecoveryCandidates();
        line("  of which the model alone", double(alone.nsecsElapsed()) / 1e6, scanMs);
    }
    line("Ready filter of 50,000", stall(view, [&] { card->setFilter(RecoveryDeepScanCard::DeletedRecoveryFilter::recoverable); }), scanMs);
    line("All filter of 50,000", stall(view, [&] { card->setFilter(RecoveryDeepScanCard::DeletedRecoveryFilter::all); }), scanMs);
    return 0;
}
