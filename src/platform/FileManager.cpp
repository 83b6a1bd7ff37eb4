#include "platform/FileManager.h"

#include <QDBusConnection>
#include <QDBusMessage>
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

void showItems(const QStringList& paths)
{
    {
        QMutexLocker lock(&handlerMutex);
        if (testHandler) {
            testHandler(paths);
            return;
        }
    }
    if (paths.isEmpty())
        return;
    QStringList uris;
    for (const QString& path : paths)
        uris << QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << uris << QString();
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(paths.first()).absolutePath()));
}

} // namespace sorvane::platform::FileManager
