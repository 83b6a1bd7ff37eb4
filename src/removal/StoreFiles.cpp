#include "removal/StoreFiles.h"

#include "platform/FileNames.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTimeZone>
#include <QtDebug>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane::StoreFiles {

std::optional<QString> writeAtomically(const QString& path, const QByteArray& bytes)
{
    const QString folder = QFileInfo(path).path();
    // Qt's classes below would write a byte that is not UTF-8 as U+FFFD, and so
    // create and fill another folder.
    if (!platform::FileNames::readsAsText(path))
        return QStringLiteral("The folder “%1” cannot be written exactly: its name is not valid UTF-8.")
            .arg(platform::FileNames::shown(folder));
    if (!QDir().mkpath(folder))
        return QStringLiteral("The folder “%1” could not be created.").arg(folder);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

std::optional<QString> setAside(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return std::nullopt;
    const QString stem = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QByteArray from = platform::FileNames::encode(path);
    for (int n = 1; n <= 100; ++n) {
        const QString name = stem + QStringLiteral(".unreadable-") + stamp
            + (n > 1 ? QLatin1Char('-') + QString::number(n) : QString()) + suffix;
        const QString target = info.path() + QLatin1Char('/') + name;
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, platform::FileNames::encode(target).constData(), RENAME_NOREPLACE) == 0)
            return target;
        if (errno != EEXIST) {
            logLine(QStringLiteral("Sorvane could not set aside %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
            return std::nullopt;
        }
    }
    logLine(QStringLiteral("Sorvane could not set aside %1: no free name").arg(path));
    return std::nullopt;
}

void removeLeftoverTemporaryFiles(const QStringList& paths)
{
    static const QRegularExpression temporary(QStringLiteral("^[A-Za-z0-9]{6}$"));
    for (const QString& path : paths) {
        if (path.isEmpty())
            continue;
        const QFileInfo info(path);
        const QString prefix = info.fileName() + QLatin1Char('.');
        const QDir folder(info.path());
        const QStringList names = folder.entryList({prefix + QStringLiteral("??????")}, QDir::Files | QDir::Hidden | QDir::System);
        for (const QString& name : names) {
            if (!temporary.match(name.mid(prefix.size())).hasMatch())
                continue;
            const QByteArray candidate = platform::FileNames::encode(folder.filePath(name));
            struct stat st {};
            if (::lstat(candidate.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid())
                ::unlink(candidate.constData());
        }
    }
}

void logLine(const QString& text)
{
    qWarning().noquote() << text;
}

std::optional<qint64> exactInteger(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    constexpr qint64 sentinelA = std::numeric_limits<qint64>::min();
    constexpr qint64 sentinelB = std::numeric_limits<qint64>::max();
    const qint64 a = value.toInteger(sentinelA);
    if (a != sentinelA)
        return a;
    return value.toInteger(sentinelB) == sentinelA ? std::optional<qint64>(sentinelA) : std::nullopt;
}

QString isoDateText(const QDateTime& date)
{
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

std::optional<QDateTime> isoDate(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:\\d{2})$"));
    const QString text = value.toString();
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const QDateTime date = QDateTime::fromString(text, Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    return date.toUTC();
}

} // namespace sorvane::StoreFiles
