#include "shell/EntryDispatch.h"

#include <QApplication>
#include <QMainWindow>

using sorvane::shell::AcceptanceRunner;

namespace {
// Each acceptance runner joins here as its subsystem lands.
std::vector<AcceptanceRunner> acceptanceRunners()
{
    return {};
}
} // namespace

int main(int argc, char** argv)
{
    if (const auto status = sorvane::shell::dispatchAcceptance(argc, argv, acceptanceRunners()))
        return *status;

    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Sorvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Sorvane"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Sorvane"));
    window.resize(1180, 760);
    window.show();
    return app.exec();
}
