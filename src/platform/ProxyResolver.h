#pragma once

#include "platform/Substitutable.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace sorvane::platform {

// The desktop's own answer to "which proxy for this address", from GIO's proxy
// resolver (GProxyResolver). It follows the desktop proxy setting in every mode,
// a proxy auto-configuration (PAC) address and automatic discovery included,
// which the setting's keys alone cannot answer. The desktop setting is the GNOME
// one (org.gnome.system.proxy), so its resolver is used when it is installed
// (glib-networking), whatever the current desktop; otherwise GIO's default.
namespace ProxyResolver {

// Proxy addresses for `url` in the resolver's order ("direct://",
// "http://host:port", "socks5://host:port", ...); nothing when the resolver
// failed or gave no answer within `timeoutMs`.
using Lookup = std::function<std::optional<QStringList>(const QString& url, int timeoutMs)>;
std::optional<QStringList> lookup(const QString& url, int timeoutMs);

namespace detail {
// The substitutable lookup; none means the system's.
Substitutable<Lookup>& lookupSlot();
} // namespace detail

// Replaces the lookup for the lifetime of the object (tests).
using ScopedOverride = ScopedSubstitute<Lookup, &detail::lookupSlot>;

} // namespace ProxyResolver
} // namespace sorvane::platform
