/*
 * Checks the interface texts: the names of the languages, the lookup by key, the contents of the
 * table and the choice between singular and plural. A language is passed to the lookup as its raw
 * name, which must match exactly. Lookup goes from that language to English and then to the key
 * itself. Key counts and many wordings are fixed here, so a change to the table usually needs a
 * matching change in these tests.
 */
#include "CoreFixtures.h"
#include "core/AppLanguage.h"
#include "core/I18n.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>
#include <array>
#include <vector>

using namespace sorvane;
using namespace sorvane::test;

TEST(AppLanguage, RawValuesAreTheLanguagesOwnNamesInPrecomposedForm)
{
    struct Case {
        AppLanguage language;
        QString raw;
        int utf8Bytes;
    };
    // The byte counts pin the precomposed form: "Español" is six ASCII letters and one two-byte ñ,
    // 8 bytes, while n with a combining tilde would take 3 bytes and make it 9. The Chinese name
    // is 4 characters of 3 bytes. The rows must follow the order of the enum's cases, because the
    // loop compares by position.
    const std::vector<Case> cases = {{AppLanguage::english, "English", 7},
                                     {AppLanguage::simplifiedChinese, "简体中文", 12},
                                     {AppLanguage::spanish, "Español", 8},
                                     {AppLanguage::japanese, "日本語", 9},
                                     {AppLanguage::french, "Français", 9}};
    ASSERT_EQ(allCases<AppLanguage>().size(), qsizetype(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(allCases<AppLanguage>().at(qsizetype(i)), cases[i].language);
        EXPECT_EQ(rawValue(cases[i].language), cases[i].raw);
        EXPECT_EQ(rawValue(cases[i].language).toUtf8().size(), cases[i].utf8Bytes);
        EXPECT_EQ(fromRawValue<AppLanguage>(cases[i].raw), cases[i].language);
    }
    // Five languages can be parsed, but two are offered as supported.
    EXPECT_EQ(AppLanguages::supportedCases(), (QList<AppLanguage>{AppLanguage::english, AppLanguage::simplifiedChinese}));
}

TEST(AppLanguage, ParsingIsExact)
{
    // No trimming, case folding or Unicode normalising takes place. The spelling with U+0303 looks
    // like the valid Spanish name on screen but is a different string.
    for (const QString& text : {QStringLiteral("english"), QStringLiteral("简体中文 "), QStringLiteral(""),
                                QStringLiteral("Espan\u0303ol"), QStringLiteral("Deutsch")})
        EXPECT_FALSE(fromRawValue<AppLanguage>(text).has_value()) << text.toStdString();
}

TEST(AppLanguage, OnlyTheExactChineseRawValueChoosesTheChineseText)
{
    EXPECT_EQ(pickText(kChinese, "en", "zh"), "zh");
    // A trailing space or a null string gives the English text, just as another language does.
    for (const QString& other : {kEnglish, kSpanish, kJapanese, kFrench, QStringLiteral("简体中文 "), QString()})
        EXPECT_EQ(pickText(other, "en", "zh"), "en") << other.toStdString();
}

TEST(I18n, LookupFallsBackToEnglishThenToTheKey)
{
    struct Case {
        QString key;
        QString language;
        QString expected;
    };
    // Each step of the fallback has a row: the text in the language, then the English text when
    // the language lacks it or is not known, then the key. An unknown language is no error, and
    // the empty key comes back as an empty string.
    const std::vector<Case> cases = {
        {"apps", kChinese, "应用"},
        {"apps", kEnglish, "Apps"},
        {"updates", kSpanish, "Updates"},            // no Spanish text
        {"done", kJapanese, "Done"},                 // no Japanese text
        {"leftovers", kSpanish, I18n::detail::table().value(kSpanish).value("leftovers")},
        {"privilegedHelper", kEnglish, "Recovery Reader"},
        {"protected", kEnglish, "protected"},
        {"apps", "english", "Apps"},                 // unknown language string
        {"apps", "简体中文 ", "Apps"},
        {"noSuchKey", kChinese, "noSuchKey"},
        {"noSuchKey", "Klingon", "noSuchKey"},
        {"", kEnglish, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(I18n::t(c.key, c.language), c.expected) << c.key.toStdString() << " / " << c.language.toStdString();
    // Needed because the Spanish leftovers row takes its expected text from the table: this shows
    // that the text is not simply the English fallback.
    EXPECT_NE(I18n::t("leftovers", kSpanish), I18n::t("leftovers", kEnglish));
}

TEST(I18n, TableHasFiveLanguagesWithTheExactKeyCounts)
{
    const auto& table = I18n::detail::table();
    // Together with the loop below, the size of five also rules out an additional language.
    EXPECT_EQ(table.size(), 5);
    for (AppLanguage language : allCases<AppLanguage>())
        EXPECT_TRUE(table.contains(rawValue(language)));

    const QStringList english = I18n::detail::keys(kEnglish);
    const QStringList chinese = I18n::detail::keys(kChinese);
    EXPECT_EQ(english.size(), 201);
    EXPECT_EQ(QSet<QString>(english.begin(), english.end()).size(), 201);   // no key twice
    // List equality covers the order too, so a Chinese entry must stand at the same place as its
    // English one.
    EXPECT_EQ(chinese, english);
    EXPECT_EQ(table.value(kEnglish).size(), 201);

    const QStringList spanish = I18n::detail::keys(kSpanish);
    // Spanish, Japanese and French share one list of 111 keys, in one order, all of them found in
    // English. A key added to one of the three has to go into the others at the same place.
    EXPECT_EQ(spanish.size(), 111);
    EXPECT_EQ(I18n::detail::keys(kJapanese), spanish);
    EXPECT_EQ(I18n::detail::keys(kFrench), spanish);
    for (const QString& key : spanish)
        EXPECT_TRUE(english.contains(key)) << key.toStdString();
    EXPECT_EQ(english.first(), "rescan");
    EXPECT_EQ(english.last(), "historyFolderNotText");
}

TEST(I18n, KeysMissingInTheThreeOtherLanguagesReturnEnglishThere)
{
    // At least 201 - 111 = 90 keys have no Spanish text; the 67 here are a part of them. A key
    // that is given a Spanish text must leave this list.
    const QStringList missing = {
        "updates", "version", "manualUpdate", "downloadLatest", "releaseNotes", "recoveryReaderBundled",
        "recoveryReaderInstalled", "recoveryReaderNeedsApproval", "recoveryReaderInstalledLegacy",
        "recoveryReaderLegacyOnly", "scanningLocalFiles", "scanningInstalledApps", "lookingForLeftovers",
        "scanningSafeItems", "appsCount", "appsMatched", "groupsMatched", "leftoverGroups", "reports",
        "reportsMatched", "confirmSafeCleanup", "moveTrashRestore", "selectAll", "deselectAll", "selected",
        "totalCount", "cleanupScopeNote", "appCleanupPlan", "appPlanSubtitle", "appRunningWarning",
        "allowForceQuit", "forceQuitSubtitle", "allowAdmin", "adminSubtitle", "optionalMatchesNote", "evidence",
        "item", "type", "decision", "match", "why", "path", "source", "selectedForTrash", "notSelected",
        "blockedPolicy", "lockedUnsupported", "cleanupRestoreNote", "selectEvidenceItem", "leftoverReview",
        "reviewContainersCarefully", "itemsMoveTrashFirst", "selectLeftoverItem", "orphanGroupedNote",
        "moveSelectedToTrash", "moving", "done", "couldNotComplete", "partlyCompleted", "confirmUninstall",
        "moveSorvaneTrash", "uninstallMessage", "uninstallPackageMessage", "removeRecoveryReader", "uninstalling",
        "notBundled", "bundledNotInstalled"};
    ASSERT_EQ(missing.size(), 67);
    const QStringList spanish = I18n::detail::keys(kSpanish);
    for (const QString& key : missing) {
        // Equal texts alone would not prove a gap, since a translation may happen to match the
        // English, so the key list is asked as well.
        EXPECT_FALSE(spanish.contains(key)) << key.toStdString();
        for (const QString& language : {kSpanish, kJapanese, kFrench})
            EXPECT_EQ(I18n::t(key, language), I18n::t(key, kEnglish)) << key.toStdString();
    }
}

TEST(I18n, TextsAreNonEmptyChineseDiffersAndTheProductIsNamedSorvane)
{
    const auto& table = I18n::detail::table();
    // The outer iterator stands on a language, the inner one on a key with its text.
    for (auto language = table.cbegin(); language != table.cend(); ++language) {
        for (auto text = language->cbegin(); text != language->cend(); ++text) {
            EXPECT_FALSE(text->isEmpty()) << text.key().toStdString();
            EXPECT_EQ(*text, text->trimmed()) << text.key().toStdString();
        }
    }
    for (const QString& key : I18n::detail::keys(kEnglish)) {
        // A key without Chinese text falls back to English and would fail here, just as a text
        // left untranslated would.
        EXPECT_NE(I18n::t(key, kChinese), I18n::t(key, kEnglish)) << key.toStdString();
        // A text that names the product in English names it in Chinese too, except
        // two given Chinese texts that leave the name out (and the first's form for one).
        const bool givenWithoutName =
            key == "recoveryReaderLegacyOnly" || key == "recoveryReaderLegacyOnlyOne" || key == "cleanupScopeNote";
        if (I18n::t(key, kEnglish).contains("Sorvane") && !givenWithoutName) {
            EXPECT_TRUE(I18n::t(key, kChinese).contains("Sorvane")) << key.toStdString();
        }
    }
}

TEST(I18n, GivenTextsStandAsTheyAre)
{
    struct Case {
        const char* key;
        const char* english;
        const char* chinese;
    };
    // These strings are compared whole, punctuation and ellipsis included, so a rewording in the
    // table has to be repeated here. The Chinese text of safeCleanup is also what a report named
    // "Safe Cleanup" displays, though the English texts differ.
    const std::vector<Case> cases = {
        {"diskUsage", "Disk Usage", "硬盘占用"},
        {"safeCleanup", "Cache & Installer Cleanup", "缓存与安装包清理"},
        {"itemWaiting", "item waiting", "项待处理"},
        {"itemsWaiting", "items waiting", "项待处理"},
        {"lockedUnsupported", "Locked · Protected location or unsupported item", "已锁定 · 受保护位置或暂不支持的项目"},
        {"recoveryReaderNeedsApproval",
         "Recovery Reader needs approval: scan again and approve the administrator prompt, or switch its systemd service back on",
         "恢复读取器需要批准：请重新扫描并在管理员授权提示中批准，或重新启用它的 systemd 服务"},
        {"manualUpdate",
         "Updates come from the package manager: run \"sudo apt-get update && sudo apt-get install --only-upgrade sorvane\", "
         "then reopen Sorvane.",
         "更新通过软件包管理器完成：运行“sudo apt-get update && sudo apt-get install --only-upgrade sorvane”，然后重新打开 Sorvane。"},
        {"uninstalling", "Removing Sorvane…", "正在移除 Sorvane…"},
        {"confirmUninstall", "Uninstall Sorvane?", "卸载 Sorvane？"},
        {"ok", "OK", "确定"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(I18n::t(c.key, kEnglish), QString::fromUtf8(c.english)) << c.key;
        EXPECT_EQ(I18n::t(c.key, kChinese), QString::fromUtf8(c.chinese)) << c.key;
    }
}

// The word boundaries keep "Mac" from matching inside "machine", which matters because letter case
// is ignored. The Chinese words stand outside the boundaries, since Chinese writes words together
// without a break.
TEST(I18n, NoTextNamesTheOtherDesktopSystem)
{
    // Words of that system and its settings, in English and in Chinese.
    static const QRegularExpression foreign(
        QStringLiteral("\\b(Mac|macOS|Finder|System Settings|Login Items?|Full Disk Access|DMG|Dock|PDFKit|XPC|"
                       "notari[sz]ed)\\b|苹果|访达|系统设置|登录项|完全磁盘访问|程序坞"),
        QRegularExpression::CaseInsensitiveOption);
    const auto& table = I18n::detail::table();
    // Goes through all five languages, not just the two supported ones.
    for (auto language = table.cbegin(); language != table.cend(); ++language) {
        for (auto text = language->cbegin(); text != language->cend(); ++text)
            EXPECT_FALSE(foreign.match(*text).hasMatch()) << language.key().toStdString() << " / " << text.key().toStdString();
    }
}

TEST(I18n, LinuxTextsOfBothLanguages)
{
    struct Case {
        const char* key;
        const char* english;
        const char* chinese;
    };
    const std::vector<Case> cases = {
        {"historySubtitle", "Cleanup reports saved locally on this computer.", "保存在本机的清理报告。"},
        {"scanningLocalFiles", "Sorvane is reading local files on this computer", "Sorvane 正在读取本机文件"},
        {"leftoverPermissionText",
         "Leftover detection checks app containers and script folders. Sorvane reads only the files your user account "
         "may read.",
         "残留检测会检查应用容器和脚本文件夹。Sorvane 只读取你的用户账户有权读取的文件。"},
        {"adminSubtitle", "Needed only for apps in a system Applications folder. The system asks for your password.",
         "仅系统“应用程序”文件夹中的应用需要；系统会要求输入密码。"},
        {"removeRecoveryReader", "Remove Recovery Reader", "移除恢复读取器"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(I18n::t(c.key, kEnglish), QString::fromUtf8(c.english)) << c.key;
        EXPECT_EQ(I18n::t(c.key, kChinese), QString::fromUtf8(c.chinese)) << c.key;
    }
    // The package message names the package once, where the command needs it.
    EXPECT_TRUE(I18n::t("uninstallPackageMessage", kEnglish).arg(QStringLiteral("sorvane")).contains(
        QStringLiteral("\"sudo apt-get remove sorvane\"")));
    // arg() fills in the package name. The quotes around the command are checked with it: straight
    // ones in the English text, curly ones in the Chinese.
    EXPECT_TRUE(I18n::t("uninstallPackageMessage", kChinese).arg(QStringLiteral("sorvane")).contains(
        QStringLiteral("“sudo apt-get remove sorvane”")));
}

TEST(I18n, FormatTextsTakeOneInteger)
{
    // asprintf() reads its format as UTF-8, so the Chinese text is passed as such bytes, and its
    // number marker becomes 2.
    const QString chinese = I18n::t("recoveryReaderInstalledLegacy", kChinese);
    EXPECT_EQ(QString::asprintf(chinese.toUtf8().constData(), 2), "恢复读取器已获批准；恢复或卸载时会移除 2 个旧版本");
    EXPECT_TRUE(I18n::t("recoveryReaderLegacyOnly", kEnglish).startsWith("%d "));
    // A format text is given one value. A second % could make asprintf() read an argument that was
    // not passed; the limit also bars a literal %%.
    for (const QString& key : I18n::detail::keys(kEnglish)) {
        for (const QString& language : {kEnglish, kChinese})
            EXPECT_LE(I18n::t(key, language).count("%"), 1) << key.toStdString();
    }
}

// A count of one takes the singular in English; Chinese has one form. The
// table's count pairs and the inline pairs go through the same choice.
TEST(I18n, CountsOfOneTakeTheSingular)
{
    struct Case {
        const char* oneKey;
        const char* manyKey;
        std::array<const char*, 3> english;   // at 0, 1, 2
        std::array<const char*, 3> chinese;
    };
    // Zero takes the plural, "0 items waiting", and 1 the singular. In Chinese both keys of a pair
    // hold the same words, so the choice of key does not show.
    const Case cases[] = {
        {"itemWaiting", "itemsWaiting", {"0 items waiting", "1 item waiting", "2 items waiting"},
         {"0 项待处理", "1 项待处理", "2 项待处理"}},
        {"report", "reports", {"0 reports", "1 report", "2 reports"}, {"0 份报告", "1 份报告", "2 份报告"}},
        {"leftoverGroup", "leftoverGroups", {"0 leftover groups", "1 leftover group", "2 leftover groups"},
         {"0 组残留", "1 组残留", "2 组残留"}},
        {"appCount", "appsCount", {"0 apps", "1 app", "2 apps"}, {"0 个应用", "1 个应用", "2 个应用"}},
    };
    for (const Case& c : cases) {
        for (int count = 0; count <= 2; ++count) {
            EXPECT_EQ(I18n::counted(count, c.oneKey, c.manyKey, kEnglish), QString::fromUtf8(c.english[count]));
            EXPECT_EQ(I18n::counted(count, c.oneKey, c.manyKey, kChinese), QString::fromUtf8(c.chinese[count]));
        }
    }
    // Spanish keeps its own singular where the table has one.
    EXPECT_EQ(I18n::counted(1, "itemWaiting", "itemsWaiting", kSpanish), "1 elemento pendiente");
    EXPECT_EQ(I18n::counted(2, "itemWaiting", "itemsWaiting", kSpanish), "2 elementos pendientes");

    // The inline form takes its texts from the caller, not from the table. It chooses by the same
    // rule and puts the count where %n stands, so 1 gives "Found 1 related background item."
    const QString many = QStringLiteral("Found %n related background items.");
    const QString one = QStringLiteral("Found %n related background item.");
    const QString chinese = QStringLiteral("发现 %n 个相关后台项目。");
    const char* const englishTexts[] = {"Found 0 related background items.", "Found 1 related background item.",
                                        "Found 2 related background items."};
    for (int count = 0; count <= 2; ++count) {
        EXPECT_EQ(pickCounted(kEnglish, count, one, many, chinese), englishTexts[count]);
        // The %1 here belongs to the test's own arg() call; the text given to pickCounted() uses
        // %n.
        EXPECT_EQ(pickCounted(kChinese, count, one, many, chinese), QStringLiteral("发现 %1 个相关后台项目。").arg(count));
    }
    // The count goes in once, wherever "%n" stands, and nothing else is read as a marker.
    EXPECT_EQ(countedText(1, QStringLiteral("%1 of %n"), QStringLiteral("%1 of %n")), "%1 of 1");
}
