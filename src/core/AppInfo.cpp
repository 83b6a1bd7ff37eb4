/*
 * Derives the texts, totals, search fields and change tests for one scanned application. Sizes are
 * formatted by ByteCountFormatter and summed with the saturating ByteTotals::add; the size and
 * total texts carry a lower-bound mark while diskSizeComplete is false. matchesSearch() builds on
 * the text methods, so a change in their wording also changes what a search finds. Nothing is
 * edited in place: updatingStartup() returns a changed copy.
 */
#include "core/AppInfo.h"

#include "core/AppLanguage.h"
#include "core/ByteCountFormatter.h"
#include "core/ByteTotals.h"
#include "core/RelativeDateFormatter.h"
#include "core/SearchMatcher.h"

namespace sorvane {

namespace {
const QString kLowerBoundPrefix = QStringLiteral("≥ ");

// Zero and negative counts both give "-", so a size that was not measured does not read as "0 B".
QString byteTextOrDash(qint64 bytes)
{
    return bytes <= 0 ? QStringLiteral("-") : ByteCountFormatter::sorvaneString(bytes);
}

// The kinds that a startup inspection refreshes; updatingStartup() replaces candidates of these
// two and keeps the others.
bool isStartupKind(CleanupCandidate::Kind kind)
{
    return kind == CleanupCandidate::Kind::launchAgent || kind == CleanupCandidate::Kind::privilegedHelper;
}

// Copies of one QIcon share a cache key, while icons loaded separately from the same file differ.
// A null QIcon also has key 0, so the callers take has_value() into account beside the key.
qint64 iconKey(const std::optional<QIcon>& icon)
{
    return icon ? icon->cacheKey() : 0;
}
} // namespace

QString AppInfo::sizeText() const
{
    const QString text = ByteCountFormatter::sorvaneString(sizeBytes);
    return diskSizeComplete ? text : kLowerBoundPrefix + text;
}

qint64 AppInfo::totalDiskBytes() const
{
    // The total is made of these three counts; cacheBytes, supportBytes and the other per-category
    // counts are not added. With 300, 50 and 20 bytes the result is 370, and a sum past the 64-bit
    // limit stays at that limit.
    return ByteTotals::add(ByteTotals::add(sizeBytes, relatedBytes), installerBytes);
}

QString AppInfo::totalDiskText() const
{
    const QString text = ByteCountFormatter::sorvaneString(totalDiskBytes());
    return diskSizeComplete ? text : kLowerBoundPrefix + text;
}

QString AppInfo::relatedText() const
{
    // Unlike the installer and memory texts, zero reads "0 B" here, and no lower-bound mark is
    // added even when diskSizeComplete is false.
    return ByteCountFormatter::sorvaneString(relatedBytes);
}

QString AppInfo::installerText() const
{
    return byteTextOrDash(installerBytes);
}

QString AppInfo::memoryText() const
{
    return byteTextOrDash(memoryBytes);
}

QString AppInfo::lastUsedText() const
{
    if (!lastUsedDate)
        return QStringLiteral("Unknown");
    return RelativeDateFormatter::sorvaneString(*lastUsedDate);
}

QString AppInfo::statusText() const
{
    // The first match wins, so the order is the priority: a protected application that has launch
    // agents and is running reads "System Protected".
    if (isProtected)
        return QStringLiteral("System Protected");
    if (!launchAgents.isEmpty())
        return QStringLiteral("Background Item");
    if (isRunning)
        return QStringLiteral("Running");
    return QStringLiteral("Ready to Analyze");
}

UsageSummary AppInfo::usageSummary() const
{
    return UsageSummary(lastUsedDate, isRunning, totalDiskBytes(), launchAgents.size(), isProtected);
}

bool AppInfo::isNetworkRelated() const
{
    QStringList parts = {name, bundleIdentifier, path};
    for (const LaunchAgentInfo& agent : launchAgents)
        parts << agent.label << agent.program << agent.path;
    // Lower-casing the joined text makes the test case-insensitive as long as the keywords stay
    // lower case. It is a plain substring test, so "clash" also matches an identifier such as
    // "org.example.clashx".
    const QString haystack = parts.join(QLatin1Char(' ')).toLower();
    static const QStringList keywords = {
        "vpn",          "proxy",         "karing",       "clash",        "surge",         "shadowrocket",
        "shadow socks", "shadowsocks",   "v2ray",        "wireguard",    "tailscale",     "zerotier",
        "cucu",         "network filter", "firewall",    "anyconnect",   "cisco secure client", "mullvad",
        "tunnelblick",  "viscosity",     "little snitch", "littlesnitch", "adguard",      "forticlient",
        "globalprotect", "pulse secure", "ivanti",       "openvpn",      "outline",       "sing-box",
        "singbox",      "nekoray",       "quantumult",   "proxifier"};
    for (const QString& keyword : keywords) {
        if (haystack.contains(keyword))
            return true;
    }
    return false;
}

QString AppInfo::displayName(const QString& language) const
{
    const QString identifier = bundleIdentifier.toLower();
    if (identifier == QLatin1String("com.baidu.baidunetdisk-mac"))
        return pickText(language, QStringLiteral("Baidu Netdisk"), QStringLiteral("百度网盘"));
    if (identifier == QLatin1String("com.tencent.xinwechat"))
        return pickText(language, QStringLiteral("WeChat"), QStringLiteral("微信"));
    return name;
}

bool AppInfo::matchesSearch(const QString& query) const
{
    if (query.trimmed().isEmpty())
        return true;
    const UsageSummary summary = usageSummary();
    // Both names go in whatever the interface language is, so 微信 and WeChat each find the same
    // application.
    QStringList fields = {name,
                          displayName(rawValue(AppLanguage::simplifiedChinese)),
                          displayName(rawValue(AppLanguage::english)),
                          bundleIdentifier,
                          version,
                          path,
                          sizeText(),
                          totalDiskText(),
                          relatedText(),
                          installerText(),
                          memoryText(),
                          lastUsedText(),
                          rawValue(summary.level()),
                          summary.reason(),
                          statusText()};
    for (const LaunchAgentInfo& agent : launchAgents)
        fields << agent.label << agent.path << agent.program << agent.helperPath.value_or(QString()) << agent.reason();
    for (const CleanupCandidate& candidate : cleanupCandidates)
        fields << candidate.label << candidate.path << candidate.evidence << candidate.note
               << rawValue(candidate.kind) << rawValue(candidate.safetyLevel);
    return SearchMatcher::matches(query, fields);
}

AppInfo AppInfo::updatingStartup(const AppInfo& inspected) const
{
    // The copy keeps this object's sizes, dates and running state; launchAgents and the startup
    // candidates come from the inspection. For example, [cache, launchAgent A] updated with
    // [appBundle, launchAgent B] gives [cache, launchAgent B], and an inspection without startup
    // items removes the old ones.
    AppInfo result = *this;
    result.launchAgents = inspected.launchAgents;
    QList<CleanupCandidate> candidates;
    for (const CleanupCandidate& candidate : cleanupCandidates) {
        if (!isStartupKind(candidate.kind))
            candidates.append(candidate);
    }
    for (const CleanupCandidate& candidate : inspected.cleanupCandidates) {
        if (isStartupKind(candidate.kind))
            candidates.append(candidate);
    }
    result.cleanupCandidates = candidates;
    return result;
}

bool AppInfo::operator==(const AppInfo& o) const
{
    return id == o.id && name == o.name && bundleIdentifier == o.bundleIdentifier && version == o.version
        && path == o.path && sizeBytes == o.sizeBytes && relatedBytes == o.relatedBytes
        && cacheBytes == o.cacheBytes && supportBytes == o.supportBytes && preferenceBytes == o.preferenceBytes
        && savedStateBytes == o.savedStateBytes && logBytes == o.logBytes && installerBytes == o.installerBytes
        && installerCount == o.installerCount && memoryBytes == o.memoryBytes && lastUsedDate == o.lastUsedDate
        && installedDate == o.installedDate && isRunning == o.isRunning && runningUnknown == o.runningUnknown && isProtected == o.isProtected
        && launchAgents == o.launchAgents && cleanupCandidates == o.cleanupCandidates
        && icon.has_value() == o.icon.has_value() && iconKey(icon) == iconKey(o.icon)
        && diskSizeComplete == o.diskSizeComplete;
}

size_t qHash(const AppInfo& app, size_t seed)
{
    // Each field hashed here is also compared by operator==, so equal values get equal hashes, as
    // QSet and QHash require. runningUnknown is compared but not hashed, which costs at most a
    // collision.
    seed = qHashMulti(seed, app.id, app.name, app.bundleIdentifier, app.version, app.path, app.sizeBytes,
                      app.relatedBytes, app.cacheBytes, app.supportBytes, app.preferenceBytes,
                      app.savedStateBytes, app.logBytes, app.installerBytes);
    seed = qHashMulti(seed, app.installerCount, app.memoryBytes, app.lastUsedDate.value_or(QDateTime()),
                      app.lastUsedDate.has_value(), app.installedDate.value_or(QDateTime()),
                      app.installedDate.has_value(), app.isRunning, app.isProtected);
    seed = qHashRange(app.launchAgents.cbegin(), app.launchAgents.cend(), seed);
    seed = qHashRange(app.cleanupCandidates.cbegin(), app.cleanupCandidates.cend(), seed);
    return qHashMulti(seed, app.icon.has_value(), iconKey(app.icon), app.diskSizeComplete);
}

} // namespace sorvane
