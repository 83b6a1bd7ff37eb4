/*
 * Checks how launch agents and daemons are read from their property lists and tied to
 * applications. Definitions are written into the test's launch folders, read back through
 * launchItems for one folder or launchAgentCandidates for all three, and compared field by field,
 * with the running state taken from a process list that the test sets beforehand. The matching
 * rules and the choice of the program path are tested on values in memory, without any files.
 */
#include "ScannerFixtures.h"
#include "scanner/AppScanner.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <sys/stat.h>

using namespace sorvane;
using namespace sorvane::test;

namespace {

// Finds items by file name instead of by index, so the tests that use it do not depend on the
// order in which a folder is read.
class LaunchItemsTest : public ScannerTest {
protected:
    QString userAgents() { return homeFolder(QStringLiteral("Library/LaunchAgents")); }

    // The pointer leads into the list passed in and is valid only while that list lives unchanged.
    // The slash before the name makes it match the whole file name, so a.plist does not find
    // extra-a.plist. A file that was not accepted gives null.
    static const LaunchAgentInfo* byFile(const QList<LaunchAgentInfo>& items, const QString& fileName)
    {
        for (const LaunchAgentInfo& item : items) {
            if (item.path.endsWith(QLatin1Char('/') + fileName))
                return &item;
        }
        return nullptr;
    }
};

const QString program = QStringLiteral("Program");
const QString arguments = QStringLiteral("ProgramArguments");
const QString keepAlive = QStringLiteral("KeepAlive");
const QString runAtLoad = QStringLiteral("RunAtLoad");
const QString labelKey = QStringLiteral("Label");

} // namespace

