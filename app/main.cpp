#include "acceptance/AcceptanceArguments.h"
#include "acceptance/DeletedRecoveryQAAcceptance.h"
#include "acceptance/ExFATDeletedRecoveryQAAcceptance.h"
#include "acceptance/RecoveryQAAcceptance.h"
#include "shell/EntryDispatch.h"

#include <QApplication>
#include <QMainWindow>

using sorvane::shell::AcceptanceRunner;

namespace {
// Each acceptance runner joins here as its subsystem lands.
// A runner of the runIfRequested shape; its switch is present when it is chosen.
template <typename Runner>
AcceptanceRunner argumentRunner(const char* switchName, Runner runIfRequested)
{
    return {QString::fromLatin1(switchName), [runIfRequested](int& argc, char** argv) {
                return runIfRequested(sorvane::AcceptanceArguments::fromArgv(argc, argv)).value_or(64);
            }};
}

std::vector<AcceptanceRunner> acceptanceRunners()
{
    return {
        argumentRunner("--exfat-deleted-recovery-qa", sorvane::ExFATDeletedRecoveryQAAcceptance::runIfRequested),
        argumentRunner("--deleted-recovery-qa", sorvane::DeletedRecoveryQAAcceptance::runIfRequested),
        argumentRunner("--recovery-qa", sorvane::RecoveryQAAcceptance::runIfRequested),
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
