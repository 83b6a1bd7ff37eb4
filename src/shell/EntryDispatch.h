#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace sorvane::shell {

// One acceptance switch and the runner that serves it. The runner gets the
// process's argc/argv (it creates its own application object if it needs one)
// and returns the exit status.
struct AcceptanceRunner {
    QString switchName;
    std::function<int(int& argc, char** argv)> run;
};

// The switches in the order the entry point tests them; the first one present wins.
const QStringList& acceptanceSwitchOrder();

// Runs the runner of the first switch (in the fixed order) that is present in
// the arguments and has a runner; nothing when none applies.
std::optional<int> dispatchAcceptance(int& argc, char** argv, const std::vector<AcceptanceRunner>& runners);

} // namespace sorvane::shell
