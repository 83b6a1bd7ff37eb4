// Runs a command against the real helper daemon: starts the daemon as root on a
// socket in a temporary folder, allowing the given client executables, runs the
// command with $SORVANE_HELPER_SOCKET pointing there, stops the daemon and exits
// with the command's status (77, skipped, when the daemon cannot run here).
//
//   sorvane_helper_fixture --daemon <helper> --allow <exe> [--allow <exe>...] [--system-root <dir>] -- <command> [arguments...]
//
// A card mounted under <dir>/mnt or <dir>/media counts as removable media.
#include "support/HelperDaemonProcess.h"

#include <QCoreApplication>
#include <QProcess>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QStringList arguments = application.arguments().mid(1);
    QString daemon;
    QStringList allowed;
    QString systemRoot;
    while (!arguments.isEmpty() && arguments.first() != QLatin1String("--")) {
        const QString option = arguments.takeFirst();
        if (arguments.isEmpty())
            break;
        if (option == QLatin1String("--daemon"))
            daemon = arguments.takeFirst();
        else if (option == QLatin1String("--allow"))
            allowed << arguments.takeFirst();
        else if (option == QLatin1String("--system-root"))
            systemRoot = arguments.takeFirst();
    }
    if (arguments.size() < 2 || daemon.isEmpty() || allowed.isEmpty()) {
        std::fprintf(stderr, "usage: sorvane_helper_fixture --daemon <helper> --allow <exe>... [--system-root <dir>] -- <command> [arguments...]\n");
        return 64;
    }
    arguments.removeFirst();
    const QString reason = sorvane::test::HelperDaemonProcess::unavailableReason();
    if (!reason.isEmpty()) {
        std::fprintf(stderr, "SKIP: %s\n", qPrintable(reason));
        return 77;
    }
    sorvane::test::HelperDaemonProcess helper(daemon, allowed, {}, systemRoot);
    if (!helper.ready()) {
        std::fprintf(stderr, "FAIL: %s\n", qPrintable(helper.error()));
        return 1;
    }
    QProcess command;
    command.setProcessChannelMode(QProcess::ForwardedChannels);
    command.setInputChannelMode(QProcess::ForwardedInputChannel);
    command.start(arguments.takeFirst(), arguments);
    if (!command.waitForStarted(30'000) || !command.waitForFinished(-1)) {
        std::fprintf(stderr, "FAIL: the command did not run\n");
        return 1;
    }
    return command.exitStatus() == QProcess::NormalExit ? command.exitCode() : 1;
}