TEST_F(LaunchItemsTest, DefinitionVariants)
{
    // One file to write and what must become of it. Rows that are not accepted leave out the
    // remaining fields, which are not looked at for them.
    struct Case {
        QString file;
        QVariant definition;        // invalid: written as raw bytes below
        PlistFormat format;
        bool accepted;
        QString label, program;
        bool keepAlive, runAtLoad;
        QByteArray leading = {};    // written before the list's declaration
    };
    // A program that is a string wins even when empty, which rejects the item; the number 7 is
    // passed over and the first argument is used. Arguments must all be strings, so one number
    // spoils the list. Any keep-alive value other than false counts as on, even the string "no",
    // while run-at-load needs a real true. A label that is missing or no string comes from the
    // file name, but an empty one is kept.
    const Case cases[] = {
        {QStringLiteral("com.example.sync.plist"), QVariantMap {{program, QStringLiteral("/opt/sync")}}, PlistFormat::xml, true,
         QStringLiteral("com.example.sync"), QStringLiteral("/opt/sync"), false, false},
        {QStringLiteral("empty-program.plist"), QVariantMap {{program, QString()}, {arguments, QVariantList {QStringLiteral("/opt/tool")}}}, PlistFormat::xml, false},
        {QStringLiteral("number-program.plist"), QVariantMap {{labelKey, QStringLiteral("n")}, {program, 7}, {arguments, QVariantList {QStringLiteral("/opt/x/agent"), QStringLiteral("--flag")}}},
         PlistFormat::binary, true, QStringLiteral("n"), QStringLiteral("/opt/x/agent"), false, false},
        {QStringLiteral("empty-arguments.plist"), QVariantMap {{arguments, QVariantList {}}}, PlistFormat::xml, false},
        {QStringLiteral("mixed-arguments.plist"), QVariantMap {{arguments, QVariantList {QStringLiteral("/opt/a"), 3}}}, PlistFormat::xml, false},
        {QStringLiteral("keepalive-false.plist"), QVariantMap {{program, QStringLiteral("/a")}, {keepAlive, false}, {runAtLoad, true}}, PlistFormat::binary, true,
         QStringLiteral("keepalive-false"), QStringLiteral("/a"), false, true},
        {QStringLiteral("keepalive-dict.plist"), QVariantMap {{program, QStringLiteral("/a")}, {keepAlive, QVariantMap {{QStringLiteral("SuccessfulExit"), false}}}, {runAtLoad, QStringLiteral("yes")}},
         PlistFormat::xml, true, QStringLiteral("keepalive-dict"), QStringLiteral("/a"), true, false},
        {QStringLiteral("keepalive-string.plist"), QVariantMap {{program, QStringLiteral("/a")}, {keepAlive, QStringLiteral("no")}}, PlistFormat::xml, true,
         QStringLiteral("keepalive-string"), QStringLiteral("/a"), true, false},
        {QStringLiteral("empty-label.plist"), QVariantMap {{labelKey, QString()}, {program, QStringLiteral("/a")}}, PlistFormat::xml, true, QString(""), QStringLiteral("/a"), false, false},
        {QStringLiteral("label-number.plist"), QVariantMap {{labelKey, 5}, {program, QStringLiteral("/a")}}, PlistFormat::xml, true, QStringLiteral("label-number"), QStringLiteral("/a"), false, false},
        {QStringLiteral("array-top.plist"), QVariantList {QStringLiteral("/a")}, PlistFormat::xml, false},
        {QStringLiteral("garbage.plist"), QVariant(), PlistFormat::xml, false},
        {QStringLiteral("UPPER.PLIST"), QVariantMap {{program, QStringLiteral("/a")}}, PlistFormat::xml, false},
        {QStringLiteral(".hidden.plist"), QVariantMap {{program, QStringLiteral("/a")}}, PlistFormat::xml, false},
        {QStringLiteral("not-a-plist.txt"), QVariantMap {{program, QStringLiteral("/a")}}, PlistFormat::xml, false},
        // As editors and scripts leave a definition: other readers skip white space before the declaration.
        {QStringLiteral("leading-newline.plist"), QVariantMap {{labelKey, QStringLiteral("com.example.spaced")}, {program, QStringLiteral("/opt/spaced")}, {runAtLoad, true}},
         PlistFormat::xml, true, QStringLiteral("com.example.spaced"), QStringLiteral("/opt/spaced"), false, true, "\n"},
        {QStringLiteral("leading-blank-lines.plist"), QVariantMap {{program, QStringLiteral("/opt/blank")}}, PlistFormat::xml, true,
         QStringLiteral("leading-blank-lines"), QStringLiteral("/opt/blank"), false, false, "\r\n\n    \t"},
    };
    // There are three ways to write a file: a list with white space before it, a plain list, and,
    // where the row has no valid definition, a fragment that breaks off before it is complete.
    for (const Case& c : cases) {
        const QString path = userAgents() + QLatin1Char('/') + c.file;
        if (!c.leading.isEmpty())
            env().writeFile(path, c.leading + plistBytes(c.definition, c.format));
        else if (c.definition.isValid())
            writePlist(path, c.definition, c.format);
        else
            env().writeFile(path, "<plist><dict><key>Program</key>");
    }
    // A FIFO and a link to a device named like definitions must not block the scan.
    ASSERT_EQ(::mkfifo(QFile::encodeName(userAgents() + QStringLiteral("/fifo.plist")).constData(), 0600), 0);
    // Reading this device never reaches an end, so the scan has to refuse it by its kind and not
    // by trying its content.
    makeSymlink(QStringLiteral("/dev/zero"), userAgents() + QStringLiteral("/zero.plist"));

    const QList<LaunchAgentInfo> items = AppScanner::launchItems(userAgents(), false, std::nullopt);
    for (const Case& c : cases) {
        const LaunchAgentInfo* item = byFile(items, c.file);
        // The assertion compares presence with expectation and stops the test on a mismatch, so an
        // item used further down is one that was meant to be accepted.
        ASSERT_EQ(item != nullptr, c.accepted) << c.file.toStdString();
        if (!item)
            continue;
        EXPECT_EQ(item->label, c.label) << c.file.toStdString();
        EXPECT_EQ(item->program, c.program) << c.file.toStdString();
        EXPECT_EQ(item->keepAlive, c.keepAlive) << c.file.toStdString();
        EXPECT_EQ(item->runAtLoad, c.runAtLoad) << c.file.toStdString();
        // The path serves as the identity, since labels can be empty and nothing here makes them
        // unique.
        EXPECT_EQ(item->id, item->path);
        EXPECT_FALSE(item->requiresAdmin);
        EXPECT_EQ(item->runtimeState, LaunchItemRuntimeState::unknown);
    }
    EXPECT_EQ(byFile(items, QStringLiteral("fifo.plist")), nullptr);
    EXPECT_EQ(byFile(items, QStringLiteral("zero.plist")), nullptr);
}

