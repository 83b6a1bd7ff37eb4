#pragma once

#include "core/CommandOutput.h"
#include "core/RepairCancellationToken.h"
#include "core/SorvaneError.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace sorvane {

// Runs external programs (the repair tools and system commands) as child
// processes: argument vectors only, never a shell; output captured through log
// files in the private temporary folder; time-out and cancellation; and a
// registry of the running children so they can all be asked to end on quit.
namespace CommandRunner {

// The failure of a run that took too long.
class CommandError : public SorvaneError {
public:
    enum class Case { timedOut };

    static CommandError timedOut(QString message) { return CommandError(Case::timedOut, std::move(message)); }

    Case errorCase() const { return m_case; }
    const QString& message() const { return m_message; }
    QString description() const override { return m_message; }

private:
    CommandError(Case c, QString message)
        : m_case(c)
        , m_message(std::move(message))
    {
    }
    Case m_case;
    QString m_message;
};

inline constexpr double defaultTimeout = 900;

// The first executable file among: the extra candidates; "Tools/<name>" and
// "Tools/<name>-macos" in the bundle's resources folder; and for "zip" and
// "unzip" only, /usr/bin and /bin.
std::optional<QString> firstExecutable(const QString& name, const QStringList& extraCandidates = {});

// Runs the executable and blocks until it ends. A non-zero status is a result,
// not an error. Throws PlatformError when a log file cannot be made or the child
// cannot be started, CancellationError when the token is cancelled while the child
// runs, CommandError::timedOut when the time-out passes. A child that does not end
// on the terminate request after cancellation or time-out is killed after a short
// grace period; it is always reaped before the run returns.
CommandOutput run(const QString& executable, const QStringList& arguments,
                  const std::optional<QString>& currentDirectory = std::nullopt,
                  const std::optional<QString>& standardInput = std::nullopt,
                  const RepairCancellationToken* cancellationToken = nullptr, double timeout = defaultTimeout);

// Sends every child still running the terminate request, without waiting.
void terminateAll();

namespace detail {
// How long a child may take to end after the terminate request.
inline constexpr int terminateGraceMilliseconds = 3000;
// How often a run looks at its child.
inline constexpr int pollMilliseconds = 80;
// The time-out message with the whole minutes of the time-out.
QString timeoutMessage(double timeout);
// Children between launch and the end of their run.
int activeProcessCount();
} // namespace detail

} // namespace CommandRunner
} // namespace sorvane
