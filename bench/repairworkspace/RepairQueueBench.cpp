// Adds a few hundred files to the repair queue with the File Repair screen shown,
// and measures the longest stall of the GUI thread while they are diagnosed,
// beside the time the engine alone takes for the same files, in one run.
//
//   bench_repairworkspace [files]     (default 500; a third each PNG, PDF, ZIP)
//
// Runs in a temporary home of its own; set QT_QPA_PLATFORM=offscreen without a display.

#include "model/AppModel.h"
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
#include <cstdio>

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

    // The engine alone, one file after another as the queue does it.
    QElapsedTimer engineTimer;
    engineTimer.start();
    for (const QString& file : files)
        static_cast<void>(ZadiDezurEziEngine::diagnose(file));
    const double engineMs = engineTimer.nsecsElapsed() / 1e6;

    // The same files through the model, with the screen shown and redrawn.
    AppModel model;
    ZadiDezurEziView screen(model);
    screen.resize(1280, 900);
    screen.show();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();

    QElapsedTimer sinceTick;
    QElapsedTimer queueTimer;
    double longestStallMs = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const double gap = sinceTick.nsecsElapsed() / 1e6;
        if (qEnvironmentVariableIsSet("SORVANE_BENCH_TRACE") && gap > 30)
            std::fprintf(stderr, "stall %.1f ms at %.0f ms\n", gap, queueTimer.isValid() ? queueTimer.nsecsElapsed() / 1e6 : -1.0);
        longestStallMs = std::max(longestStallMs, gap);
        sinceTick.restart();
    });
    bool done = false;
    QTimer::singleShot(0, [&] {
        queueTimer.start();
        model.addRepairFiles(files).then(&model, [&] {
            done = true;
            QCoreApplication::quit();
        });
    });
    sinceTick.start();
    ticker.start();
    app.exec();
    const double queueMs = queueTimer.nsecsElapsed() / 1e6;

    int diagnosed = 0;
    for (const FileRepairJob& job : model.repairJobs())
        diagnosed += job.diagnostic.has_value() ? 1 : 0;
    std::printf("files                        %d (diagnosed through the queue: %d)\n", count, diagnosed);
    std::printf("engine alone                 %9.1f ms\n", engineMs);
    std::printf("queue with the screen shown  %9.1f ms   ratio %.2f\n", queueMs, queueMs / std::max(engineMs, 1e-3));
    std::printf("longest GUI-thread stall     %9.1f ms   (target under 50 ms: %s)\n", longestStallMs,
                longestStallMs < 50 ? "met" : "missed");
    return done ? 0 : 1;
}