TEST_F(LaunchItemsTest, FoldersOrderHelpersAndRuntimeState)
{
    // The program is written with a detour; cleaned up it is /opt/user/agent, the form in which
    // the process list below names it.
    writePlist(userAgents() + QStringLiteral("/u.plist"), QVariantMap {{program, QStringLiteral("/opt/./user/../user/agent")}});
    writePlist(systemFolder(QStringLiteral("/Library/LaunchAgents")) + QStringLiteral("/a.plist"),
               QVariantMap {{program, QStringLiteral("/Library/PrivilegedHelperTools/com.example.helper")}});
    // This folder's name merely begins like the helper folder's, so the daemon must end up without
    // a helper path.
    writePlist(systemFolder(QStringLiteral("/Library/LaunchDaemons")) + QStringLiteral("/d.plist"),
               QVariantMap {{program, QStringLiteral("/Library/PrivilegedHelperToolsX/other")}}, PlistFormat::binary);

    // A process list and the state that each of the three items must then show; an absent list
    // means that the process table could not be read.
    struct Case {
        const char* what;
        std::optional<QStringList> processes;
        LaunchItemRuntimeState user, agent, daemon;
    };
    // Not detected is a statement about a usable process list, so it needs at least one absolute
    // path. Without a list, or with only an empty and a relative entry, the state stays unknown.
    // In the last row both sides are cleaned before they are compared: /opt/user/x/../agent
    // becomes /opt/user/agent.
    const Case cases[] = {
        {"unreadable table", std::nullopt, LaunchItemRuntimeState::unknown, LaunchItemRuntimeState::unknown, LaunchItemRuntimeState::unknown},
        {"no usable path", QStringList {QString(), QStringLiteral("relative/exe")}, LaunchItemRuntimeState::unknown, LaunchItemRuntimeState::unknown, LaunchItemRuntimeState::unknown},
        {"one running", QStringList {QStringLiteral("/opt/user/agent"), QStringLiteral("/bin/other")}, LaunchItemRuntimeState::running, LaunchItemRuntimeState::notDetected, LaunchItemRuntimeState::notDetected},
        {"written differently", QStringList {QStringLiteral("/opt/user/x/../agent")}, LaunchItemRuntimeState::running, LaunchItemRuntimeState::notDetected, LaunchItemRuntimeState::notDetected},
    };
    for (const Case& c : cases) {
        // The list must be set before the candidates are read, because the state is worked out
        // during that call.
        setProcessExecutables(c.processes);
        const QList<LaunchAgentInfo> items = AppScanner::launchAgentCandidates();
        ASSERT_EQ(items.size(), 3) << c.what;
        // The order is fixed by folder and not by name: the user's agents, then the system's
        // agents, then its daemons. The checks by index below rest on it.
        EXPECT_TRUE(items[0].path.endsWith(QStringLiteral("/u.plist")));
        EXPECT_TRUE(items[1].path.endsWith(QStringLiteral("/a.plist")));
        EXPECT_TRUE(items[2].path.endsWith(QStringLiteral("/d.plist")));
        EXPECT_FALSE(items[0].requiresAdmin);
        // Both system folders need administrator rights, whether they hold agents or daemons; only
        // the user's own folder does not.
        EXPECT_TRUE(items[1].requiresAdmin && items[2].requiresAdmin);
        EXPECT_EQ(items[1].helperPath, QStringLiteral("/Library/PrivilegedHelperTools/com.example.helper"));
        EXPECT_EQ(items[2].helperPath, std::nullopt);
        EXPECT_EQ(items[0].runtimeState, c.user) << c.what;
        EXPECT_EQ(items[1].runtimeState, c.agent) << c.what;
        EXPECT_EQ(items[2].runtimeState, c.daemon) << c.what;
    }
}

