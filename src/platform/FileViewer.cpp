#include "platform/FileViewer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QMutex>
#include <QUrl>

namespace sorvane::platform::FileViewer {

namespace {
QMutex revealerMutex;
std::function<void(const QString&)> revealerOverride;

void showItemsOnSessionBus(const QString& path)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList {QUrl::fromLocalFile(path).toString()} << QString();
    // Fire and forget: the file manager opens on its own time.
    QDBusConnection::sessionBus().call(call, QDBus::NoBlock);
}
} // namespace

void reveal(const QString& path)
{
    std::function<void(const QString&)> revealer;
    {
        QMutexLocker lock(&revealerMutex);
        revealer = revealerOverride;
    }
    if (revealer)
        revealer(path);
    else
        showItemsOnSessionBus(path);
}

void setRevealerForTesting(std::function<void(const QString& path)> revealer)
{
    QMutexLocker lock(&revealerMutex);
    revealerOverride = std::move(revealer);
}

} // namespace sorvane::platform::FileViewer
