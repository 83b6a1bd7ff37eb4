#include "acceptance/AcceptanceRunnerShapes.h"
#include "scanner/AppScannerProductQA.h"
#include "shell/EntryDispatch.h"

#include <QApplication>
#include <QMainWindow>

using sorvane::shell::AcceptanceRunner;

namespace {
// Each acceptance runner joins here as its subsystem lands.
std::vector<AcceptanceRunner> acceptanceRunners()
{
    using namespace sorvane;
    return {
        {QStringLiteral("--product-cleanup-roundtrip-qa"),
         [](int& argc, char** argv) {
             return AcceptanceRunnerShapes::runInMainThreadTask(argc, argv, [] { return AppScanner::runProductRoundtripQA(); });
         }},
        {QStringLiteral("--product-ui-safety-qa"), [](int&, char**) { return AppScanner::runProductSafetyQA(); }},
    };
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