TEST_F(LaunchItemsTest, HelperPathMustNameAnEntryOfTheHelperFolder)
{
    // The path is judged in its cleaned form but handed back as it was written, so the row with a
    // single dot keeps it. Parent steps that lead out of the folder, as in the one that ends at
    // /etc/passwd, give no helper, and neither does the folder itself, which names no entry.
    const std::pair<QString, std::optional<QString>> cases[] = {
        {QStringLiteral("/Library/PrivilegedHelperTools/com.example.helper"), QStringLiteral("/Library/PrivilegedHelperTools/com.example.helper")},
        {QStringLiteral("/Library/PrivilegedHelperTools/./com.example.helper"), QStringLiteral("/Library/PrivilegedHelperTools/./com.example.helper")},
        {QStringLiteral("/Library/PrivilegedHelperToolsX/other"), std::nullopt},
        {QStringLiteral("/Library/PrivilegedHelperTools/"), std::nullopt},
        {QStringLiteral("/Library/PrivilegedHelperTools/../../etc/passwd"), std::nullopt},
        {QStringLiteral("/Library/PrivilegedHelperTools/.."), std::nullopt},
    };
    // The counter turns the rows into h0.plist, h1.plist and so on; it is reset before the second
    // loop so that each row meets the file it wrote.
    int n = 0;
    for (const auto& [programValue, helper] : cases)
        writePlist(userAgents() + QStringLiteral("/h%1.plist").arg(n++), QVariantMap {{program, programValue}});
    const QList<LaunchAgentInfo> items = AppScanner::launchItems(userAgents(), false, std::nullopt);
    // A program without a usable helper path is still a launch item, so no row may be missing.
    ASSERT_EQ(items.size(), std::size(cases));
    n = 0;
    for (const auto& [programValue, helper] : cases) {
        const LaunchAgentInfo* item = byFile(items, QStringLiteral("h%1.plist").arg(n++));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->helperPath, helper) << programValue.toStdString();
    }
}

