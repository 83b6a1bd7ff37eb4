/*
 * Treats processes as applications: a listing reads the process table in one batch, keeps the
 * processes whose executable sits in a bundle, then joins each with the names in its Info.plist
 * and with the focused window's process chain. The resulting record carries the process identifier
 * and start time, and later calls to signal, activate or test it depend on that pair to tell the
 * process from a later one with the same identifier. Nothing is cached between calls, so a record
 * is a snapshot that can be out of date as soon as it is returned.
 */
#include "platform/RunningApplications.h"

#include "platform/ActiveWindow.h"
#include "platform/FileNames.h"
#include "platform/Locations.h"
#include "platform/ProcessTable.h"
#include "platform/PropertyList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QGuiApplication>
#include <QHash>
#include <QSet>

#include <csignal>
#include <unistd.h>

namespace sorvane::platform::RunningApplications {

namespace {

// Both texts stay empty when the Info.plist cannot be read or holds no string under the key.
struct BundleInfo {
    QString name;
    QString identifier;
};

BundleInfo readBundleInfo(const QString& bundlePath)
{
    const auto plist = PropertyList::readDictionary(bundlePath + QStringLiteral("/Contents/Info.plist"));
    if (!plist)
        return {};
    const auto text = [&](const char* key) {
        const QVariant value = plist->value(QLatin1String(key));
        // Only a real string counts; toString() would also turn a number or a date into a name.
        return value.metaType().id() == QMetaType::QString ? value.toString() : QString();
    };
    QString name = text("CFBundleDisplayName");
    if (name.isEmpty())
        name = text("CFBundleName");
    return BundleInfo{name, text("CFBundleIdentifier")};
}

// The fallback for an empty process chain: Qt's state describes this process alone, so every other
// identifier gets false.
bool isThisApplicationActive(pid_t pid)
{
    if (pid != ::getpid())
        return false;
    // The cast fails when the program runs without a GUI application object, and then no window
    // state is asked for.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance())
        && QGuiApplication::applicationState() == Qt::ApplicationActive;
}

// The focused window's process and its ancestors (a window may belong to a helper
// the application started); empty without an X server.
QSet<pid_t> activeProcessChain()
{
    QSet<pid_t> chain;
    auto pid = ActiveWindow::activeProcess();
    // The walk goes from child to parent: a window of helper 900, started by application 850 under
    // process 1, gives {900, 850, 1} and stops at parent 0. Each status is read at a different
    // moment, so reused identifiers could form a loop; the contains() test and the limit of 32
    // steps end it.
    for (int step = 0; pid && *pid > 0 && step < 32 && !chain.contains(*pid); ++step) {
        chain.insert(*pid);
        const auto status = ProcessTable::status(*pid);
        if (!status)
            break;
        pid = status->parent;
    }
    return chain;
}

// A process already found to be in a bundle; its parent is kept in `info` for the worker test in
// listing().
struct Candidate {
    pid_t pid;
    ProcessTable::ProcessInfo info;
    QString executable;
    QString bundle;
};

bool signalApplication(const RunningApplication& application, int signal)
{
    return ProcessTable::sendSignal(application.processIdentifier, application.startMicroseconds, signal);
}

RunningApplication makeApplication(const Candidate& c, const BundleInfo& bundle, const QSet<pid_t>& focused)
{
    RunningApplication app;
    app.processIdentifier = c.pid;
    app.bundlePath = c.bundle;
    app.executablePath = c.executable;
    app.localizedName = bundle.name;
    app.bundleIdentifier = bundle.identifier;
    // Division drops the part below a millisecond, so the date is for display; identity checks
    // compare the exact startMicroseconds.
    app.launchDate = QDateTime::fromMSecsSinceEpoch(qint64(c.info.startMicroseconds / 1000), Qt::UTC);
    app.startMicroseconds = c.info.startMicroseconds;
    // An empty chain means the focused process is unknown, not that nothing is active.
    app.active = focused.isEmpty() ? isThisApplicationActive(c.pid) : focused.contains(c.pid);
    return app;
}

} // namespace

// "/opt/Foo.app/Contents/MacOS/Foo" gives "/opt/Foo.app"; "/opt/Foo.app/Contents/MacOS/bin/Foo"
// gives nothing, because its folder ends in "/bin".
QString bundleForExecutable(const QString& executablePath)
{
    static const QString macOS = QStringLiteral("/Contents/MacOS");
    if (!executablePath.startsWith(QLatin1Char('/')))
        return {};
    const qsizetype slash = executablePath.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0 || slash == executablePath.size() - 1)
        return {};
    const QStringView folder = QStringView(executablePath).left(slash);
    if (!folder.endsWith(macOS))
        return {};
    const QStringView bundle = folder.left(folder.size() - macOS.size());
    const qsizetype nameStart = bundle.lastIndexOf(QLatin1Char('/')) + 1;
    const QStringView name = bundle.mid(nameStart);
    // The length test turns away a folder called just ".app", which has no name before the suffix.
    if (name.size() <= 4 || !name.endsWith(QLatin1String(".app")) || nameStart == 0)
        return {};
    return bundle.toString();
}

