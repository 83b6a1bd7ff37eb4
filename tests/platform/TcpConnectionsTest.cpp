/*
 * Checks how kernel TCP tables become a map from socket inode to remote endpoint. The first test
 * feeds table text directly to the parser, the second looks for a live loopback connection, and
 * the third swaps in table files to see when the whole result becomes unknown. That last test
 * changes a table list that outlasts a single call, so it clears the list again at its end.
 */
#include "platform/TcpConnections.h"

#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace sorvane::platform;

TEST(TcpConnectionsTest, EstablishedRowsGiveTheirRemoteEndpointByInode)
{
    // Rows as the kernel writes them on a little-endian machine.
    const QByteArray v4 =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 1001 1 0\n"
        "   1: 0100007F:9C40 0100007F:1ED2 01 00000000:00000000 00:00000000 00000000  1000        0 1002 1 0\n"
        "   2: 0200000A:C5C0 070200C0:01BB 01 00000000:00000000 00:00000000 00000000  1000        0 1003 1 0\n"
        "   3: 0200000A:C5C1 070200C0:01BB 01 00000000:00000000 00:00000000 00000000  1000        0 0 1 0\n"
        "   4: 0200000A:C5C2 0700C0:01BB 01 00000000:00000000 00:00000000 00000000  1000        0 1004 1 0\n"
        "   5: 0200000A:C5C3 070200C0:1FFFF 01 00000000:00000000 00:00000000 00000000  1000        0 1005 1 0\n"
        "garbage\n";
    // An IPv6 address is four such words, each reversed on its own: B80D0120 gives 2001:0db8 and
    // the last word 01000000 gives 1. The second row is an IPv4-mapped address and keeps its
    // ::ffff: prefix.
    const QByteArray v6 =
        "  sl  local_address                         remote_address                        st tx_queue rx_queue tr "
        "tm->when retrnsmt   uid  timeout inode\n"
        "   0: 00000000000000000000000001000000:1388 00000000000000000000000001000000:1F90 01 00000000:00000000 "
        "00:00000000 00000000  1000        0 2001 1 0\n"
        "   1: 0000000000000000FFFF00000100007F:1B58 0000000000000000FFFF00000100007F:0438 01 00000000:00000000 "
        "00:00000000 00000000  1000        0 2002 1 0\n"
        "   2: B80D0120000000000000000002000000:1770 B80D0120000000000000000001000000:01BB 01 00000000:00000000 "
        "00:00000000 00000000  1000        0 2003 1 0\n";
    // Both calls add to the same table, so the second must keep what the first put in.
    QHash<std::uint64_t, QString> table;
    TcpConnections::detail::addEstablished(v4, table);
    TcpConnections::detail::addEstablished(v6, table);
    // The listening socket, the row without an inode and the malformed ones add nothing.
    const QHash<std::uint64_t, QString> expected {{1002, QStringLiteral("127.0.0.1:7890")},
                                                  {1003, QStringLiteral("192.0.2.7:443")},
                                                  {2001, QStringLiteral("[::1]:8080")},
                                                  {2002, QStringLiteral("[::ffff:127.0.0.1]:1080")},
                                                  {2003, QStringLiteral("[2001:db8::1]:443")}};
    EXPECT_EQ(table, expected);
}

TEST(TcpConnectionsTest, AConnectionOfThisProcessIsListed)
{
    QTcpServer server;
    // Port 0 lets the system pick a free port, so the test cannot collide with another listener.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    ASSERT_TRUE(client.waitForConnected(5000));
    const QString remote = QStringLiteral("127.0.0.1:%1").arg(server.serverPort());
    const auto established = TcpConnections::established();
    ASSERT_TRUE(established);
    // The client's own row is the one that names the server port as remote; the accepting end has
    // the client's port there.
    EXPECT_TRUE(established->values().contains(remote));
}

// Which tables make the connections unreadable: one that cannot be opened, but
// not a missing IPv6 table (a kernel without IPv6).
TEST(TcpConnectionsTest, AnUnreadableTableMakesTheConnectionsUnknown)
{
    QTemporaryDir dir;
    const QString v4 = dir.filePath(QStringLiteral("tcp"));
    QFile file(v4);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
               "   1: 0100007F:9C40 0100007F:1ED2 01 00000000:00000000 00:00000000 00000000  1000        0 1002 1 0\n");
    // Closing flushes the buffered rows to disk before they are read.
    file.close();
    const QString missing = dir.filePath(QStringLiteral("missing"));
    // Position matters: the first path is the IPv4 table and the second the IPv6 one. A missing
    // file is tolerated in second place only, and a folder there still fails because it exists but
    // cannot be read as a table.
    const struct {
        const char* what;
        QStringList tables;
        bool readable;
    } cases[] = {
        {"both tables", {v4, v4}, true},
        {"no IPv6 table", {v4, missing}, true},
        {"no IPv4 table", {missing, v4}, false},
        {"a folder for a table", {v4, dir.path()}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TcpConnections::detail::setTablesForTesting(c.tables);
        const auto established = TcpConnections::established();
        EXPECT_EQ(established.has_value(), c.readable);
        if (established)
            EXPECT_EQ(established->value(1002), QStringLiteral("127.0.0.1:7890"));
    }
    // The checks in the loop do not return early on failure, so this line is reached and later
    // tests do not inherit paths from the temporary folder.
    TcpConnections::detail::setTablesForTesting({});
}
