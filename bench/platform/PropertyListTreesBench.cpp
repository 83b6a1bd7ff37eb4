// The cost of reading ordinary XML property lists in this build against other
// builds of the same program (earlier trees, built from their own sources):
// each build reads the same lists in a child process, the builds taking turns
// over several rounds, and the table gives each list's user-space instructions
// and time a read, and this build's ratio to each other build. Lists: ordinary
// ones of 1 and 8 MB, text-heavy ones of 1 MB (ASCII prose, CJK prose), and
// an ordinary 1 MB list in UTF-16, where every character still gets checked.
// Instructions are counted by running each build once under callgrind (the
// machine's counters are often out of reach in a virtual machine); times are
// the medians of CPU time over the rounds.
//
//   bench_propertylist_trees [other-build ...]     (each: its bench_propertylist_trees)
//   bench_propertylist_trees --measure             (one build's figures, one line a list)

#include "platform/PropertyList.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <unistd.h>
#include <valgrind/callgrind.h>
#include <vector>

using namespace sorvane;

namespace {

struct Shape {
    const char* name;
    QByteArray data;
};

QByteArray ordinaryList(qsizetype size)
{
    QByteArray entries;
    for (qsizetype i = 0; entries.size() < size; ++i)
        entries += "<key>CFBundleDocumentType" + QByteArray::number(i) + "</key><string>Copyright &#169; 2026 Example &amp; Co. "
            "All rights reserved; entry " + QByteArray::number(i) + "</string>\n";
    return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>" + entries + "</dict></plist>";
}

// Keys with long string values of `text`, about `size` bytes in all.
QByteArray proseList(qsizetype size, const QString& text)
{
    const QByteArray value = text.toUtf8();
    QByteArray entries;
    for (qsizetype i = 0; entries.size() < size; ++i)
        entries += "<key>NSHumanReadableDescription" + QByteArray::number(i) + "</key><string>" + value + "</string>\n";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>" + entries + "</dict></plist>";
}

std::vector<Shape> shapes()
{
    const QString ascii = QStringLiteral("Sorvane keeps the files it finds until you confirm them; nothing leaves this computer. ").repeated(24);
    const QString cjk = QStringLiteral("恢复读取器只读取可移动驱动器，从不写入源介质。清理历史保留在这台电脑上。").repeated(24);
    const QByteArray utf16 = QStringEncoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom)
                                 .encode(QString::fromUtf8(ordinaryList(500'000)));
    return {{"ordinary, 1 MB, UTF-8", ordinaryList(1'000'000)},
            {"ordinary, 8 MB, UTF-8", ordinaryList(8'000'000)},
            {"text-heavy ASCII prose, 1 MB, UTF-8", proseList(1'000'000, ascii)},
            {"text-heavy CJK prose, 1 MB, UTF-8", proseList(1'000'000, cjk)},
            {"ordinary, 1 MB, UTF-16LE", utf16}};
}

double threadSeconds()
{
    timespec ts {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Under callgrind: one read of each list after a warm-up, its instructions
// dumped under the list's name for the caller to collect.
int countUnderCallgrind(const QString& folder)
{
    for (const Shape& shape : shapes()) {
        const QString path = folder + QStringLiteral("/list.plist");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(shape.data) != shape.data.size())
            return 1;
        file.close();
        platform::PropertyList::readFile(path);
        CALLGRIND_ZERO_STATS;
        platform::PropertyList::readFile(path);
        CALLGRIND_DUMP_STATS_AT(shape.name);
    }
    return 0;
}

// One line a list: its name and the CPU seconds of a read (the least of five).
int measure()
{
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return 1;
    if (RUNNING_ON_VALGRIND)
        return countUnderCallgrind(scratch.path());
    for (const Shape& shape : shapes()) {
        const QString path = scratch.filePath(QStringLiteral("list.plist"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(shape.data) != shape.data.size())
            return 1;
        file.close();
        if (!platform::PropertyList::readFile(path)) {
            std::fprintf(stderr, "%s is not read\n", shape.name);
            return 1;
        }
        double seconds = 1e9;
        for (int batch = 0; batch < 5; ++batch) {
            const double started = threadSeconds();
            platform::PropertyList::readFile(path);
            seconds = std::min(seconds, threadSeconds() - started);
        }
        std::printf("%s\t%.6f\n", shape.name, seconds);
    }
    return 0;
}

struct Figures {
    std::vector<double> instructions;
    std::vector<double> seconds;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Each list's instructions in one read, from one run of the build under
// callgrind: its dumps name the list and give the total.
std::map<std::string, double> callgrindCounts(const QString& build, const QString& folder)
{
    std::map<std::string, double> counts;
    const QString out = folder + QStringLiteral("/callgrind.out");
    QProcess child;
    child.start(QStringLiteral("/usr/bin/valgrind"),
                {QStringLiteral("--tool=callgrind"), QStringLiteral("--callgrind-out-file=") + out, build, QStringLiteral("--measure")});
    if (!child.waitForFinished(3'600'000) || child.exitCode() != 0) {
        std::fprintf(stderr, "callgrind run of %s failed: %s\n", qPrintable(build), child.readAllStandardError().right(2000).constData());
        return counts;
    }
    for (int dump = 1;; ++dump) {
        QFile file(out + QLatin1Char('.') + QString::number(dump));
        if (!file.open(QIODevice::ReadOnly))
            break;
        std::string name;
        double total = -1;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (line.startsWith("desc: Trigger: Client Request: "))
                name = line.mid(31).toStdString();
            else if (line.startsWith("totals: ") || line.startsWith("summary: "))
                total = line.mid(line.indexOf(' ') + 1).trimmed().split(' ').first().toDouble();
        }
        if (!name.empty() && total >= 0)
            counts[name] = total;
        file.remove();
    }
    return counts;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList builds = app.arguments().mid(1);
    if (builds == QStringList {QStringLiteral("--measure")})
        return measure();
    builds.prepend(app.applicationFilePath());
    constexpr int rounds = 7;
    // build -> list -> figures
    std::vector<std::map<std::string, Figures>> figures(size_t(builds.size()));
    std::vector<std::string> order;
    for (int round = 0; round < rounds; ++round) {
        for (qsizetype turn = 0; turn < builds.size(); ++turn) {
            // Each round starts with another build, so none is always first.
            const qsizetype b = (turn + round) % builds.size();
            QProcess child;
            child.start(builds[b], {QStringLiteral("--measure")});
            if (!child.waitForFinished(600'000) || child.exitCode() != 0) {
                std::fprintf(stderr, "%s failed: %s\n", qPrintable(builds[b]), child.readAllStandardError().constData());
                return 1;
            }
            for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
                const QList<QByteArray> fields = line.split('\t');
                if (fields.size() != 2)
                    continue;
                const std::string name = fields[0].toStdString();
                if (std::find(order.begin(), order.end(), name) == order.end())
                    order.push_back(name);
                figures[size_t(b)][name].seconds.push_back(fields[1].toDouble());
            }
        }
    }
    QTemporaryDir scratch;
    for (qsizetype b = 0; b < builds.size(); ++b) {
        for (const auto& [name, count] : callgrindCounts(builds[b], scratch.path()))
            figures[size_t(b)][name].instructions = {count};
    }
    std::printf("Reading ordinary property lists, %d rounds, builds taking turns; medians of each build's figures a read\n", rounds);
    for (qsizetype b = 0; b < builds.size(); ++b)
        std::printf("  build %lld: %s\n", static_cast<long long>(b), qPrintable(builds[b]));
    for (const std::string& name : order) {
        std::printf("%s\n", name.c_str());
        const double ourInstructions = median(figures[0][name].instructions);
        const double ourSeconds = median(figures[0][name].seconds);
        for (qsizetype b = 0; b < builds.size(); ++b) {
            const double instructions = median(figures[size_t(b)][name].instructions);
            const double seconds = median(figures[size_t(b)][name].seconds);
            std::printf("  build %lld: %14.0f instructions %8.3f ms", static_cast<long long>(b), instructions, seconds * 1e3);
            if (b > 0)
                std::printf("   this build / it: instructions %.4f, time %.4f", ourInstructions / instructions, ourSeconds / seconds);
            std::printf("\n");
        }
    }
    return 0;
}