QList<RunningApplication> list()
{
    return listing().applications;
}

Listing listing()
{
    // Whose process it is from status, which never waits, read first in the
    // bounded batch; the start and the executable, which can wait, only of the
    // user's own.
    const uid_t user = ProcessTable::currentUser();
    const QList<pid_t> all = ProcessTable::allProcessIdentifiers();
    const auto reading = ProcessTable::read(all, ProcessTable::startAndTicks | ProcessTable::executable, user);
    const auto& read = reading.entries;
    QList<Candidate> candidates;
    QHash<pid_t, QString> executables;
    // Results are matched to identifiers by position, so `all` must stay as it was when read.
    // Executables outside bundles are recorded too, and workers are sorted out in a second pass,
    // because a parent can come later in the list than its child.
    for (qsizetype index = 0; index < all.size(); ++index) {
        const auto& entries = read[size_t(index)];
        if (!entries || entries->executable.isEmpty())
            continue;
        const pid_t pid = all[index];
        executables.insert(pid, entries->executable);
        const QString bundle = bundleForExecutable(entries->executable);
        const ProcessTable::ProcessInfo info {entries->parent, user, entries->startMicroseconds};
        if (!bundle.isEmpty())
            candidates.append(Candidate{pid, info, entries->executable, bundle});
    }

    QHash<QString, BundleInfo> bundles;
    // The window system is asked once per listing, and not at all when there is no candidate to
    // mark.
    const QSet<pid_t> focused = candidates.isEmpty() ? QSet<pid_t>() : activeProcessChain();
    Listing result;
    result.unreadProcesses = reading.unread.size();
    for (const ProcessTable::Refused& refused : reading.refused)
        result.unreadNames.append(refused.name);
    // If 500 and its child 510 both run the same executable, only 500 is listed. A parent that was
    // not read gives an empty path here, which never equals a candidate's, so its child is still
    // listed.
    for (const Candidate& c : candidates) {
        // A worker forked from the application's own executable is not launched
        // as an application of its own.
        if (executables.value(c.info.parent) == c.executable)
            continue;
        // Several processes may share a bundle; its Info.plist is read once for all of them.
        auto known = bundles.find(c.bundle);
        if (known == bundles.end())
            known = bundles.insert(c.bundle, readBundleInfo(c.bundle));
        result.applications.append(makeApplication(c, *known, focused));
    }
    return result;
}

std::optional<RunningApplication> application(pid_t pid)
{
    const auto status = ProcessTable::status(pid);
    // The owner is checked from status first, so another user's process is turned away before the
    // start time is read, which can wait.
    const auto info = status && status->effectiveUser == ProcessTable::currentUser() ? ProcessTable::info(pid) : std::nullopt;
    if (!info)
        return std::nullopt;
    const QString executable = ProcessTable::executablePath(pid);
    const QString bundle = bundleForExecutable(executable);
    // The same worker rule as in listing(), with the parent's executable read directly instead of
    // looked up in a batch.
    if (bundle.isEmpty() || ProcessTable::executablePath(info->parent) == executable)
        return std::nullopt;
    return makeApplication(Candidate{pid, *info, executable, bundle}, readBundleInfo(bundle), activeProcessChain());
}