TEST(LaunchItemMatchTest, Rules)
{
    // Builds an item without a file. The helper path is filled in by a plain prefix test, which is
    // enough for the programs in this table, as none of them contains parent steps.
    const auto item = [](const QString& label, const QString& program) {
        const std::optional<QString> helper = program.startsWith(QStringLiteral("/Library/PrivilegedHelperTools/"))
            ? std::optional<QString>(program) : std::nullopt;
        return LaunchAgentInfo {QStringLiteral("/p"), label, QStringLiteral("/p"), program, false, false, false, helper,
                                LaunchItemRuntimeState::unknown};
    };
    const QString app = QStringLiteral("/Applications/Foo.app");
    // An item and the four facts about an application it is compared with. Most rows use a name or
    // an identifier that cannot match, so that a single rule decides the result.
    struct Case {
        const char* what;
        LaunchAgentInfo item;
        QString appPath;
        std::optional<QString> executable;
        QString bundleID;
        QString name;
        bool matches;
    };
    // Each match has a near miss beside it. The identifier must end at a dot, so com.example.app
    // takes in COM.Example.App.helper but not com.example.application. A name has to equal a whole
    // path component once separators and the extension are gone: Foo Bar fits Foo-Bar.app but not
    // foobarbaz, and Arc is too short to count. The placeholder identifier, an empty name and a
    // lone slash match nothing.
    const Case cases[] = {
        {"program inside", item(QStringLiteral("x"), app + QStringLiteral("/Contents/Library/Helper")), app, std::nullopt, QStringLiteral("com.a.b"), QStringLiteral("Zz"), true},
        {"sibling folder", item(QStringLiteral("x"), QStringLiteral("/Applications/Foo.app.backup/x")), app, std::nullopt, QStringLiteral("com.a.b"), QStringLiteral("Zz"), false},
        {"same executable", item(QStringLiteral("x"), QStringLiteral("/opt/bin/foo")), app, QStringLiteral("/opt/bin/foo"), QStringLiteral("com.a.b"), QStringLiteral("Zz"), true},
        {"label prefix any case", item(QStringLiteral("COM.Example.App.helper"), QStringLiteral("/opt/x")), app, std::nullopt, QStringLiteral("com.example.app"), QStringLiteral("Zz"), true},
        {"label longer word", item(QStringLiteral("com.example.application"), QStringLiteral("/opt/x")), app, std::nullopt, QStringLiteral("com.example.app"), QStringLiteral("Zz"), false},
        {"helper path component", item(QStringLiteral("unrelated"), QStringLiteral("/Library/PrivilegedHelperTools/com.example.app.helper")), app, std::nullopt, QStringLiteral("com.example.app"), QStringLiteral("Zz"), true},
        {"placeholder label", item(QStringLiteral("unknown bundle id"), QStringLiteral("/opt/x")), app, std::nullopt, AppScanner::unknownBundleID, QStringLiteral("Zz"), false},
        {"short name", item(QStringLiteral("x"), QStringLiteral("/opt/Arc/arc")), app, std::nullopt, QStringLiteral("com.a.b"), QStringLiteral("Arc"), false},
        {"name through component", item(QStringLiteral("x"), QStringLiteral("/Users/u/Library/Application Support/Foo-Bar.app/Contents/MacOS/run")), app, std::nullopt, QStringLiteral("com.a.b"), QStringLiteral("Foo Bar"), true},
        {"name not a component", item(QStringLiteral("x"), QStringLiteral("/opt/foobarbaz/run")), app, std::nullopt, QStringLiteral("com.a.b"), QStringLiteral("Foo Bar"), false},
        {"empty name", item(QString(), QStringLiteral("/opt/x")), app, std::nullopt, AppScanner::unknownBundleID, QString(), false},
        {"root is no component", item(QStringLiteral("x"), QStringLiteral("/opt/x")), app, std::nullopt, QStringLiteral("/"), QStringLiteral("Zz"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppScanner::launchItemMatches(c.item, c.appPath, c.executable, c.bundleID, c.name), c.matches) << c.what;
}

// Covers on its own the choice that decides above whether a definition is accepted: an empty
// result means that it names no program.
TEST(LaunchItemMatchTest, ProgramPath)
{
    struct Case {
        QVariantMap definition;
        QString expected;
    };
    // The arguments are consulted only when the program is missing or no string. An empty program
    // therefore gives an empty path although /b is available, and the number 1 gives /b without
    // its option. Arguments written as one string instead of a list are not used.
    const Case cases[] = {
        {{{program, QStringLiteral("/a")}, {arguments, QVariantList {QStringLiteral("/b")}}}, QStringLiteral("/a")},
        {{{program, QString()}, {arguments, QVariantList {QStringLiteral("/b")}}}, QString()},
        {{{program, 1}, {arguments, QVariantList {QStringLiteral("/b"), QStringLiteral("-x")}}}, QStringLiteral("/b")},
        {{{arguments, QStringLiteral("/b")}}, QString()},
        {{}, QString()},
    };
    // A null and an empty string compare as equal in Qt, so the rows without a program accept
    // either.
    for (const Case& c : cases)
        EXPECT_EQ(AppScanner::programPath(c.definition), c.expected);
}
