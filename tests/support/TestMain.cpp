// Shared main of every test program: the whole process runs inside one isolated
// environment (so even code that runs before a fixture cannot see the real home),
// with an offscreen QApplication for widget tests.
#include "support/IsolatedEnvironment.h"

#include <QApplication>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleMock(&argc, argv);
    sorvane::test::IsolatedEnvironment processEnvironment;
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Sorvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Sorvane"));
    return RUN_ALL_TESTS();
}
