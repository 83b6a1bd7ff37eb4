#include "platform/TcpConnections.h"

#include <QFile>
#include <QHostAddress>

#include <QtEndian>

#include <cstring>
#include <optional>

namespace sorvane::platform::TcpConnections {

namespace {

// The kernel's state number of an established connection.
constexpr std::uint32_t establishedState = 0x01;

std::optional<std::uint32_t> hexWord(QByteArrayView text)
{
    if (text.isEmpty() || text.size() > 8)
        return std::nullopt;
    bool ok = false;
    const uint value = QByteArray(text.data(), text.size()).toUInt(&ok, 16);
    return ok ? std::optional<std::uint32_t>(value) : std::nullopt;
}

// "ADDRESS:PORT" of the table: the address as 32-bit words in the kernel's
// byte order (so their bytes in memory are the address's own), the port as a
// number.
std::optional<QString> endpoint(QByteArrayView text)
{
    const qsizetype colon = text.indexOf(':');
    if (colon != 8 && colon != 32)
        return std::nullopt;
    const auto port = hexWord(text.sliced(colon + 1));
    if (!port || *port > 0xffff)
        return std::nullopt;
    quint8 bytes[16];
    for (qsizetype word = 0; word < colon / 8; ++word) {
        const auto value = hexWord(text.sliced(word * 8, 8));
        if (!value)
            return std::nullopt;
        std::memcpy(bytes + word * 4, &*value, 4);
    }
    if (colon == 8) {
        quint32 address;
        std::memcpy(&address, bytes, 4);
        return QStringLiteral("%1:%2").arg(QHostAddress(qFromBigEndian(address)).toString()).arg(*port);
    }
    return QStringLiteral("[%1]:%2").arg(QHostAddress(bytes).toString()).arg(*port);
}

QStringList& tablesForTesting()
{
    static QStringList tables;
    return tables;
}

} // namespace

namespace detail {

void setTablesForTesting(const QStringList& tables)
{
    tablesForTesting() = tables;
}

void addEstablished(const QByteArray& table, QHash<std::uint64_t, QString>& into)
{
    for (const QByteArray& line : table.split('\n')) {
        // "sl local remote st tx:rx tr:when retrnsmt uid timeout inode ..."
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 10 || !fields[0].endsWith(':'))
            continue;
        const auto state = hexWord(fields[3]);
        bool ok = false;
        const std::uint64_t inode = fields[9].toULongLong(&ok);
        if (!state || *state != establishedState || !ok || inode == 0)
            continue;
        if (const auto remote = endpoint(fields[2]))
            into.insert(inode, *remote);
    }
}

} // namespace detail

std::optional<QHash<std::uint64_t, QString>> established()
{
    static const QStringList kernels {QStringLiteral("/proc/net/tcp"), QStringLiteral("/proc/net/tcp6")};
    const QStringList& tables = tablesForTesting().isEmpty() ? kernels : tablesForTesting();
    QHash<std::uint64_t, QString> result;
    for (qsizetype index = 0; index < tables.size(); ++index) {
        QFile file(tables[index]);
        // Without IPv6 the kernel has no tcp6 table.
        if (index == 1 && !file.exists())
            continue;
        // Read whole: a busy machine's table is long, and the kernel writes it.
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QByteArray text = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return std::nullopt;
        detail::addEstablished(text, result);
    }
    return result;
}

} // namespace sorvane::platform::TcpConnections