bool isTerminated(const RunningApplication& application)
{
    // A zombie has ended; it only waits for its parent.
    const auto status = ProcessTable::status(application.processIdentifier);
    // A different owner counts as ended, since records are made only for the current user's
    // processes.
    if (!status || status->state == 'Z' || status->state == 'X' || status->effectiveUser != ProcessTable::currentUser())
        return true;
    // Its stat may not answer (a stuck exec): not known to have ended then.
    const auto info = ProcessTable::info(application.processIdentifier);
    return info && info->startMicroseconds != application.startMicroseconds;
}

bool terminate(const RunningApplication& application)
{
    // The executable is checked as well: the same process that has since exec'd
    // another program is no longer this application.
    if (ProcessTable::executablePath(application.processIdentifier) != application.executablePath)
        return false;
    return signalApplication(application, SIGTERM);
}

// SIGKILL cannot be caught, so the application gets no chance to save its work or clean up.
bool forceTerminate(const RunningApplication& application)
{
    return signalApplication(application, SIGKILL);
}

bool activate(const RunningApplication& application)
{
    // Activation passes on the identifier alone, so the start time has to be compared here, before
    // a later process could be brought forward instead.
    if (isTerminated(application))
        return false;
    return ActiveWindow::activate(application.processIdentifier);
}

bool isRegular(const QString& bundlePath)
{
    const auto plist = PropertyList::readDictionary(bundlePath + QStringLiteral("/Contents/Info.plist"));
    // Without a readable Info.plist nothing marks the bundle as a background one, so it counts as
    // regular.
    if (!plist)
        return true;
    // Property lists write this flag in several types: a boolean, a non-zero integer, "1" or
    // "true" in any case are accepted. Other values, such as the string "YES", count as false.
    const auto isTrue = [&](const char* key) {
        const QVariant value = plist->value(QLatin1String(key));
        const int type = value.metaType().id();
        if (type == QMetaType::Bool)
            return value.toBool();
        if (type == QMetaType::QString)
            return value.toString() == QLatin1String("1") || value.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
        return (type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::ULongLong) && value.toLongLong() != 0;
    };
    return !isTrue("LSUIElement") && !isTrue("LSBackgroundOnly");
}

// An unreadable start time gives false here and can give false in isTerminated() as well, so
// neither is simply the opposite of the other.
bool isRunning(const RunningApplication& application)
{
    const auto info = ProcessTable::info(application.processIdentifier);
    return info && info->startMicroseconds == application.startMicroseconds;
}

bool launch(const QString& bundlePath, QString* error)
{
    const auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    const auto plist = PropertyList::readDictionary(bundlePath + QStringLiteral("/Contents/Info.plist"));
    const QString name = plist ? plist->value(QStringLiteral("CFBundleExecutable")).toString() : QString();
    // The name must be a bare file name: something like "../../tool" would lead out of
    // Contents/MacOS.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QStringLiteral("..")))
        return fail(QStringLiteral("The application names no usable executable."));
    const QString executable = bundlePath + QStringLiteral("/Contents/MacOS/") + name;
    const QFileInfo info(executable);
    if (!info.isFile() || !info.isExecutable())
        return fail(QStringLiteral("The application's executable is missing."));
    QProcess process;
    process.setProgram(executable);
    process.setArguments({});
    // QProcess names the folder through Qt, which cannot name every home exactly.
    const QString home = Locations::home();
    if (FileNames::readsAsText(home))
        process.setWorkingDirectory(home);
    // The detached application reads end-of-file at once instead of sharing this program's
    // standard input.
    process.setStandardInputFile(QProcess::nullDevice());
    // True means the process was started; the application may still exit right after.
    if (!process.startDetached())
        return fail(process.errorString());
    return true;
}

} // namespace sorvane::platform::RunningApplications
