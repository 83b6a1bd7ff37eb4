/*
 * Turns the identifier and candidates of one group into the texts and totals shown for it,
 * computed from the current fields on each call with nothing cached. The UUID test comes first in
 * the owner, source and advice texts, so a group that cannot be identified gets the unknown
 * wording in all three. The overloads without a language ask for English, and the search relies on
 * them.
 */
#include "core/LeftoverGroup.h"

#include "core/AppLanguage.h"
#include "core/ByteCountFormatter.h"
#include "core/ByteTotals.h"
#include "core/I18n.h"
#include "core/SearchMatcher.h"
#include "core/SorvaneString.h"

#include <algorithm>

namespace sorvane {

namespace {
const QString kEnglish = QStringLiteral("English");
using Kind = CleanupCandidate::Kind;
using SafetyLevel = CleanupCandidate::SafetyLevel;
} // namespace

// Drops every ".plist", then splits at the dots without empty parts: "com.acme.tool.plist" gives
// com, acme and tool. A token of dots alone gives an empty list, so callers must check the size
// before indexing.
QStringList LeftoverGroup::tokenPieces() const
{
    QString token = matchToken;
    token.remove(QStringLiteral(".plist"));
    return token.split(QLatin1Char('.'), Qt::SkipEmptyParts);
}

bool LeftoverGroup::hasUnknownOwner() const
{
    return sorvaneLooksLikeUUID(name) || sorvaneLooksLikeUUID(matchToken);
}

QString LeftoverGroup::ownerText() const
{
    return ownerText(kEnglish);
}

QString LeftoverGroup::ownerText(const QString& language) const
{
    if (hasUnknownOwner())
        return pickText(language, QStringLiteral("Unknown container"), QStringLiteral("未知容器"));
    const QStringList pieces = tokenPieces();
    const QString likelyFrom = pickText(language, QStringLiteral("Likely from "), QStringLiteral("可能来自 "));
    // Pieces 0 and 1 are read below, so a token with fewer than two falls back to the name as it
    // stands.
    if (pieces.size() < 2)
        return likelyFrom + name;
    // Whole pieces are compared, in any letter case, so com.applesauce.x does not count as Apple.
    if (pieces.at(0).toLower() == QLatin1String("com") && pieces.at(1).toLower() == QLatin1String("apple"))
        return pickText(language, QStringLiteral("Apple software (com.apple)"), QStringLiteral("Apple 软件（com.apple）"));
    // The second piece stands for the owner: acme out of com.acme.tool.
    return likelyFrom + sorvaneDisplayName(pieces.at(1));
}

QString LeftoverGroup::sourceDetailText() const
{
    return sourceDetailText(kEnglish);
}

QString LeftoverGroup::sourceDetailText(const QString& language) const
{
    if (hasUnknownOwner())
        return pickText(language, QStringLiteral("UUID-style container name. Sorvane cannot identify the app owner."),
                        QStringLiteral("UUID 样式容器名，Sorvane 无法识别所属应用。"));
    if (matchToken.contains(QLatin1Char('.')))
        return pickText(language, QStringLiteral("Bundle id: "), QStringLiteral("Bundle ID：")) + matchToken;
    return pickText(language, QStringLiteral("Matched token: "), QStringLiteral("匹配标记：")) + matchToken;
}

QString LeftoverGroup::removalAdviceText() const
{
    return removalAdviceText(kEnglish);
}

QString LeftoverGroup::removalAdviceText(const QString& language) const
{
    if (hasUnknownOwner())
        return pickText(language,
                        QStringLiteral("Do not remove by default. The owner is unknown, and this may belong to a "
                                       "system extension, widget, or sandbox helper."),
                        QStringLiteral("默认不要移除。所属应用未知，可能属于系统扩展、小组件或沙盒辅助组件。"));
    // Tested before the candidate kinds, so an Apple group holding a container gets this text and
    // not the one about reviewing contents. The trailing dot keeps com.applesauce out.
    if (matchToken.toLower().startsWith(QLatin1String("com.apple.")))
        return pickText(language,
                        QStringLiteral("Keep this unless you are troubleshooting that Apple software. Small containers "
                                       "like this usually recreate themselves."),
                        QStringLiteral("除非你正在排查对应的 Apple 软件，否则建议保留。这类小型容器通常会自动重建。"));
    // One candidate of these kinds is enough to change the advice for the whole group; an empty
    // group yields false and gets the closing text.
    const bool holdsUserData = std::any_of(candidates.cbegin(), candidates.cend(), [](const CleanupCandidate& c) {
        return c.kind == Kind::container || c.kind == Kind::groupContainer || c.kind == Kind::applicationSupport;
    });
    if (holdsUserData)
        return pickText(language,
                        QStringLiteral("Review contents first. This may include settings, local databases, login "
                                       "state, drafts, or user-created data."),
                        QStringLiteral("请先查看内容。这里可能包含设置、本地数据库、登录状态、草稿或用户创建的数据。"));
    return pickText(language,
                    QStringLiteral("Ownership is unconfirmed. Keep this unless you have verified that the related app "
                                   "and its helpers are no longer installed."),
                    QStringLiteral("归属尚未确认。请先确认相关应用及其辅助组件已卸载，否则保留。"));
}

qint64 LeftoverGroup::totalBytes() const
{
    return ByteTotals::sizeOf(candidates);
}

QString LeftoverGroup::totalText() const
{
    return ByteCountFormatter::sorvaneString(totalBytes());
}

QString LeftoverGroup::itemCountText() const
{
    return itemCountText(kEnglish);
}

QString LeftoverGroup::itemCountText(const QString& language) const
{
    return pickCounted(language, candidates.size(), QStringLiteral("%n item"), QStringLiteral("%n items"), QStringLiteral("%n 项"));
}

QString LeftoverGroup::riskText() const
{
    return riskText(kEnglish);
}

QString LeftoverGroup::riskText(const QString& language) const
{
    const auto any = [this](SafetyLevel level) {
        return std::any_of(candidates.cbegin(), candidates.cend(),
                           [level](const CleanupCandidate& c) { return c.safetyLevel == level; });
    };
    // The stricter level is tested first: one review item among nine likely ones makes the whole
    // group read as needing review.
    if (any(SafetyLevel::review))
        return I18n::t(QStringLiteral("reviewNeeded"), language);
    if (any(SafetyLevel::likely))
        return I18n::t(QStringLiteral("likelyRelated"), language);
    return I18n::t(QStringLiteral("safeMatch"), language);
}

bool LeftoverGroup::matchesSearch(const QString& query) const
{
    // The overloads without a language put English texts in these fields, whatever language is on
    // screen. The fields of each candidate are added below, so the text of a single item can bring
    // up the whole group.
    QStringList fields = {name,        matchToken,       id,
                          riskText(),  totalText(),      itemCountText(),
                          ownerText(), sourceDetailText(), removalAdviceText()};
    for (const CleanupCandidate& c : candidates)
        fields << c.label << c.path << c.evidence << c.note << rawValue(c.kind) << rawValue(c.safetyLevel)
               << c.sizeText();
    return SearchMatcher::matches(query, fields);
}

size_t qHash(const LeftoverGroup& group, size_t seed)
{
    // Covers the same four fields as the defaulted equality, so equal groups hash alike. The range
    // hash depends on the order of the candidates, as list equality does.
    seed = qHashMulti(seed, group.id, group.name, group.matchToken);
    return qHashRange(group.candidates.cbegin(), group.candidates.cend(), seed);
}

} // namespace sorvane
