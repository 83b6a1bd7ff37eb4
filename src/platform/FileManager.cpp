/*
 * Opens a path with the desktop's default application, or asks the file manager over D-Bus to show
 * items in their folder. If that request fails, the first item's folder is opened through
 * openItem(). Handlers set for testing take over both calls and share one mutex.
 */
#include "platform/FileManager.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMutex>
#include <QUrl>

namespace sorvane::platform::FileManager {

namespace {
QMutex handlerMutex;
std::function<void(const QStringList&)> testHandler;
std::function<void(const QString&)> openTestHandler;
} // namespace

void setOpenItemHandlerForTesting(std::function<void(const QString&)> handler)
{
    QMutexLocker lock(&handlerMutex);
    openTestHandler = std::move(handler);
}

void openItem(const QString& path)
{
    {
        // The handler runs with the mutex held, so it must not call back into these functions: the
        // mutex is not recursive.
        QMutexLocker lock(&handlerMutex);
        if (openTestHandler) {
            openTestHandler(path);
            return;
        }
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void setShowItemsHandlerForTesting(std::function<void(const QStringList&)> handler)
{
    QMutexLocker lock(&handlerMutex);
    testHandler = std::move(handler);
}

void showItems(const QStringList& paths, std::function<void(bool shown)> done)
{
    {
        QMutexLocker lock(&handlerMutex);
        if (testHandler) {
            testHandler(paths);
            // Released before done runs, so that done may call openItem() or showItems() itself.
            lock.unlock();
            if (done)
                done(true);
            return;
        }
    }
    // With no paths there is no first item to take a folder from; done is not called.
    if (paths.isEmpty())
        return;
    QStringList uris;
    for (const QString& path : paths)
        uris << QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << uris << QString();
    const QString folder = QFileInfo(paths.first()).absolutePath();
    // Captures copies, because it may run after showItems() has returned and the caller's list is
    // gone.
    const auto finish = [folder, done](bool shown) {
        if (!shown)
            openItem(folder);
        if (done)
            done(shown);
    };
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // No session bus at all: told the same way, once the caller has returned.
        if (QCoreApplication* application = QCoreApplication::instance())
            QMetaObject::invokeMethod(application, [finish] { finish(false); }, Qt::QueuedConnection);
        else
            finish(false);
        return;
    }
    // Not waited for: the window stays live while the bus finds (or fails to
    // find) a file manager.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, finish] {
        // Deletion is deferred because the watcher is still emitting this signal and is read on
        // the next line.
        watcher->deleteLater();
        finish(!watcher->isError());
    });
}

} // namespace sorvane::platform::FileManager
