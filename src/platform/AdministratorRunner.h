#pragma once

#include <QByteArray>
#include "platform/Substitutable.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace sorvane::platform {

// Runs a command with administrator rights through polkit: "/usr/bin/pkexec"
// followed by the argument vector, with no shell around it. Standard input and
// output are inherited; standard error is collected. The call blocks until the
// command ends (the system's authentication dialog may be open meanwhile), so it
// belongs on a worker thread.
//
// pkexec shows polkit's own dialog text; the prompt is handed to the runner so a
// substitute (tests, another agent) can show or check it.
namespace AdministratorRunner {

struct Result {
    int exitStatus = -1;     // pkexec: 126 when the user dismissed the dialog
    QByteArray errorOutput;  // everything written to standard error
};

inline constexpr int dismissedStatus = 126;

using Runner = std::function<Result(const QStringList& arguments, const QString& prompt)>;

// Throws std::system_error when pkexec cannot be started.
Result run(const QStringList& arguments, const QString& prompt);

namespace detail {
// The program run in place of /usr/bin/pkexec; none means /usr/bin/pkexec itself.
Substitutable<QString>& programSlot();
} // namespace detail

// Points the real runner at another program in place of /usr/bin/pkexec for the
// lifetime of the object (tests: a stand-in that records its arguments).
using ScopedProgram = ScopedSubstitute<QString, &detail::programSlot>;

// Replaces the runner for the lifetime of the object (tests).
class ScopedOverride {
public:
    explicit ScopedOverride(Runner runner);
    ~ScopedOverride();
    ScopedOverride(const ScopedOverride&) = delete;
    ScopedOverride& operator=(const ScopedOverride&) = delete;
private:
    Runner m_previous;
};

} // namespace AdministratorRunner
} // namespace sorvane::platform
