/*
 * Holds the fixed texts, symbols and colours that go with a candidate's kind and safety level.
 * rawValue() gives an English name that does not depend on the language, while title() gives the
 * text for a chosen language, through I18n keys or inline pairs. The switches have no default
 * label, so a compiler can warn about an enumerator without a case; the return after each switch
 * covers values outside the enum.
 */
#include "core/CleanupCandidate.h"

#include "core/AppLanguage.h"
#include "core/AppTheme.h"
#include "core/ByteCountFormatter.h"
#include "core/I18n.h"
#include "core/SystemColors.h"

namespace sorvane {

using Kind = CleanupCandidate::Kind;
using SafetyLevel = CleanupCandidate::SafetyLevel;

QString CleanupCandidate::sizeText() const
{
    return ByteCountFormatter::sorvaneString(sizeBytes);
}

size_t qHash(const CleanupCandidate& c, size_t seed)
{
    // Takes in the same ten fields that the defaulted operator== compares. A field added to the
    // struct joins the comparison by itself, but the hash only when it is listed here; leaving it
    // out is allowed and costs no more than extra collisions.
    return qHashMulti(seed, c.id, c.kind, c.label, c.path, c.sizeBytes, c.safetyLevel, c.evidence,
                      c.defaultSelected, c.isSelectable, c.note);
}

QString rawValue(Kind kind)
{
    // AppInfo::matchesSearch() searches these texts, so changing one changes which queries find
    // the application that owns the candidate.
    switch (kind) {
    case Kind::appBundle: return QStringLiteral("App");
    case Kind::appLink: return QStringLiteral("App Link");
    case Kind::cache: return QStringLiteral("Cache");
    case Kind::applicationSupport: return QStringLiteral("Support");
    case Kind::preferences: return QStringLiteral("Prefs");
    case Kind::savedState: return QStringLiteral("Saved State");
    case Kind::logs: return QStringLiteral("Logs");
    case Kind::container: return QStringLiteral("Container");
    case Kind::groupContainer: return QStringLiteral("Group Container");
    case Kind::applicationScripts: return QStringLiteral("Scripts");
    case Kind::installer: return QStringLiteral("Installer");
    case Kind::launchAgent: return QStringLiteral("LaunchAgent");
    case Kind::privilegedHelper: return QStringLiteral("Privileged Helper");
    }
    return {};
}

template <>
const QList<Kind>& allCases<Kind>()
{
    // This list is kept in step with the enum by hand: a new kind that is not added here is
    // skipped by code that loops over allCases, and no compiler warning tells of it.
    static const QList<Kind> cases = {Kind::appBundle,      Kind::appLink,        Kind::cache,
                                      Kind::applicationSupport, Kind::preferences, Kind::savedState,
                                      Kind::logs,           Kind::container,      Kind::groupContainer,
                                      Kind::applicationScripts, Kind::installer,   Kind::launchAgent,
                                      Kind::privilegedHelper};
    return cases;
}

QString title(Kind kind, const QString& language)
{
    switch (kind) {
    case Kind::appBundle: return I18n::t(QStringLiteral("appColumn"), language);
    // For kinds with an inline pair the raw value serves as the English text, so languages other
    // than Simplified Chinese show "App Link" here, while the I18n cases pass the language on to
    // the lookup.
    case Kind::appLink: return pickText(language, rawValue(kind), QStringLiteral("应用链接"));
    case Kind::cache: return I18n::t(QStringLiteral("caches"), language);
    case Kind::applicationSupport: return I18n::t(QStringLiteral("support"), language);
    case Kind::preferences: return I18n::t(QStringLiteral("prefs"), language);
    case Kind::savedState: return pickText(language, rawValue(kind), QStringLiteral("窗口恢复状态"));
    case Kind::logs: return I18n::t(QStringLiteral("logs"), language);
    case Kind::container: return I18n::t(QStringLiteral("containers"), language);
    case Kind::groupContainer: return I18n::t(QStringLiteral("groups"), language);
    case Kind::applicationScripts: return I18n::t(QStringLiteral("scripts"), language);
    case Kind::installer: return I18n::t(QStringLiteral("installers"), language);
    case Kind::launchAgent: return pickText(language, rawValue(kind), QStringLiteral("启动项"));
    case Kind::privilegedHelper: return I18n::t(QStringLiteral("privilegedHelper"), language);
    }
    return {};
}

QString rawValue(SafetyLevel level)
{
    switch (level) {
    case SafetyLevel::safe: return QStringLiteral("Safe match");
    case SafetyLevel::likely: return QStringLiteral("Likely related");
    case SafetyLevel::review: return QStringLiteral("Review needed");
    case SafetyLevel::protected_: return QStringLiteral("Protected");
    }
    return {};
}

template <>
const QList<SafetyLevel>& allCases<SafetyLevel>()
{
    static const QList<SafetyLevel> cases = {SafetyLevel::safe, SafetyLevel::likely, SafetyLevel::review,
                                             SafetyLevel::protected_};
    return cases;
}

const QList<SafetyLevel>& SafetyLevels::summaryOrder()
{
    // The same sequence as allCases, but a list of its own, so the order of the summaries can
    // change without touching the enumeration.
    static const QList<SafetyLevel> order = {SafetyLevel::safe, SafetyLevel::likely, SafetyLevel::review,
                                             SafetyLevel::protected_};
    return order;
}

QString title(SafetyLevel level, const QString& language)
{
    switch (level) {
    case SafetyLevel::safe: return I18n::t(QStringLiteral("safeMatch"), language);
    case SafetyLevel::likely: return I18n::t(QStringLiteral("likelyRelated"), language);
    case SafetyLevel::review: return I18n::t(QStringLiteral("reviewNeeded"), language);
    case SafetyLevel::protected_: return I18n::t(QStringLiteral("protected"), language);
    }
    return {};
}

QString defaultAction(SafetyLevel level)
{
    // The text follows from the level alone and does not look at a candidate's defaultSelected,
    // which is a separate field.
    switch (level) {
    case SafetyLevel::safe:
    case SafetyLevel::likely: return QStringLiteral("Selected by default");
    case SafetyLevel::review: return QStringLiteral("Not selected");
    case SafetyLevel::protected_: return QStringLiteral("Locked");
    }
    return {};
}

QString defaultAction(SafetyLevel level, const QString& language)
{
    switch (level) {
    case SafetyLevel::safe:
    // The one-argument overload supplies the English text, so that wording has one source.
    // Japanese, for instance, gets English here but goes through I18n::t for the other two levels.
    case SafetyLevel::likely: return pickText(language, defaultAction(level), QStringLiteral("默认选择"));
    case SafetyLevel::review: return I18n::t(QStringLiteral("notSelected"), language);
    case SafetyLevel::protected_: return I18n::t(QStringLiteral("locked"), language);
    }
    return defaultAction(level);
}

QString systemImage(SafetyLevel level)
{
    switch (level) {
    case SafetyLevel::safe: return QStringLiteral("checkmark.shield.fill");
    case SafetyLevel::likely: return QStringLiteral("checkmark.circle.fill");
    case SafetyLevel::review: return QStringLiteral("questionmark.circle.fill");
    case SafetyLevel::protected_: return QStringLiteral("lock.fill");
    }
    return {};
}

AdaptiveColor tint(SafetyLevel level)
{
    switch (level) {
    // teal() and blue() both return the accent colour, so safe and likely have the same tint and
    // are told apart by their symbols from systemImage().
    case SafetyLevel::safe: return AppTheme::teal();
    case SafetyLevel::likely: return AppTheme::blue();
    case SafetyLevel::review: return SystemColors::orange();
    case SafetyLevel::protected_: return SystemColors::secondary();
    }
    return AppTheme::blue();
}

} // namespace sorvane
