#pragma once

#include "platform/Substitutable.h"

#include <QString>
#include <QStringList>

#include <QByteArray>

#include <functional>
#include <optional>

namespace sorvane::platform {

// Asks polkit whether this process may perform an administrative action, letting
// polkit show its authentication dialog. Stand-in for the platform's
// authorization rights. The process is named to polkit as identifier, start time
// and user ("--process pid,start-time,uid"), never by a bare identifier that a
// later process could reuse. The grant is not kept: each call asks afresh, and the
// action's policy asks for authentication without "_keep", so polkit does not
// remember it.
// The call blocks while the dialog is open, without a time limit of its own.
namespace AdministratorApproval {

// The polkit action of the proxy reset (see resources/polkit).
inline const QString proxyResetAction = QStringLiteral("app.sorvane.Sorvane.reset-proxy");

using Authorizer = std::function<bool(const QString& actionId)>;

// What polkit answered: granted, or not; and when it could not be asked at all,
// why, in words for the user.
struct Decision {
    bool granted = false;
    std::optional<QString> unavailableReason;
};
Decision decide(const QString& actionId);

// True when polkit granted the action; false when it was denied, dismissed or
// polkit could not be asked.
bool authorize(const QString& actionId);

// Why polkit could not be asked, told from what pkcheck or pkexec wrote to
// standard error (its daemon or an authentication agent missing); nothing when
// the request reached polkit. Their own error text is never shown as it is.
std::optional<QString> unavailableReason(const QByteArray& errorOutput);

namespace detail {
// The program run in place of /usr/bin/pkcheck; none means /usr/bin/pkcheck itself.
Substitutable<QString>& programSlot();
} // namespace detail

// Points decide() at another program in place of /usr/bin/pkcheck for the
// lifetime of the object (tests).
using ScopedProgram = ScopedSubstitute<QString, &detail::programSlot>;

namespace detail {
// The pkcheck argument vector for a process; a root service asking about its
// peer leaves out the interaction, so nothing waits on a dialog.
QStringList pkcheckArguments(const QString& actionId, qint64 pid, quint64 startTicks, uint uid,
                             bool allowUserInteraction = true);
// The start time of a process in clock ticks since boot (stat field 22), as polkit
// expects it; 0 when it cannot be read.
quint64 startTicks(qint64 pid);
} // namespace detail

// Replaces the authoriser for the lifetime of the object (tests).
class ScopedOverride {
public:
    explicit ScopedOverride(Authorizer authorizer);
    ~ScopedOverride();
    ScopedOverride(const ScopedOverride&) = delete;
    ScopedOverride& operator=(const ScopedOverride&) = delete;

private:
    Authorizer m_previous;
};

} // namespace AdministratorApproval
} // namespace sorvane::platform
