#include "ClientCheck.h"

#include <QFile>
#include <sys/stat.h>

namespace sorvane::helperd::ClientCheck {

bool isRootControlled(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && info.st_uid == 0 &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

QStringList allowedClients(const QString& listPath)
{
    struct stat info {};
    const QByteArray native = QFile::encodeName(listPath);
    if (::lstat(native.constData(), &info) != 0 || !S_ISREG(info.st_mode) || !isRootControlled(listPath) ||
        info.st_size > 64 * 1024)
        return {};
    QFile file(listPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList paths;
    for (const QByteArray& line : file.read(64 * 1024).split('\n')) {
        const QString path = QString::fromUtf8(line.trimmed());
        if (path.startsWith(QLatin1Char('/')))
            paths << path;
    }
    return paths;
}

bool isAllowedClient(pid_t pid, const QStringList& allowed)
{
    if (pid <= 0)
        return false;
    struct stat running {};
    const QByteArray exe = "/proc/" + QByteArray::number(pid) + "/exe";
    if (::stat(exe.constData(), &running) != 0)
        return false;
    for (const QString& path : allowed) {
        struct stat candidate {};
        if (::stat(QFile::encodeName(path).constData(), &candidate) == 0 && S_ISREG(candidate.st_mode) &&
            candidate.st_dev == running.st_dev && candidate.st_ino == running.st_ino && isRootControlled(path))
            return true;
    }
    return false;
}

} // namespace sorvane::helperd::ClientCheck
