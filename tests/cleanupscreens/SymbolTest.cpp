// The symbols the cleanup, leftovers and startup screens draw each have a
// drawing of their own: a missing one shows as the fallback dot.
#include "core/SafeCleanupItem.h"
#include "shell/SymbolImage.h"
#include "support/Screenshots.h"

#include <QGridLayout>
#include <QLabel>
#include <QPalette>
#include <QWidget>
#include <gtest/gtest.h>

using namespace sorvane;

namespace {

// Joins a fixed list with the symbol of each cleanup category. A category added to the enum is
// tested without a change here, while a new symbol used directly by a screen must be added to the
// list.
QStringList screenSymbols()
{
    QStringList names = {
        QStringLiteral("sparkles"),          QStringLiteral("tray.full.fill"),
        QStringLiteral("circle.fill"),       QStringLiteral("circle"),
        QStringLiteral("app"),               QStringLiteral("xmark"),
        QStringLiteral("eye"),               QStringLiteral("safari"),
        QStringLiteral("lock.shield.fill"),  QStringLiteral("lock.shield"),
        QStringLiteral("folder.badge.questionmark"), QStringLiteral("arrow.uturn.backward.circle"),
        QStringLiteral("bolt.horizontal.circle"),    QStringLiteral("exclamationmark.triangle.fill"),
    };
    for (const SafeCleanupItem::Category category : allCases<SafeCleanupItem::Category>())
        names << systemImage(category);
    return names;
}

// Pixels with ink outside the circle the fallback dot covers.
int inkBeyondTheDot(const QImage& image)
{
    const QPointF centre(image.width() / 2.0, image.height() / 2.0);
    // The radius is 5/24 of the width, so an image 48 pixels wide gives 10 pixels. Distances are
    // measured from pixel centres, hence the added 0.5, and pixels with an alpha of 128 or less do
    // not count as ink.
    const qreal dotRadius = image.width() * 5.0 / 24.0;
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 128 && QLineF(centre, QPointF(x + 0.5, y + 0.5)).length() > dotRadius)
                ++count;
    return count;
}

// Checks each symbol twice: the lookup must know the name, and the rendered pixmap must show ink
// where the dot cannot reach.
TEST(CleanupSymbols, EachHasItsOwnDrawingBeyondTheFallbackDot)
{
    QWidget sheet;
    QPalette palette = sheet.palette();
    // Takes effect through `setAutoFillBackground` below, which paints the window colour behind
    // the symbols.
    palette.setColor(QPalette::Window, Qt::white);
    sheet.setPalette(palette);
    sheet.setAutoFillBackground(true);
    auto* grid = new QGridLayout(&sheet);
    int index = 0;
    for (const QString& name : screenSymbols()) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(shell::SymbolImage::hasOwnDrawing(name));
        const QPixmap pixmap = shell::SymbolImage::pixmap(name, 48, QColor(0x1f, 0x5f, 0xd0));
        EXPECT_GT(inkBeyondTheDot(pixmap.toImage().convertToFormat(QImage::Format_ARGB32)), 40);
        // Created without a parent; adding the labels to the grid hands them to `sheet`, which
        // deletes them.
        auto* symbol = new QLabel;
        symbol->setPixmap(pixmap);
        auto* label = new QLabel(name);
        // Each symbol takes two grid rows, the picture above its name. Index 5 gives row 5 / 4 * 2
        // = 2 and column 1, with its name in row 3.
        grid->addWidget(symbol, index / 4 * 2, index % 4, Qt::AlignCenter);
        grid->addWidget(label, index / 4 * 2 + 1, index % 4, Qt::AlignCenter);
        ++index;
    }
    test::saveScreenshot(&sheet, QStringLiteral("cleanup-symbols"));
}

} // namespace
