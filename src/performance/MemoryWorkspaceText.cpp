/*
 * Turns resource readings and short status codes into the Chinese or English wording shown to the
 * user. The functions hold no state: each takes the language, and the wording goes through one
 * helper that picks between two strings. Missing readings become an explicit unknown, and partly
 * readable groups are marked as lower bounds. Codes are matched by exact spelling and unmatched
 * ones end in a general sentence, so a new code needs its own branch to be told apart.
 */
#include "performance/MemoryWorkspaceText.h"

#include "core/AppLanguage.h"
#include "core/ByteCountFormatter.h"

#include <algorithm>
#include <limits>

namespace sorvane::MemoryWorkspaceText {

bool isChinese(const QString& language)
{
    return isSimplifiedChinese(language);
}

// Chinese comes first and English second. Both are plain strings, so swapping them compiles
// without a warning and shows the wrong language.
QString text(const QString& language, const QString& chinese, const QString& english)
{
    return isChinese(language) ? chinese : english;
}

// A missing value reads as unknown, while a real zero is formatted as a size.
QString bytes(const QString& language, std::optional<std::uint64_t> value)
{
    if (!value)
        return text(language, QStringLiteral("未知"), QStringLiteral("Unknown"));
    // The formatter takes a signed 64-bit number. Values above 9,223,372,036,854,775,807 are held
    // at that limit, because the cast would otherwise turn them negative.
    const std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return ByteCountFormatter::sorvaneString(static_cast<std::int64_t>(std::min(*value, limit)));
}

QString pressureLabel(const QString& language, std::optional<std::int64_t> pressure)
{
    // A missing level becomes 0, which has no case and so reads as unknown, as does any value
    // other than 1, 2 and 4.
    switch (pressure.value_or(0)) {
    case 1:
        return text(language, QStringLiteral("正常"), QStringLiteral("Normal"));
    case 2:
        return text(language, QStringLiteral("偏高"), QStringLiteral("Elevated"));
    case 4:
        return text(language, QStringLiteral("很高"), QStringLiteral("High"));
    default:
        return text(language, QStringLiteral("未知"), QStringLiteral("Unknown"));
    }
}

// Returns one sentence, and the first matching condition wins: protection, then frontmost,
// sustained CPU, age and memory. A frontmost app with 20 seconds of high CPU is therefore told to
// save its work, not to check its load.
QString reason(const QString& language, const ResourceAppRow& row, const QDateTime& now)
{
    if (row.protection) {
        const QString& code = *row.protection;
        if (code == QLatin1String("self"))
            return text(language, QStringLiteral("本应用 · 不参与批量退出"), QStringLiteral("This app · excluded from batch quit"));
        if (code == QLatin1String("system"))
            return text(language, QStringLiteral("系统关键组件 · 不能在此退出"),
                        QStringLiteral("Essential system component · cannot quit here"));
        if (code == QLatin1String("input"))
            return text(language, QStringLiteral("输入法 · 已保护，避免中断输入"),
                        QStringLiteral("Input method · protected to preserve typing"));
        if (code == QLatin1String("session"))
            return text(language, QStringLiteral("同步或连接工具 · 已保护，避免中断会话"),
                        QStringLiteral("Sync or connection tool · protected to preserve sessions"));
        // Reached by "background" and by any other protection code not matched above.
        return text(language, QStringLiteral("仅检测到后台进程 · 请在对应应用中处理"),
                    QStringLiteral("Background processes only · manage in the owning app"));
    }
    if (row.frontmost)
        return text(language, QStringLiteral("当前正在使用 · 请先保存工作"), QStringLiteral("Currently active · save your work first"));
    if (row.highCPUSeconds >= 10)
        return text(language, QStringLiteral("CPU 持续高占用，建议检查是否仍需要运行"),
                    QStringLiteral("Sustained high CPU · review whether you still need this app"));
    // An app may have several instances, so the oldest launch time counts. Instances without a
    // launch time are passed over, and if none has one the age test is skipped.
    std::optional<QDateTime> earliest;
    for (const ResourceAppTarget& target : row.targets) {
        if (target.launched && (!earliest || *target.launched < *earliest))
            earliest = target.launched;
    }
    // 86,400,000 milliseconds are 24 hours, and exactly 24 hours does not yet count. A launch time
    // later than now gives a negative span and fails the test too.
    if (earliest && earliest->msecsTo(now) > 86'400'000)
        return text(language, QStringLiteral("已运行超过一天 · 仅供核对，不代表闲置"),
                    QStringLiteral("Running for over a day · review only; this does not imply idle"));
    // The limit is one byte below 1 GiB, so exactly 1,073,741,824 bytes qualifies. Unknown memory
    // counts as 0 here and falls through to the plain running text.
    if (row.memory.value_or(0) > 1'073'741'823ull)
        return text(language, QStringLiteral("内存占用较大 · 仅退出你确定不再使用的应用"),
                    QStringLiteral("Large memory footprint · only quit apps you no longer need"));
    return text(language, QStringLiteral("运行中 · 可勾选后正常退出"), QStringLiteral("Running · select to quit normally"));
}

// Meant for rows that have a protection code. A row without one also ends at the background label,
// so callers need to test for protection first.
QString protectionLabel(const QString& language, const ResourceAppRow& row)
{
    const QString code = row.protection.value_or(QString());
    if (row.protection && code == QLatin1String("self"))
        return text(language, QStringLiteral("本应用"), QStringLiteral("This app"));
    if (row.protection && code == QLatin1String("system"))
        return text(language, QStringLiteral("系统组件"), QStringLiteral("System component"));
    if (row.protection && code == QLatin1String("input"))
        return text(language, QStringLiteral("输入法保护"), QStringLiteral("Input method"));
    if (row.protection && code == QLatin1String("session"))
        return text(language, QStringLiteral("同步/连接保护"), QStringLiteral("Sync / connection"));
    return text(language, QStringLiteral("仅后台进程"), QStringLiteral("Background only"));
}

QString memoryText(const QString& language, const ResourceAppRow& row)
{
    // The prefix needs both an unreadable process and a known sum. If one of two processes was
    // read at 100 bytes the text says at least that much; if neither was read it is just the
    // unknown text.
    const QString prefix = row.unreadableMemory > 0 && row.memory
                               ? text(language, QStringLiteral("至少 "), QStringLiteral("At least "))
                               : QString();
    return prefix + bytes(language, row.memory);
}

QString cpuText(const QString& language, const ResourceAppRow& row)
{
    if (!row.cpu)
        return text(language, QStringLiteral("CPU 未知"), QStringLiteral("CPU unknown"));
    // Processes whose CPU could not be read are not part of the value, so it is a lower bound: 50
    // with one unreadable process becomes "≥ 50.0% CPU" in English.
    const QString prefix = row.unreadableCPU > 0 ? text(language, QStringLiteral("至少 "), QStringLiteral("≥ ")) : QString();
    // Always a point, whatever the locale.
    return prefix + QString::number(*row.cpu, 'f', 1) + QStringLiteral("% CPU");
}

QString processCountText(const QString& language, const ResourceAppRow& row)
{
    return QString::number(row.processes.size()) + QLatin1Char(' ')
           + text(language, QStringLiteral("个进程"), QStringLiteral("processes"));
}

// These codes describe how a quit attempt ended and are separate from the protection codes.
// "background" here means the main app did quit and helpers remain, not that the row was
// protected. An unknown code reads as a request that was not accepted.
QString outcome(const QString& language, const QString& code)
{
    if (code == QLatin1String("exited"))
        return text(language, QStringLiteral("已退出"), QStringLiteral("Quit confirmed"));
    if (code == QLatin1String("waiting"))
        return text(language, QStringLiteral("仍在运行：应用未因终止信号退出，请在应用中退出"),
                    QStringLiteral("Still running: it did not quit on the terminate signal; quit it in the app"));
    if (code == QLatin1String("background"))
        return text(language, QStringLiteral("主程序已退出，仍有后台进程；未强制结束"),
                    QStringLiteral("Main app quit; background processes remain and were left running"));
    if (code == QLatin1String("changed"))
        return text(language, QStringLiteral("进程已退出或发生变化，已跳过"), QStringLiteral("Process exited or changed; skipped"));
    if (code == QLatin1String("protected"))
        return text(language, QStringLiteral("已保护，未退出"), QStringLiteral("Protected; left running"));
    if (code == QLatin1String("quick_skipped"))
        return text(language, QStringLiteral("内存已下降、进程已变化或受保护，已跳过"),
                    QStringLiteral("Memory fell, process changed, or app is protected; skipped"));
    return text(language, QStringLiteral("退出请求未被接受，请手动处理"), QStringLiteral("Quit request not accepted; handle in the app"));
}

} // namespace sorvane::MemoryWorkspaceText
