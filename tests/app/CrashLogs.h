#pragma once

#include "core/AppInfo.h"
#include "support/IsolatedEnvironment.h"

namespace sorvane::test {

// An application whose removal plan holds `count` crash logs in the home that
// differ only in their date (the first two chosen), and one in the system's
// folder that stays locked.
inline AppInfo crashLogApp(IsolatedEnvironment& env, int count)
{
    AppInfo app;
    app.name = QStringLiteral("Notely");
    app.id = app.path = env.home() + QStringLiteral("/Applications/Notely.app");
    app.bundleIdentifier = QStringLiteral("com.example.notely");
    for (int day = 1; day <= count; ++day) {
        const QString name = QStringLiteral("Notely Helper (Renderer)_2026-12-%1-101530_someones-laptop.crash")
                                 .arg(day, 2, 10, QLatin1Char('0'));
        const QString path = env.writeFile(env.home() + QStringLiteral("/Library/Logs/DiagnosticReports/") + name, "crash");
        app.cleanupCandidates << CleanupCandidate {path, CleanupCandidate::Kind::logs, name, path, 24'000,
                                                   CleanupCandidate::SafetyLevel::safe, QStringLiteral("Name matches Notely"),
                                                   day <= 2, true, {}};
    }
    const QString system = QStringLiteral("/Library/Logs/DiagnosticReports/notelyd_2026-12-01-101530_someones-laptop.crash");
    app.cleanupCandidates << CleanupCandidate {system, CleanupCandidate::Kind::logs, QStringLiteral("notelyd"), system, 24'000,
                                               CleanupCandidate::SafetyLevel::safe, QStringLiteral("Name matches Notely"),
                                               false, true, {}};
    return app;
}

} // namespace sorvane::test
