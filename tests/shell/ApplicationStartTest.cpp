#include "shell/SorvaneApplicationDelegate.h"

#include "support/IsolatedEnvironment.h"

#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

using namespace sorvane;

class ApplicationStartTest : public test::IsolatedTest {
protected:
    QProcessEnvironment environment() const
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return e;   // HOME, XDG_* and TMPDIR already point into the isolated folder
    }
};

TEST_F(ApplicationStartTest, ASecondStartHandsOverToTheFirstAndEnds)
{
    const QString app = QStringLiteral(SORVANE_TEST_BUNDLE_DIR "/Contents/MacOS/Sorvane");
    ASSERT_TRUE(QFileInfo(app).isExecutable());
    const QString socket = env().runtimeDir() + QLatin1Char('/') + SorvaneApplicationDelegate::defaultInstanceName();

    QProcess first;
    first.setProcessEnvironment(environment());
    first.start(app, {});
    ASSERT_TRUE(first.waitForStarted());
    ASSERT_TRUE(test::waitUntil([&] { return QFileInfo(socket).exists() || first.state() == QProcess::NotRunning; }, 20000));
    ASSERT_EQ(first.state(), QProcess::Running) << first.readAllStandardError().toStdString();

    QProcess second;
    second.setProcessEnvironment(environment());
    second.start(app, {});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    // The first copy keeps running.
    EXPECT_EQ(first.state(), QProcess::Running);

    first.terminate();
    ASSERT_TRUE(first.waitForFinished(20000));
}
