// Names cut to fit keep what tells them from the names beside them.
#include "removalworkspace/ElidedLabel.h"

#include <QApplication>
#include <QFontMetrics>
#include <gtest/gtest.h>

using namespace sorvane;

namespace {

QString kept(const QString& name, std::pair<int, int> part) { return name.mid(part.first, part.second - part.first); }

} // namespace

// The stretch kept for each name of a set, as a run of whole letters and digits.
TEST(ElidedLabelParts, EachNameKeepsWhereItDiffersFromTheNameMostLikeIt)
{
    struct Case {
        const char* what;
        QStringList names;
        QStringList parts;
    };
    const Case cases[] = {
        {"logs that differ in their date",
         {QStringLiteral("Notely_2026-12-01-101530_host.crash"), QStringLiteral("Notely_2026-12-02-101530_host.crash"),
          QStringLiteral("Notely_2026-11-30-101530_host.crash")},
         {QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("11-30")}},
        {"installers that differ in their number, with a different name among them",
         {QStringLiteral("Setup-12.deb"), QStringLiteral("Setup-13.deb"), QStringLiteral("Other.deb")},
         {QStringLiteral("12"), QStringLiteral("13"), QStringLiteral("Other")}},
        {"names alike only in their end, twins, a name that begins another and one like no other",
         {QStringLiteral("alone.log"), QStringLiteral("twin.log"), QStringLiteral("twin.log"), QStringLiteral("cache"),
          QStringLiteral("cache2"), QStringLiteral("Xyz")},
         {QStringLiteral("alone"), QStringLiteral("twin.log"), QStringLiteral("twin.log"), QStringLiteral("cache"),
          QStringLiteral("cache2"), QStringLiteral("Xyz")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QList<std::pair<int, int>> parts = ElidedLabel::tellingParts(c.names);
        ASSERT_EQ(parts.size(), c.names.size());
        QStringList shown;
        for (qsizetype i = 0; i < parts.size(); ++i)
            shown << kept(c.names[i], parts[i]);
        EXPECT_EQ(shown.join(QLatin1Char('|')).toStdString(), c.parts.join(QLatin1Char('|')).toStdString());
    }
}

// Cut to a width, the kept part stays whole between the name's start and its
// end, each shortened; a name that fits stays as it is.
TEST(ElidedLabelParts, CuttingKeepsThePartWholeAndFitsTheWidth)
{
    const QFontMetrics metrics(QApplication::font());
    const QString name = QStringLiteral("Notely Helper (Renderer)_2026-12-07-101530_someones-laptop.crash");
    const auto part = ElidedLabel::tellingParts({name, QString(name).replace(QStringLiteral("12-07"), QStringLiteral("12-08"))})[0];
    ASSERT_EQ(kept(name, part), QStringLiteral("07"));
    EXPECT_EQ(ElidedLabel::elideKeeping(name, part, metrics, metrics.horizontalAdvance(name)), name);
    for (const QString& unit : {QStringLiteral("Notely Helper"), QStringLiteral("Notely")}) {
        const int width = metrics.horizontalAdvance(unit);
        const QString shown = ElidedLabel::elideKeeping(name, part, metrics, width);
        SCOPED_TRACE(shown.toStdString());
        EXPECT_LE(metrics.horizontalAdvance(shown), width);
        EXPECT_TRUE(shown.contains(QStringLiteral("-07-")) || shown.contains(QStringLiteral("07")));
        EXPECT_TRUE(shown.contains(QChar(0x2026)));
    }
    // Middle cutting, as before, loses it at the same width.
    EXPECT_FALSE(metrics.elidedText(name, Qt::ElideMiddle, metrics.horizontalAdvance(QStringLiteral("Notely Helper")))
                     .contains(QStringLiteral("07")));
}
