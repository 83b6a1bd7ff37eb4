/*
 * Renders a widget to a PNG in a screenshots folder beside the test bundle directory, then samples
 * the image so that a blank rendering fails the calling test.
 */
#include "support/Screenshots.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

namespace sorvane::test {

void saveScreenshot(QWidget* widget, const QString& name)
{
    const QString dir = QFileInfo(QStringLiteral(SORVANE_TEST_BUNDLE_DIR)).absolutePath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    widget->show();
    // Handling the show can post further layout and paint events, which a single round might leave
    // queued.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    const QImage image = widget->grab().toImage();
    ASSERT_FALSE(image.isNull()) << name.toStdString();
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    ASSERT_TRUE(image.save(path)) << path.toStdString();
    const QRgb corner = image.pixel(0, 0);
    bool varied = false;
    // Samples every fifth pixel both ways; the first that differs from the top-left one ends both
    // loops.
    for (int y = 0; y < image.height() && !varied; y += 5)
        for (int x = 0; x < image.width() && !varied; x += 5)
            varied = image.pixel(x, y) != corner;
    EXPECT_TRUE(varied) << path.toStdString();
}

} // namespace sorvane::test
