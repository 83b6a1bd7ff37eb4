// Export names: files committed under one wanted name against the same number
// under names of their own, both through the export's exclusive files. Each name
// given out goes on from its wanted name's last number, so the ratio stays near 1
// however many files share a name (it grew with the square of the count when every
// name was searched from "name 1").
//
// Usage: recovery_export_names_bench [work-folder]   (default: a new folder in $TMPDIR)
#include "recovery/RecoveryOutput.h"
#include "support/SideBySide.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>

using namespace sorvane;

namespace {

void commitAll(const QString& folder, int count, bool sameName)
{
    RecoveryOutput::TakenNames taken;
    for (int i = 0; i < count; ++i) {
        RecoveryOutput::ExclusiveFile output(folder);
        output.write(QByteArray("x"));
        const QString name = sameName ? QStringLiteral("photo.jpg") : QStringLiteral("photo-%1.jpg").arg(i);
        output.commitUnique(folder + QLatin1Char('/') + name, taken);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir scratch;
    const QString work = argc > 1 ? QString::fromLocal8Bit(argv[1]) : scratch.path();
    // The exports record their partial files in the application's data folder: keep it in the work folder.
    qputenv("HOME", QFile::encodeName(work));
    qputenv("XDG_DATA_HOME", QFile::encodeName(work + QStringLiteral("/data")));
    QCoreApplication app(argc, argv);
    const QString same = work + QStringLiteral("/same");
    const QString distinct = work + QStringLiteral("/distinct");
    bench::printHeader();
    bool met = true;
    for (int count : {500, 1'000, 2'000}) {
        const auto fresh = [&] {
            QDir(same).removeRecursively();
            QDir(distinct).removeRecursively();
            QDir().mkpath(same);
            QDir().mkpath(distinct);
        };
        const bench::Comparison c = bench::compare([&] { commitAll(same, count, true); },
                                                   [&] { commitAll(distinct, count, false); }, fresh, 3);
        const QByteArray what = QStringLiteral("%1 files of one name").arg(count).toUtf8();
        met = bench::printComparison(what.constData(), "as many names", c, 1.5) && met;
    }
    return met ? 0 : 1;
}
