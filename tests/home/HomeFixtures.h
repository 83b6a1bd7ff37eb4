#pragma once

#include "support/ModelTest.h"

#include "../core/CoreFixtures.h"
#include "core/CleanupReport.h"
#include "model/AppModel.h"
#include "support/IsolatedEnvironment.h"

#include <QDateTime>
#include <memory>

namespace sorvane::test {

// Widget tests of the dashboards and the history: settings cleared, a model
// that never ends the process.
class HomeTest : public ModelTest {};

// A report of the given run at a local date and time.
CleanupReport makeReport(const QString& appName, const QStringList& moved, const QStringList& failed,
                         const QDateTime& localDate, qint64 recoveredBytes = 0);

// A folder no write can go into, also for root (which ignores the mode bits):
// the immutable flag where the file system has it. Restored when it goes.
class UnwritableFolder {
public:
    explicit UnwritableFolder(const QString& path);
    ~UnwritableFolder();
    // False when this machine offers no way to make it unwritable.
    bool holds() const { return m_holds; }

private:
    QString m_path;
    bool m_immutable = false;
    bool m_holds = false;
};

} // namespace sorvane::test
