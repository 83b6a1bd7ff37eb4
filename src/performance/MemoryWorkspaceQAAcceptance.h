#pragma once

#include <QTextStream>

// "--memory-workspace-qa": drives the performance check's rules, sampler and
// monitor with fixed readings, then the live readers against this machine, and
// prints one PASS or FAIL line per named check. No window, nothing on disk, no
// quit request to any application.
namespace sorvane::MemoryWorkspaceQAAcceptance {

// 0 when every check passed, 1 otherwise. Runs on the main thread with its
// event loop turning (the monitor's operations are awaited there).
int run();
int run(QTextStream& out);

} // namespace sorvane::MemoryWorkspaceQAAcceptance
