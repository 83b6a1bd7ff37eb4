// Adds a few hundred files to the repair queue with the File Repair screen shown,
// and measures the longest stall of the GUI thread while they are diagnosed,
// beside the time the engine alone takes for the same files, in one run.
//
//   bench_repairworkspace [files]     (default 500; a third each PNG, PDF, ZIP)
//
// Runs in a temporary home of its own; set QT_QPA_PLATFORM=offscreen without a display,
// and SORVANE_BENCH_TRACE=1 to list every gap over 30 ms.

#include "model/AppModel.h"
#include "platform/TaskPool.h"
#include "repair/ZadiDezurEziEngine.h"
#include "repairworkspace/ZadiDezurEziView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <cstdio>
#include <functional>

using namespace sorvane;

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

QByteArray minimalPdf(int n)
{
    const QByteArray content = "BT /F1 12 Tf 20 50 Td (Page " + QByteArray::number(n) + ") Tj ET";
    QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

QStringList makeFiles(const QString& folder, int count)
{
    QDir().mkpath(folder);
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString zipSource = folder + QStringLiteral("/zip-source");
    QDir().mkpath(zipSource);
    writeFile(zipSource + QStringLiteral("/a.txt"), QByteArray(2000, 'a'));
    writeFile(zipSource + QStringLiteral("/b.txt"), QByteArray(900, 'b'));
    const QString archive = folder + QStringLiteral("/template.zip");
    QProcess zip;
    zip.setWorkingDirectory(zipSource);
    zip.start(QStringLiteral("/usr/bin/zip"), {QStringLiteral("-q"), QStringLiteral("-r"), archive, QStringLiteral(".")});
    if (!zip.waitForFinished(-1) || zip.exitCode() != 0) {
        std::fprintf(stderr, "zip could not make the template archive\n");
        std::exit(1);
    }
    QFile templateFile(archive);
    templateFile.open(QIODevice::ReadOnly);
    const QByteArray zipBytes = templateFile.readAll();

    QStringList files;
    for (int i = 0; i < count; ++i) {
        QString path;
        switch (i % 3) {
        case 0:
            path = folder + QStringLiteral("/picture-%1.png").arg(i);
            image.save(path, "png");
            break;
        case 1:
            path = folder + QStringLiteral("/document-%1.pdf").arg(i);
            writeFile(path, minimalPdf(i));
            break;
        default:
            path = folder + QStringLiteral("/archive-%1.zip").arg(i);
            writeFile(path, zipBytes);
            break;
        }
        files << path;
    }
    return files;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir root;
    // Nothing of the real home: settings, history and work folders stay in here.
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "TMPDIR"})
        qputenv(name, root.path().toUtf8() + '/' + QByteArray(name).toLower());
    qputenv("XDG_RUNTIME_DIR", root.path().toUtf8() + "/runtime");
    QDir().mkpath(root.path() + QStringLiteral("/runtime"));
    QFile::setPermissions(root.path() + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (const char* name : {"home", "xdg_data_home", "xdg_config_home", "xdg_cache_home", "tmpdir"})
        QDir().mkpath(root.path() + '/' + QString::fromLatin1(name));

    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Sorvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Sorvane"));
    const int count = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 500;
    const QStringList files = makeFiles(root.path() + QStringLiteral("/files"), count);

    // The GUI thread's longest gap between ticks of a 1 ms timer while `work`
    // runs; on a loaded machine the scheduler alone makes some gap.
    auto longestStall = [&app](const std::function<void(std::function<void()> finished)>& work) {
        QElapsedTimer sinceTick;
        double longest = 0;
        QTimer ticker;
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const double gap = sinceTick.nsecsElapsed() / 1e6;
            if (qEnvironmentVariableIsSet("SORVANE_BENCH_TRACE") && gap > 30)
                std::fprintf(stderr, "stall %.1f ms\n", gap);
            longest = std::max(longest, gap);
            sinceTick.restart();
        });
        QTimer::singleShot(0, [&] { work([] { QCoreApplication::quit(); }); });
        sinceTick.start();
        ticker.start();
        app.exec();
        return longest;
    };

    // The engine alone, one file after another as the queue does it, on a worker
    // thread while the GUI thread only ticks.
    QElapsedTimer engineTimer;
    double engineMs = 0;
    const double engineStallMs = longestStall([&](std::function<void()> finished) {
        engineTimer.start();
        QtConcurrent::run(platform::TaskPool::instance(), [files] {
            for (const QString& file : files)
                static_cast<void>(ZadiDezurEziEngine::diagnose(file));
        }).then(&app, [&, finished] {
            engineMs = engineTimer.nsecsElapsed() / 1e6;
            finished();
        });
    });

    // The same files through the model, with the screen shown and redrawn.
    AppModel model;
    ZadiDezurEziView screen(model);
    screen.resize(1280, 900);
    screen.show();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    QElapsedTimer queueTimer;
    double queueMs = 0;
    const double queueStallMs = longestStall([&](std::function<void()> finished) {
        queueTimer.start();
        model.addRepairFiles(files).then(&model, [&, finished] {
            queueMs = queueTimer.nsecsElapsed() / 1e6;
            finished();
        });
    });

    int diagnosed = 0;
    for (const FileRepairJob& job : model.repairJobs())
        diagnosed += job.diagnostic.has_value() ? 1 : 0;
    std::printf("files                        %d (diagnosed through the queue: %d)\n", count, diagnosed);
    std::printf("                             %12s %18s\n", "total", "longest GUI stall");
    std::printf("engine alone                 %9.1f ms %15.1f ms\n", engineMs, engineStallMs);
    std::printf("queue with the screen shown  %9.1f ms %15.1f ms\n", queueMs, queueStallMs);
    std::printf("ratio queue / engine         %9.2f    %15.2f\n", queueMs / std::max(engineMs, 1e-3),
                queueStallMs / std::max(engineStallMs, 1e-3));
    std::printf("target: longest stall with the queue under 50 ms: %s\n", queueStallMs < 50 ? "met" : "missed");
    return diagnosed == count ? 0 : 1;
}
