/*
 * Pins the texts, raw values and equality rules of cleanup candidates and launch items. Most tests
 * walk a table whose rows hold an input and the exact expected text, so a changed wording or order
 * of rules has to be changed here too. Raw values are checked in both directions, and near misses
 * must be rejected. Texts are compared in English and Chinese, with other languages added to show
 * where the English text is used instead. Launch items come from `makeAgent` and get their
 * remaining fields set per case.
 */
#include "CoreFixtures.h"
#include "core/AppTheme.h"
#include "core/CleanupCandidate.h"
#include "core/I18n.h"
#include "core/LaunchAgentInfo.h"
#include "core/SystemColors.h"

#include <gtest/gtest.h>
#include <vector>

using namespace sorvane;
using namespace sorvane::test;
using Kind = CleanupCandidate::Kind;
using SafetyLevel = CleanupCandidate::SafetyLevel;

// The table lists the kinds in the order of `allCases`, because the loop compares both by index. A
// new kind needs a row at the same position. Raw value and title are separate columns since they
// can differ: `cache` has the raw value "Cache" but the English title "Caches".
TEST(CleanupCandidateKind, RawValuesAndTitles)
{
    struct Case {
        Kind kind;
        QString raw;
        QString english;
        QString chinese;
    };
    const std::vector<Case> cases = {
        {Kind::appBundle, "App", "App", "应用"},
        {Kind::appLink, "App Link", "App Link", "应用链接"},
        {Kind::cache, "Cache", "Caches", "缓存"},
        {Kind::applicationSupport, "Support", "Support", "支持文件"},
        {Kind::preferences, "Prefs", "Prefs", "偏好设置"},
        {Kind::savedState, "Saved State", "Saved State", "窗口恢复状态"},
        {Kind::logs, "Logs", "Logs", "日志"},
        {Kind::container, "Container", "Containers", "容器"},
        {Kind::groupContainer, "Group Container", "Groups", "共享组"},
        {Kind::applicationScripts, "Scripts", "Scripts", "脚本"},
        {Kind::installer, "Installer", "Installers", "安装包"},
        {Kind::launchAgent, "LaunchAgent", "LaunchAgent", "启动项"},
        {Kind::privilegedHelper, "Privileged Helper", "Recovery Reader", "恢复读取辅助工具"},
    };
    // Must stop the test on a mismatch, because the loop below uses the table's index on the
    // `allCases` list.
    ASSERT_EQ(allCases<Kind>().size(), qsizetype(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(allCases<Kind>().at(qsizetype(i)), c.kind);
        EXPECT_EQ(rawValue(c.kind), c.raw);
        EXPECT_EQ(fromRawValue<Kind>(c.raw), c.kind);
        EXPECT_EQ(title(c.kind, kEnglish), c.english) << c.raw.toStdString();
        EXPECT_EQ(title(c.kind, kChinese), c.chinese) << c.raw.toStdString();
    }
    // Parsing is exact: "Launch Agent" fails because the raw value has no space, and "app" fails
    // because the raw value is "App".
    for (const QString& bad : {QStringLiteral("Launch Agent"), QStringLiteral("app"), QStringLiteral("")})
        EXPECT_FALSE(fromRawValue<Kind>(bad)) << bad.toStdString();
}

// Titles come from two sources. Some are fixed English texts with a Chinese counterpart, so
// Spanish, Japanese and French still give English. Others, such as the cache title, are looked up
// in the translation table and do change with the language.
TEST(CleanupCandidateKind, InlineTitlesAreEnglishOutsideChineseKeyedTitlesFollowTheTable)
{
    for (const QString& language : {kSpanish, kJapanese, kFrench, QStringLiteral("Deutsch")}) {
        EXPECT_EQ(title(Kind::appLink, language), "App Link");
        EXPECT_EQ(title(Kind::savedState, language), "Saved State");
        EXPECT_EQ(title(Kind::launchAgent, language), "LaunchAgent");
    }
    EXPECT_EQ(title(Kind::cache, kSpanish), I18n::t("caches", kSpanish));
    // Guards the comparison above, which would also hold if both sides had fallen back to English.
    EXPECT_NE(title(Kind::cache, kSpanish), "Caches");
    // A language name the table does not know gives the English text.
    EXPECT_EQ(title(Kind::cache, "Deutsch"), "Caches");
}

// Ties each level to its raw value, title, default action, symbol and tint. Safe and likely
// matches share the action "Selected by default", so symbol and tint are what tell those two apart
// besides the title.
TEST(CleanupCandidateSafetyLevel, PresentationByLevel)
{
    struct Case {
        SafetyLevel level;
        QString raw;
        QString english;
        QString defaultAction;
        QString chineseDefaultAction;
        QString symbol;
        AdaptiveColor tint;
    };
    const std::vector<Case> cases = {
        {SafetyLevel::safe, "Safe match", "Safe match", "Selected by default", "默认选择", "checkmark.shield.fill",
         AppTheme::teal()},
        {SafetyLevel::likely, "Likely related", "Likely related", "Selected by default", "默认选择",
         "checkmark.circle.fill", AppTheme::blue()},
        {SafetyLevel::review, "Review needed", "Review needed", "Not selected", "未选择", "questionmark.circle.fill",
         SystemColors::orange()},
        {SafetyLevel::protected_, "Protected", "protected", "Locked", "已锁定", "lock.fill", SystemColors::secondary()},
    };
    // The order in which a summary lists the levels, from the safest match to the locked one.
    EXPECT_EQ(SafetyLevels::summaryOrder(),
              (QList<SafetyLevel>{SafetyLevel::safe, SafetyLevel::likely, SafetyLevel::review, SafetyLevel::protected_}));
    for (const Case& c : cases) {
        EXPECT_EQ(rawValue(c.level), c.raw);
        EXPECT_EQ(fromRawValue<SafetyLevel>(c.raw), c.level);
        EXPECT_EQ(title(c.level, kEnglish), c.english);
        // Leaving out the language must give the same text as passing English, which the next line
        // checks.
        EXPECT_EQ(defaultAction(c.level), c.defaultAction);
        EXPECT_EQ(defaultAction(c.level, kEnglish), c.defaultAction);
        // Only the protected level's text has a Spanish row ("locked"); the others are English.
        EXPECT_EQ(defaultAction(c.level, kSpanish),
                  c.level == SafetyLevel::protected_ ? I18n::t("locked", kSpanish) : c.defaultAction);
        EXPECT_EQ(defaultAction(c.level, kChinese), c.chineseDefaultAction);
        EXPECT_EQ(systemImage(c.level), c.symbol);
        EXPECT_EQ(tint(c.level), c.tint);
    }
    // Lower-case "protected" is the English title of that level, not its raw value "Protected", so
    // it must not parse.
    EXPECT_FALSE(fromRawValue<SafetyLevel>(u"protected"));
}

// Starts from a copy, so equality and hash are compared on identical values, and then changes the
// note alone to show that it takes part in the comparison.
TEST(CleanupCandidate, EqualityCoversEveryFieldAndSizeTextHasNoPrefix)
{
    const CleanupCandidate a = makeCandidate(Kind::cache, SafetyLevel::safe, 512);
    CleanupCandidate b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.note = "Another note";
    EXPECT_NE(a, b);
    EXPECT_EQ(a.sizeText(), "512 B");
    // Without a size argument the fixture gives a candidate of zero bytes, which shows as "0 B"
    // and not as an empty text.
    EXPECT_EQ(makeCandidate(Kind::cache).sizeText(), "0 B");
}

// The reason is picked by precedence: a system-level definition first, then keep-alive, then
// run-at-load, then a general text. The first row sets all three flags and still gets the
// system-level text; the second sets keep-alive and run-at-load and gets the keep-alive text.
TEST(LaunchAgentInfo, ReasonScopeAndRuntimeTexts)
{
    struct Case {
        bool requiresAdmin;
        bool keepAlive;
        bool runAtLoad;
        QString english;
        QString chinese;
    };
    const std::vector<Case> cases = {
        {true, true, true, "System-level definition. This version shows it read-only.", "系统级启动项：当前版本只显示，不会修改。"},
        {false, true, true, "Configured to keep its service running under certain conditions.", "配置了按条件保持服务运行的规则。"},
        {false, false, true, "Starts when this definition is loaded.", "加载此配置时启动。"},
        {false, false, false, "LaunchAgent points to this app.", "这个启动配置指向该 App。"},
        {true, false, false, "System-level definition. This version shows it read-only.", "系统级启动项：当前版本只显示，不会修改。"},
    };
    for (const Case& c : cases) {
        LaunchAgentInfo info = makeAgent("a", "/bin/a", c.requiresAdmin);
        info.keepAlive = c.keepAlive;
        info.runAtLoad = c.runAtLoad;
        EXPECT_EQ(info.reason(), c.english);
        EXPECT_EQ(info.localizedReason(kEnglish), c.english);
        // Spanish has no reason texts of its own and gets the English ones.
        EXPECT_EQ(info.localizedReason(kSpanish), c.english);
        EXPECT_EQ(info.localizedReason(kChinese), c.chinese);
        // The scope text depends on `requiresAdmin` alone, so it stays the same while the other
        // two flags vary between rows.
        EXPECT_EQ(info.scopeText(kEnglish),
                  c.requiresAdmin ? "System-level · Read only" : "Current user · Can be disabled");
        EXPECT_EQ(info.scopeText(kChinese), c.requiresAdmin ? "系统级 · 只读" : "当前用户 · 可以停用");
    }
    LaunchAgentInfo info = makeAgent("a", "/bin/a");
    // French stands here for a language without its own runtime texts. The unknown state has a
    // separate wording, so a failed check is not presented as a process that is not running.
    const std::vector<std::tuple<LaunchItemRuntimeState, QString, QString>> runtime = {
        {LaunchItemRuntimeState::running, "Matching background process detected", "检测到对应后台进程正在运行"},
        {LaunchItemRuntimeState::notDetected, "Definition exists; no matching process is currently detected",
         "启动配置存在，当前未检测到对应进程"},
        {LaunchItemRuntimeState::unknown, "Definition exists; runtime state could not be confirmed",
         "启动配置存在，运行状态无法确认"},
    };
    for (const auto& [state, english, chinese] : runtime) {
        info.runtimeState = state;
        EXPECT_EQ(info.runtimeText(kFrench), english);
        EXPECT_EQ(info.runtimeText(kChinese), chinese);
    }
}

// The name comes from the last path component and, where that holds dots, from its last non-empty
// part. Underscores and hyphens become spaces, and dotted names are also split before a capital.
// "vendor.tool.fooBarAgent" leaves "fooBarAgent", which becomes "foo Bar Agent". In these rows
// words gain capitals only where the remaining text has none: "a.b  c" becomes "B C", with the
// double space reduced to one. Names with no letters between separators fall back to a general
// title, and some programs have a fixed Chinese name.
TEST(LaunchAgentInfo, DisplayNameFromTheProgramFileName)
{
    struct Case {
        QString program;
        QString language;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"/Library/Helpers/my_helper-tool", kEnglish, "My Helper Tool"},
        {"/opt/vendor.tool.fooBarAgent", kEnglish, "foo Bar Agent"},
        {"/Applications/ToDesk.app/Contents/MacOS/ToDesk_Session_Proxy", kEnglish, "ToDesk Session Proxy"},
        {"/Applications/ToDesk.app/Contents/MacOS/ToDesk_Session_Proxy", kChinese, "ToDesk 远程会话后台程序"},
        {"/Applications/ToDesk.app/Contents/MacOS/ToDesk_Service", kChinese, "ToDesk 远程连接服务"},
        {"/x/com.youqu.todesk.UninstallerStarter", kChinese, "ToDesk 卸载辅助程序"},
        {"/x/com.youqu.todesk.UninstallerStarter", kEnglish, "Uninstaller Starter"},
        {"/x/todesk_service", kChinese, "Todesk Service"},      // letter case differs: general steps
        {"/x/fooBar", kEnglish, "fooBar"},                      // no "." in the name, no split
        {"/x/_-_", kEnglish, "Background startup item"},
        {"/x/_-_", kChinese, "后台启动项"},
        {"", kEnglish, "Background startup item"},
        {"/x/helper.", kEnglish, "Helper"},
        {"/x/...", kEnglish, "..."},
        {"/x/agent2Go", kEnglish, "agent2Go"},
        {"/x/a.agent2Go", kEnglish, "agent2 Go"},
        {"/x/a.b  c", kEnglish, "B C"},
        {"/usr/libexec/helperd/", kEnglish, "Helperd"},
    };
    for (const Case& c : cases) {
        // The label is the same in each case, so the differences in the result come from the
        // program path and the language.
        LaunchAgentInfo info = makeAgent("l", c.program);
        EXPECT_EQ(info.displayName(c.language), c.expected) << c.program.toStdString();
    }
}

