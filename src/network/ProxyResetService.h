#pragma once

#include "network/ProxyResetError.h"
#include "network/ProxyResetResult.h"
#include "network/ProxyServiceSnapshot.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace sorvane {

namespace platform::NetworkPreferences {
class Session;
struct Service;
} // namespace platform::NetworkPreferences

// Reads the proxy settings of the network services and clears those of the
// service in use, after administrator approval. Keeps nothing between calls.
namespace ProxyResetService {

// The non-VPN services with their proxy state, sorted by name. Throws ProxyResetError.
QList<ProxyServiceSnapshot> inspectCurrentLocation();

// Clears the primary service's proxy settings: approval, lock, set, commit,
// apply, verify. Blocks while the approval dialog is open. Throws ProxyResetError.
ProxyResetResult resetCurrentConnection();

namespace detail {
// How long the reset waits for the settings lock held by another program.
inline constexpr int lockTimeoutMs = 5000;

// The eight enable keys, in the reset's order.
const QStringList& enableKeys();
// The 22 value keys, in the reset's order.
const QStringList& valueKeys();
// The first 20 value keys: a stored server, port, user or automatic configuration.
const QStringList& storedEndpointKeys();

bool enabled(const QVariant& value);
QStringList activeProxyKinds(const QVariantMap& configuration);
bool hasSavedProxyValues(const QVariantMap& configuration);
bool needsReset(const QVariantMap& configuration);
// The configuration with every value key removed and every enable key 0.
QVariantMap resetConfiguration(const QVariantMap& configuration);
// A whole-text match of any interface type of the stack with the VPN types.
bool isVPNService(const QStringList& interfaceTypes);
// The snapshots of a session, sorted by name.
QList<ProxyServiceSnapshot> snapshots(const platform::NetworkPreferences::Session& session);
} // namespace detail

} // namespace ProxyResetService
} // namespace sorvane
