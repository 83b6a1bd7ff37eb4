// Reading large XML property lists whose text or attributes once cost time
// quadratic in their size (one <string> of '>', the same in CDATA, "&amp;"
// entities, "]]>" over CDATA sections, thousands of attributes on <plist>),
// and those whose names once cost a lookup through 4,072 namespace prefixes in
// scope (values inside the declarations, attributes and element names with the
// outermost prefix), then the same in UTF-16 (both byte orders, with and
// without a byte-order mark) with an ordinary list and attributes after a
// character holding the byte of '>' or '"', each against reading an ordinary UTF-8 list of the same
// size, both in-process from files on warm caches, with alternated rounds after
// a warm-up; prints medians, CPU times and the ratio (target <= 3) and peak memory.
//
//   bench_propertylist [bytes ...]     (defaults: 1000000 8000000)

#include "platform/PropertyList.h"

#include "support/CraftedPropertyLists.h"
#include "support/SideBySide.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

using namespace sorvane;

namespace {

QString writeList(const QString& path, const QByteArray& data)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    return path;
}

} // namespace

int main(int argc, char** argv)
{
    bench::setUp();
    QCoreApplication app(argc, argv);
    QList<qsizetype> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << qsizetype(std::atoll(argv[i]));
    if (sizes.isEmpty())
        sizes = {1'000'000, 8'000'000};

    QTemporaryDir scratch;
    if (!scratch.isValid())
        return 1;
    bench::printHeader();
    bool met = true;
    for (const qsizetype size : sizes) {
        const QString ordinary = writeList(scratch.filePath(QStringLiteral("ordinary.plist")), test::ordinaryXmlList(size));
        if (!platform::PropertyList::readFile(ordinary)) {
            std::fprintf(stderr, "the ordinary list of %lld bytes is not read\n", static_cast<long long>(size));
            return 1;
        }
        const auto run = [&](const QByteArray& shape, const test::LargeXmlList& list) {
            const QString path = writeList(scratch.filePath(QStringLiteral("crafted.plist")), list.data);
            if (platform::PropertyList::readFile(path).has_value() != list.readable) {
                std::fprintf(stderr, "%s: %s\n", shape.constData(), list.readable ? "not read" : "not refused");
                std::exit(1);
            }
            bench::resetPeakMemory();
            const bench::Comparison c = bench::compare([&] { platform::PropertyList::readFile(path); },
                                                       [&] { platform::PropertyList::readFile(ordinary); });
            const QByteArray what = QStringLiteral("%1 MB, %2").arg(double(size) / 1e6).arg(QString::fromUtf8(shape)).toUtf8();
            met = bench::printComparison(what.constData(), "ordinary list, same size", c, 3.0) && met;
            std::printf("    %s; peak memory of both sides %.1f MiB\n", list.readable ? "read" : "refused", bench::peakMemoryMiB());
        };
        for (const auto& list : test::largeXmlLists(size) + test::namespacedXmlLists(size))
            run(list.shape, list);
        // UTF-16 takes two bytes a character: half as many make the same size.
        for (const auto& form : test::utf16Forms) {
            const QByteArray in = QByteArray(", in ") + form.name;
            run("ordinary list" + in, {"", test::inUtf16(test::ordinaryXmlList(size / 2), form), true, 0});
            for (const auto& list : test::largeXmlLists(size / 2) + test::namespacedXmlLists(size / 2))
                run(list.shape + in, {list.shape, test::inUtf16(list.data, form), list.readable, list.textSize});
            for (const auto& list : test::hiddenMarkupLists(size / 22, form))
                run(QByteArray::number(size / 22) + " attributes after " + list.shape + in, list);
        }
    }
    return met ? 0 : 1;
}
