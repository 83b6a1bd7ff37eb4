/*
 * Gives a test a throwaway tree and points the process environment at it. Each variable passes
 * through remember() before it is changed, which keeps the first value seen in m_saved; the
 * destructor writes these back and deletes the tree. The path methods are computed from m_dir
 * alone, so the constructor can use them as soon as that folder exists. The environment belongs to
 * the whole process, so objects that overlap must be destroyed in reverse order.
 */
#include "support/IsolatedEnvironment.h"

#include "platform/FileNames.h"
#include "platform/FileTree.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QThread>

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

namespace sorvane::test {

IsolatedEnvironment::IsolatedEnvironment()
    : m_dir(QDir::tempPath() + QStringLiteral("/sorvane-test-XXXXXX"))
{
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create the isolated test folder");
    // The destructor deletes the folder through removeTree(), so QTemporaryDir is kept from doing
    // it too.
    m_dir.setAutoRemove(false);
    const QString r = m_dir.path();
    for (const char* sub : {"home", "home/.local/share", "home/.config", "home/.cache", "runtime", "tmp", "system"})
        QDir().mkpath(r + QLatin1Char('/') + QLatin1String(sub));
    // The XDG rules want the runtime folder open to its owner alone, mode 0700.
    QFile::setPermissions(r + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setVar("HOME", home());
    setVar("XDG_DATA_HOME", dataHome());
    setVar("XDG_CONFIG_HOME", configHome());
    setVar("XDG_CACHE_HOME", r + QStringLiteral("/home/.cache"));
    setVar("XDG_RUNTIME_DIR", runtimeDir());
    setVar("TMPDIR", tempDir());
    setVar("SORVANE_SYSTEM_ROOT", systemRoot());
    // Desktop settings (the proxy among them) go to a keyfile in the isolated home.
    setVar("GSETTINGS_BACKEND", QStringLiteral("keyfile"));
    // QSettings keeps the folder it resolved first; point it here explicitly.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, configHome());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, configHome());
}

IsolatedEnvironment::~IsolatedEnvironment()
{
    for (const auto& [name, value] : m_saved) {
        if (value)
            qputenv(name.c_str(), *value);
        else
            qunsetenv(name.c_str());
    }
    // By the names' bytes (tests make names that are not UTF-8), opening up
    // folders a test left read-only.
    platform::FileTree::removeTree(m_dir.path());
}

// A later call for the same name changes nothing: the constructor saves HOME, and when
// moveHomeTo() asks again the value is already the isolated one, which must not replace the
// original. Call it before changing the variable.
void IsolatedEnvironment::remember(const char* name)
{
    if (m_saved.find(name) == m_saved.end())
        m_saved[name] = qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
}

void IsolatedEnvironment::setVar(const char* name, const QString& value)
{
    remember(name);
    qputenv(name, QFile::encodeName(value));
}

QString IsolatedEnvironment::moveHomeTo(const QByteArray& name)
{
    // Built and exported as bytes, since a QString may not carry such a name unchanged. mkdir
    // comes before the variables are touched, so a name that exists already throws with the
    // environment as it was.
    const QByteArray path = QFile::encodeName(root()) + '/' + name;
    if (::mkdir(path.constData(), 0700) != 0)
        throw std::runtime_error("cannot create the test home");
    for (const char* variable : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"})
        remember(variable);
    qputenv("HOME", path);
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_CONFIG_HOME");
    return platform::FileNames::decode(path);
}

QList<QByteArray> IsolatedEnvironment::rootNames() const
{
    QList<QByteArray> names;
    DIR* dir = ::opendir(QFile::encodeName(root()).constData());
    if (!dir)
        throw std::runtime_error("cannot list the test folder");
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

QString IsolatedEnvironment::root() const { return m_dir.path(); }
QString IsolatedEnvironment::home() const { return root() + QStringLiteral("/home"); }
QString IsolatedEnvironment::systemRoot() const { return root() + QStringLiteral("/system"); }
QString IsolatedEnvironment::tempDir() const { return root() + QStringLiteral("/tmp"); }
QString IsolatedEnvironment::dataHome() const { return home() + QStringLiteral("/.local/share"); }
QString IsolatedEnvironment::configHome() const { return home() + QStringLiteral("/.config"); }
QString IsolatedEnvironment::runtimeDir() const { return root() + QStringLiteral("/runtime"); }

QString IsolatedEnvironment::makeDir(const QString& relative) const
{
    // An absolute path is used as it is, even outside root(); "a/b" becomes "/a/b" under root().
    const QString path = QDir::isAbsolutePath(relative) ? relative : root() + QLatin1Char('/') + relative;
    QDir().mkpath(path);
    return path;
}

QString IsolatedEnvironment::writeFile(const QString& absolutePath, const QByteArray& bytes) const
{
    QDir().mkpath(QFileInfo(absolutePath).absolutePath());
    QFile f(absolutePath);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write test file");
    // The file is closed as f goes out of scope, so the caller can read it back at once.
    return absolutePath;
}

// A derived fixture that overrides SetUp must call this one before using env(), which dereferences
// m_env.
void IsolatedTest::SetUp() { m_env = std::make_unique<IsolatedEnvironment>(); }
void IsolatedTest::TearDown() { m_env.reset(); }

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so one that already holds gives true even with
    // a limit of 0. It is called once a round and must bear being repeated.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents() returns early when nothing is pending; this keeps the loop from
        // spinning.
        QThread::msleep(2);
    }
    return true;
}

} // namespace sorvane::test