// App name, label and program are searched for words that point to a role, and the first role that
// matches decides the text. The order is remote access, file sync, updates, security, then a
// general text. The last row shows this: its app name ends in "Security", yet the remote access
// text wins.
TEST(LaunchAgentInfo, FunctionalImpactByFirstMatchingRole)
{
    const QString remote = "May immediately interrupt remote connections, unattended access, or remote control. Do "
                           "not disable it while relying on that connection.";
    const QString sync = "May pause background uploads, downloads, file sync, and notifications. Pause or finish "
                         "active transfers first.";
    const QString updates = "May stop automatic background update checks or installation. The app can usually "
                            "still be opened manually.";
    const QString security = "May interrupt VPN, networking, or real-time protection. Make sure you are not relying "
                             "on it before disabling.";
    const QString background = "May interrupt this app's background features; the exact effect depends on the "
                               "service. The app and personal files are not deleted.";
    struct Case {
        QString appName;
        QString label;
        QString program;
        QString expected;
    };
    // The rows place the deciding word in different inputs: "async" appears in the label alone,
    // "AutoUpdate" in the program alone and "VPN" in the app name alone.
    const std::vector<Case> cases = {
        {"ToDesk", "com.youqu.todesk.service", "/x/a", remote},
        {"Dropbox Updater", "com.example.a", "/x/a", sync},        // file sync is tested before updates
        {"Editor", "com.example.async", "/x/a", sync},              // "async" holds "sync"
        {"Editor", "com.example.a", "/x/AutoUpdate", updates},
        {"My VPN", "com.example.a", "/x/a", security},
        {"Editor", "com.example.a", "/x/a", background},
        {"AnyDesk Security", "com.example.a", "/x/a", remote},
    };
    for (const Case& c : cases) {
        const LaunchAgentInfo info = makeAgent(c.label, c.program);
        EXPECT_EQ(info.functionalImpact(c.appName, kEnglish), c.expected) << c.appName.toStdString();
        EXPECT_EQ(info.functionalImpact(c.appName, kSpanish), c.expected);
    }
    // Both calls use the same label and program, so the app name alone moves the second from the
    // general text to the file sync text.
    EXPECT_EQ(makeAgent("a", "/x/a").functionalImpact("Editor", kChinese),
              "可能中断该 App 的后台功能；具体影响取决于服务用途。App 和个人文件不会被删除。");
    EXPECT_EQ(makeAgent("a", "/x/a").functionalImpact("Baidu", kChinese),
              "可能暂停后台上传、下载、文件同步和通知；有任务进行时请先暂停或等待完成。");
}

// The round trip covers each state of the enum, so a new state is tested without a change here.
// The literal "notDetected" pins the spelling itself, which a round trip would not notice
// changing.
TEST(LaunchAgentInfo, RuntimeStateRawValuesAndEquality)
{
    for (LaunchItemRuntimeState state : allCases<LaunchItemRuntimeState>())
        EXPECT_EQ(fromRawValue<LaunchItemRuntimeState>(rawValue(state)), state);
    EXPECT_FALSE(fromRawValue<LaunchItemRuntimeState>(u"NotDetected"));
    EXPECT_EQ(rawValue(LaunchItemRuntimeState::notDetected), "notDetected");

    const LaunchAgentInfo a = makeAgent("a", "/x/a");
    LaunchAgentInfo b = a;
    b.helperPath = QString();
    EXPECT_NE(a, b);   // an absent helper path differs from an empty one
}
