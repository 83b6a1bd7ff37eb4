/*
 * Ties each leftover filter to its identifying text, its translated title and the kind of file it
 * looks for, then tests groups against it. The title goes through a lookup key of its own, while
 * matches relies on kind, where an empty result means no restriction. The switches have no default
 * branch, so a value outside the enumeration drops to the return after them.
 */
#include "shell/LeftoverFilter.h"

#include "core/I18n.h"

#include <algorithm>

namespace sorvane {

// The header's id and qHash are built on this text, so two filters must not share one. It can
// differ from the enumerator: groupContainers gives "Groups".
QString rawValue(LeftoverFilter filter)
{
    switch (filter) {
    case LeftoverFilter::all: return QStringLiteral("All");
    case LeftoverFilter::containers: return QStringLiteral("Containers");
    case LeftoverFilter::groupContainers: return QStringLiteral("Groups");
    case LeftoverFilter::scripts: return QStringLiteral("Scripts");
    case LeftoverFilter::caches: return QStringLiteral("Caches");
    case LeftoverFilter::support: return QStringLiteral("Support");
    case LeftoverFilter::preferences: return QStringLiteral("Prefs");
    }
    return {};
}

template <>
const QList<LeftoverFilter>& allCases<LeftoverFilter>()
{
    // Built on the first call and shared afterwards. The list is kept by hand, so a new enumerator
    // has to be added here as well as in the switches.
    static const QList<LeftoverFilter> all = {
        LeftoverFilter::all,     LeftoverFilter::containers, LeftoverFilter::groupContainers, LeftoverFilter::scripts,
        LeftoverFilter::caches,  LeftoverFilter::support,    LeftoverFilter::preferences,
    };
    return all;
}

namespace {
// Lookup keys for I18n::t, separate from rawValue: preferences has the key "prefs" but the raw
// value "Prefs".
QString titleKey(LeftoverFilter filter)
{
    switch (filter) {
    case LeftoverFilter::all: return QStringLiteral("all");
    case LeftoverFilter::containers: return QStringLiteral("containers");
    case LeftoverFilter::groupContainers: return QStringLiteral("groups");
    case LeftoverFilter::scripts: return QStringLiteral("scripts");
    case LeftoverFilter::caches: return QStringLiteral("caches");
    case LeftoverFilter::support: return QStringLiteral("support");
    case LeftoverFilter::preferences: return QStringLiteral("prefs");
    }
    return {};
}
} // namespace

QString title(LeftoverFilter filter, const QString& language)
{
    return I18n::t(titleKey(filter), language);
}

std::optional<CleanupCandidate::Kind> kind(LeftoverFilter filter)
{
    using Kind = CleanupCandidate::Kind;
    switch (filter) {
    case LeftoverFilter::all: return std::nullopt;
    case LeftoverFilter::containers: return Kind::container;
    case LeftoverFilter::groupContainers: return Kind::groupContainer;
    case LeftoverFilter::scripts: return Kind::applicationScripts;
    case LeftoverFilter::caches: return Kind::cache;
    case LeftoverFilter::support: return Kind::applicationSupport;
    case LeftoverFilter::preferences: return Kind::preferences;
    }
    return std::nullopt;
}

// A group with no candidates passes `all` but fails the other filters, since any_of over an empty
// range is false. One holding a cache and a preferences file passes `caches`, `preferences` and
// `all`.
bool matches(LeftoverFilter filter, const LeftoverGroup& group)
{
    const auto wanted = kind(filter);
    if (!wanted)
        return true;
    return std::any_of(group.candidates.begin(), group.candidates.end(),
                       [&](const CleanupCandidate& c) { return c.kind == *wanted; });
}

} // namespace sorvane
