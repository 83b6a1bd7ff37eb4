/*
 * Turns the raw facts of a startup item into texts for the user: why it is listed, its scope, its
 * running state, a readable name and what disabling it may interrupt. Reason and scope follow from
 * the item's flags, while the impact text rests on a keyword guess at the service's role. The
 * methods only read the item and keep no state between calls, apart from constant rule lists and
 * patterns built on first use.
 */
#include "core/LaunchAgentInfo.h"

#include "core/AppLanguage.h"

#include <QRegularExpression>
#include <array>

namespace sorvane {

namespace {
enum class ServiceRole { remoteAccess, fileSync, updates, securityOrNetwork, backgroundService };

// Guesses the role from plain substrings, and the first rule with a hit wins, so the order of the
// rules matters. A label ending in "vpn-updater" counts as updates, because that list is tried
// before the one with "vpn". Short keywords also match inside longer words, as "sync" does in
// "async".
ServiceRole serviceRole(const LaunchAgentInfo& info, const QString& appName)
{
    // The text is lowercased, so keywords must be written in lower case to match. The joining
    // space keeps a keyword without spaces from matching across two fields.
    const QString haystack = QStringList{appName, info.label, info.program, info.path}.join(QLatin1Char(' ')).toLower();
    struct Rule {
        ServiceRole role;
        QStringList keywords;
    };
    static const std::array<Rule, 4> rules = {{
        {ServiceRole::remoteAccess,
         {"todesk", "anydesk", "teamviewer", "rustdesk", "remote desktop", "remoteaccess", "parsec"}},
        {ServiceRole::fileSync,
         {"baidu", "netdisk", "dropbox", "onedrive", "google drive", "googledrive", "sync", "cloud drive"}},
        {ServiceRole::updates, {"updater", "update helper", "softwareupdate", "auto-update", "autoupdate"}},
        {ServiceRole::securityOrNetwork, {"antivirus", "security", "protect", "firewall", "vpn", "network filter"}},
    }};
    for (const Rule& rule : rules) {
        for (const QString& keyword : rule.keywords) {
            if (haystack.contains(keyword))
                return rule.role;
        }
    }
    // No keyword matched, which leads to the general impact text.
    return ServiceRole::backgroundService;
}

// The last component of a path, as a file path reads: trailing slashes do not
// make an empty component.
QString lastPathComponent(const QString& path)
{
    // "/opt/tool//" gives "tool". The size check leaves one slash of a path made only of slashes,
    // and an empty path stays empty.
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    if (trimmed == QLatin1String("/"))
        return trimmed;
    // Without a slash lastIndexOf gives -1, so mid(0) returns the whole text.
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

QString capitalisedWords(const QString& text)
{
    QStringList words = text.split(QLatin1Char(' '));
    for (QString& word : words) {
        // Two spaces in a row split into an empty word, which is kept so that the join restores
        // the spacing.
        if (!word.isEmpty())
            word = word.left(1).toUpper() + word.mid(1).toLower();
    }
    return words.join(QLatin1Char(' '));
}
} // namespace

namespace {
// Both pointers refer to string literals, so a pair can be returned by value without its texts
// going out of scope.
struct TextPair {
    const char* english;
    const char* chinese;
};

// The first rule that holds: system level, keep-alive, run at load, otherwise.
TextPair reasonTexts(const LaunchAgentInfo& info)
{
    // Tested first, so a system-level item that is also kept alive is still described as
    // read-only.
    if (info.requiresAdmin)
        return {"System-level definition. This version shows it read-only.", "系统级启动项：当前版本只显示，不会修改。"};
    if (info.keepAlive)
        return {"Configured to keep its service running under certain conditions.", "配置了按条件保持服务运行的规则。"};
    if (info.runAtLoad)
        return {"Starts when this definition is loaded.", "加载此配置时启动。"};
    return {"LaunchAgent points to this app.", "这个启动配置指向该 App。"};
}
} // namespace

QString LaunchAgentInfo::reason() const
{
    return QString::fromUtf8(reasonTexts(*this).english);
}

QString LaunchAgentInfo::localizedReason(const QString& language) const
{
    // Shares its rules with reason(), so both describe the same case in either language.
    const TextPair texts = reasonTexts(*this);
    return pickText(language, QString::fromUtf8(texts.english), QString::fromUtf8(texts.chinese));
}

QString LaunchAgentInfo::scopeText(const QString& language) const
{
    if (requiresAdmin)
        return pickText(language, QStringLiteral("System-level · Read only"), QStringLiteral("系统级 · 只读"));
    return pickText(language, QStringLiteral("Current user · Can be disabled"), QStringLiteral("当前用户 · 可以停用"));
}

QString LaunchAgentInfo::runtimeText(const QString& language) const
{
    // There is no default label, so a compiler that checks enum switches can point out a state
    // added later. The unknown state leaves the switch and takes the text below.
    switch (runtimeState) {
    case LaunchItemRuntimeState::running:
        return pickText(language, QStringLiteral("Matching background process detected"),
                        QStringLiteral("检测到对应后台进程正在运行"));
    case LaunchItemRuntimeState::notDetected:
        return pickText(language, QStringLiteral("Definition exists; no matching process is currently detected"),
                        QStringLiteral("启动配置存在，当前未检测到对应进程"));
    case LaunchItemRuntimeState::unknown:
        break;
    }
    return pickText(language, QStringLiteral("Definition exists; runtime state could not be confirmed"),
                    QStringLiteral("启动配置存在，运行状态无法确认"));
}

// Derives the name from the last component of the program path. "com.example.update_agent" is cut
// to "update_agent", becomes "update agent" and ends as "Update Agent".
QString LaunchAgentInfo::displayName(const QString& language) const
{
    const QString fallback = pickText(language, QStringLiteral("Background startup item"), QStringLiteral("后台启动项"));
    const QString base = lastPathComponent(program);
    // These exact, case-sensitive names are checked before any clean-up, since the steps below
    // would change them. Other languages go straight to the general steps.
    if (isSimplifiedChinese(language)) {
        if (base == QLatin1String("ToDesk_Session_Proxy"))
            return QStringLiteral("ToDesk 远程会话后台程序");
        if (base == QLatin1String("ToDesk_Service"))
            return QStringLiteral("ToDesk 远程连接服务");
        if (base == QLatin1String("com.youqu.todesk.UninstallerStarter"))
            return QStringLiteral("ToDesk 卸载辅助程序");
    }
    if (base.isEmpty())
        return fallback;
    const bool dotted = base.contains(QLatin1Char('.'));
    QString name = base;
    if (dotted) {
        // Skipping empty parts makes a trailing dot harmless: "com.example.tool." still gives
        // "tool". A base of dots alone has no pieces and is kept whole.
        const QStringList pieces = base.split(QLatin1Char('.'), Qt::SkipEmptyParts);
        if (!pieces.isEmpty())
            name = pieces.last();
    }
    name.replace(QLatin1Char('_'), QLatin1Char(' '));
    name.replace(QLatin1Char('-'), QLatin1Char(' '));
    if (dotted) {
        // Puts a space between a lower-case letter or digit and a capital, so "syncHelper" becomes
        // "sync Helper". Names without a dot keep their own spelling.
        static const QRegularExpression camel(QStringLiteral("([a-z0-9])([A-Z])"));
        name.replace(camel, QStringLiteral("\\1 \\2"));
    }
    // With the Unicode option \s also matches spaces beyond ASCII, such as the no-break space.
    // Splitting and joining trims the ends and reduces each run to one space.
    static const QRegularExpression whitespace(QStringLiteral("\\s+"),
                                                  QRegularExpression::UseUnicodePropertiesOption);
    name = name.split(whitespace, Qt::SkipEmptyParts).join(QLatin1Char(' '));
    // A name with a capital anywhere is taken as deliberately spelled and left alone.
    if (name == name.toLower())
        name = capitalisedWords(name);
    // A base made only of underscores or hyphens is empty by now.
    return name.isEmpty() ? fallback : name;
}

QString LaunchAgentInfo::functionalImpact(const QString& appName, const QString& language) const
{
    // The app name takes part in the match, so the same item can get another text under another
    // app name.
    switch (serviceRole(*this, appName)) {
    case ServiceRole::remoteAccess:
        return pickText(language,
                        QStringLiteral("May immediately interrupt remote connections, unattended access, or remote "
                                       "control. Do not disable it while relying on that connection."),
                        QStringLiteral("可能立即中断远程连接、无人值守访问或远程控制。请不要在依赖该连接时停用。"));
    case ServiceRole::fileSync:
        return pickText(language,
                        QStringLiteral("May pause background uploads, downloads, file sync, and notifications. "
                                       "Pause or finish active transfers first."),
                        QStringLiteral("可能暂停后台上传、下载、文件同步和通知；有任务进行时请先暂停或等待完成。"));
    case ServiceRole::updates:
        return pickText(language,
                        QStringLiteral("May stop automatic background update checks or installation. The app can "
                                       "usually still be opened manually."),
                        QStringLiteral("可能停止后台自动检查或安装更新；App 本身通常仍可手动打开。"));
    case ServiceRole::securityOrNetwork:
        return pickText(language,
                        QStringLiteral("May interrupt VPN, networking, or real-time protection. Make sure you are "
                                       "not relying on it before disabling."),
                        QStringLiteral("可能中断 VPN、网络连接或实时防护功能，停用前请确认当前不依赖它。"));
    case ServiceRole::backgroundService:
        break;
    }
    return pickText(language,
                    QStringLiteral("May interrupt this app's background features; the exact effect depends on the "
                                   "service. The app and personal files are not deleted."),
                    QStringLiteral("可能中断该 App 的后台功能；具体影响取决于服务用途。App 和个人文件不会被删除。"));
}

size_t qHash(const LaunchAgentInfo& info, size_t seed)
{
    // The presence flag goes in beside the path, so a missing helper path and an empty one feed
    // different input to the hash.
    return qHashMulti(seed, info.id, info.label, info.path, info.program, info.keepAlive, info.runAtLoad,
                      info.requiresAdmin, info.helperPath.has_value(), info.helperPath.value_or(QString()),
                      info.runtimeState);
}

} // namespace sorvane
