/*
 * Registers the running executable as a systemd socket-activated root service, and takes that
 * registration away again. install() makes every check before its first write, so a refusal leaves
 * the system as it was; then it writes files, reloads systemd and enables the socket, undoing the
 * files if a step fails. uninstall() goes the other way: units stopped, files removed, systemd
 * reloaded. The two share no state in memory, only the paths from HelperLocations, and report
 * through Status values and messages on stderr.
 */
#include "HelperInstaller.h"
#include "platform/FileNames.h"

#include "ClientCheck.h"
#include "helperprotocol/HelperLocations.h"
#include "platform/SystemLocations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstdio>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace sorvane::helperd::HelperInstaller {

namespace {

using platform::SystemLocations::systemForm;

void say(const QString& text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

// Runs systemctl directly, with no shell, and waits for it. Returns its exit code, or -1 when it
// could not be started or was ended by a signal, so callers need only compare with 0.
int runSystemctl(const QStringList& arguments)
{
    const QByteArray program = platform::FileNames::encode(HelperLocations::systemctlPath());
    QList<QByteArray> storage {program};
    for (const QString& argument : arguments)
        storage << argument.toUtf8();
    // These pointers lead into the byte arrays in `storage`, which is therefore filled completely
    // first and must stay unchanged until the spawn.
    std::vector<char*> argv;
    for (QByteArray& item : storage)
        argv.push_back(item.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    // posix_spawn returns its error instead of setting errno, and takes the program as a path
    // without searching PATH.
    if (::posix_spawn(&child, program.constData(), nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    // A signal arriving during the wait is no result: waiting again keeps the real exit code.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Creates the missing folders of `folder`, each root's and 0755 whatever the
// caller's umask.
bool makeFolders(const QString& folder)
{
    const QString parent = QFileInfo(folder).path();
    if (QFileInfo(folder).isDir())
        return true;
    // Parents come first: for /a/b/c with only /a present, the calls go down to /a, then b and c
    // are made in that order. An existing folder keeps its mode. The comparison ends the recursion
    // at the root, which is its own parent.
    if (parent != folder && !makeFolders(parent))
        return false;
    const QByteArray native = platform::FileNames::encode(folder);
    if (::mkdir(native.constData(), 0755) != 0 && errno != EEXIST)
        return false;
    // Under a umask of 077, mkdir alone would leave 0700.
    return ::chmod(native.constData(), 0755) == 0;
}

// Replaces `path` as a whole or not at all: QSaveFile writes beside it and renames on commit, and
// an early return discards the temporary file, leaving an existing target as it was.
bool writeFile(const QString& path, const QByteArray& bytes, QFile::Permissions permissions)
{
    if (!makeFolders(QFileInfo(path).path()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    file.setPermissions(permissions);
    return file.commit();
}

// Copies the file to `target` through a temporary name in the same folder, so
// the service never sees a half-written executable.
bool copyExecutable(const QString& source, const QString& target)
{
    QFile in(source);
    // The whole file is read into memory below, hence the limit: exactly 512 MiB still passes, one
    // byte more does not.
    if (!in.open(QIODevice::ReadOnly) || in.size() > 512LL * 1024 * 1024)
        return false;
    return writeFile(target, in.readAll(),
                     QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                         QFile::ReadOther | QFile::ExeOther);
}

const QFile::Permissions readable =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;

QString socketUnitName()
{
    return HelperLocations::serviceName + QStringLiteral(".socket");
}

// Also serves after a partial install, as a path that does not exist is simply passed over.
// Folders made on the way stay.
void removeInstalledFiles()
{
    for (const QString& path : {HelperLocations::socketEnabledLinkPath(), HelperLocations::socketUnitPath(),
                                HelperLocations::serviceUnitPath(), HelperLocations::allowedClientsPath(),
                                HelperLocations::installedHelperPath()})
        QFile::remove(path);
}

} // namespace

// Walks up by the path's text: /opt/x/y is checked as /opt/x/y, /opt/x, /opt and /. Links are not
// resolved here, so a caller who cares about a link's target must pass that path as well.
bool isRootControlledPath(const QString& path)
{
    QString current = QFileInfo(path).absoluteFilePath();
    for (;;) {
        if (!ClientCheck::isRootControlled(current))
            return false;
        if (current == QLatin1String("/"))
            return true;
        current = QFileInfo(current).path();
    }
}

// Mode 0666 lets every local account connect, so the socket itself does not select clients.
QString socketUnitText()
{
    return QStringLiteral("[Unit]\n"
                          "Description=Sorvane Recovery Reader socket\n"
                          "\n"
                          "[Socket]\n"
                          "ListenStream=%1\n"
                          "SocketUser=root\n"
                          "SocketGroup=root\n"
                          "SocketMode=0666\n"
                          "DirectoryMode=0755\n"
                          "\n"
                          "[Install]\n"
                          "WantedBy=sockets.target\n")
        .arg(systemForm(HelperLocations::socketFolder() + QLatin1Char('/') + HelperLocations::serviceName +
                        QStringLiteral(".sock")));
}

// Has no [Install] section because only the socket is enabled; systemd starts the service of the
// same name when a connection arrives. Both values go into one arg() call, so a percent sign in
// the path is not taken for a placeholder.
QString serviceUnitText()
{
    return QStringLiteral("[Unit]\n"
                          "Description=Sorvane Recovery Reader (read-only raw reads of removable FAT32 and exFAT drives)\n"
                          "Requires=%1.socket\n"
                          "\n"
                          "[Service]\n"
                          "ExecStart=%2\n"
                          "User=root\n"
                          "NoNewPrivileges=yes\n"
                          "PrivateNetwork=yes\n"
                          "RestrictAddressFamilies=AF_UNIX\n")
        .arg(HelperLocations::serviceName, systemForm(HelperLocations::installedHelperPath()));
}

int install()
{
    // pkexec passes on no umask of its own: every mode below is explicit too.
    ::umask(022);
    if (::geteuid() != 0) {
        say(QStringLiteral("The Recovery Reader installer must run as root."));
        return refused;
    }
    // The kernel's exe link by its bytes; the checks below go through Qt's
    // file classes, which name only a path that reads as text.
    const QString self = platform::FileNames::canonical(QStringLiteral("/proc/self/exe"));
    if (!platform::FileNames::readsAsText(self)) {
        say(QStringLiteral("The Recovery Reader installer cannot run from a folder whose name is not valid UTF-8: ")
            + platform::FileNames::shown(self));
        return refused;
    }
    const QDir launchServices = QFileInfo(self).dir();
    // Three levels above the executable's folder: /a/b/c/d/helper gives /a.
    const QString bundle = QDir::cleanPath(launchServices.absoluteFilePath(QStringLiteral("../../..")));
    const QString link = HelperLocations::bundleExecutable(bundle);
    // The application as it really lies: a link's target and every folder above
    // it must be root's as much as the link's own folders.
    const QString client = QFileInfo(link).canonicalFilePath();
    // The bundle was derived from `self`, so deriving the helper's path back from it must give
    // `self` again; any other layout is refused. `client` is empty when the application does not
    // exist.
    if (QFileInfo(self).fileName() != HelperLocations::serviceName ||
        HelperLocations::bundledExecutablePath(bundle) != self || client.isEmpty() || !QFileInfo(client).isExecutable()) {
        say(QStringLiteral("The Recovery Reader installer must run from the Sorvane application bundle."));
        return refused;
    }
    if (!isRootControlledPath(self) || !isRootControlledPath(link) || !isRootControlledPath(client)) {
        say(QStringLiteral("Sorvane must be installed before its Recovery Reader can be registered: install the Sorvane "
                           "package or run cmake --install, then start Sorvane from its installed location."));
        return notInstalledSafely;
    }
    if (!QFileInfo(HelperLocations::systemdRuntimeFolder()).isDir()) {
        say(QStringLiteral("systemd is not running on this system, so the Recovery Reader cannot be installed."));
        return noServiceManager;
    }
    // The chain stops at the first failure.
    const bool written =
        copyExecutable(self, HelperLocations::installedHelperPath()) &&
        writeFile(HelperLocations::allowedClientsPath(), client.toUtf8() + '\n', readable) &&
        writeFile(HelperLocations::socketUnitPath(), socketUnitText().toUtf8(), readable) &&
        writeFile(HelperLocations::serviceUnitPath(), serviceUnitText().toUtf8(), readable);
    if (!written) {
        removeInstalledFiles();
        say(QStringLiteral("Could not write the Recovery Reader's files."));
        return serviceManagerFailed;
    }
    // The reload must come first, so that systemd knows the new unit files before it enables one.
    if (runSystemctl({QStringLiteral("daemon-reload")}) != 0 ||
        runSystemctl({QStringLiteral("enable"), QStringLiteral("--now"), socketUnitName()}) != 0) {
        // Disabled while the unit file still exists, then reloaded once it is gone. These results
        // are ignored, as the outcome is already a failure.
        runSystemctl({QStringLiteral("disable"), QStringLiteral("--now"), socketUnitName()});
        removeInstalledFiles();
        runSystemctl({QStringLiteral("daemon-reload")});
        say(QStringLiteral("systemd did not enable the Recovery Reader socket."));
        return serviceManagerFailed;
    }
    return succeeded;
}

int uninstall()
{
    ::umask(022);
    if (::geteuid() != 0) {
        say(QStringLiteral("The Recovery Reader installer must run as root."));
        return refused;
    }
    const bool systemd = QFileInfo(HelperLocations::systemdRuntimeFolder()).isDir();
    if (systemd) {
        // The socket goes before the service: while it listens, a new connection could start the
        // service again.
        runSystemctl({QStringLiteral("disable"), QStringLiteral("--now"), socketUnitName()});
        runSystemctl({QStringLiteral("stop"), HelperLocations::serviceName + QStringLiteral(".service")});
    }
    removeInstalledFiles();
    // By now the files are gone, so this failure concerns only what systemd still has loaded.
    // Without a running systemd, removing the files is all there is to do.
    if (systemd && runSystemctl({QStringLiteral("daemon-reload")}) != 0) {
        say(QStringLiteral("systemd did not reload its units."));
        return serviceManagerFailed;
    }
    return succeeded;
}

} // namespace sorvane::helperd::HelperInstaller
