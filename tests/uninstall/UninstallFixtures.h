#pragma once

#include "core/AppInfo.h"
#include "model/AppModel.h"
#include "support/FixtureApp.h"
#include "support/IsolatedEnvironment.h"
#include "support/ModelTest.h"

#include <QProcess>
#include <QString>
#include <memory>
#include <ostream>
#include <vector>

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace sorvane::test {

// A macOS-shaped application under a folder: Contents/MacOS/<name> is a copy of
// /bin/sleep (so a started copy is a process of the bundle) with its Info.plist.
struct FixtureApp {
    QString name;
    QString bundleID;
    QString bundlePath;
    QString executable;
};
FixtureApp makeBundle(const QString& folder, const QString& name, const QString& bundleID);
// Library files of an application in the home: a cache, support files and preferences.
QStringList writeLibraryFiles(IsolatedEnvironment& env, const QString& bundleID);


// A removal plan item: identified by its path, selectable, selected by default.
CleanupCandidate planItem(CleanupCandidate::Kind kind, const QString& path, qint64 size = 1000,
                          CleanupCandidate::SafetyLevel level = CleanupCandidate::SafetyLevel::safe,
                          bool defaultSelected = true);
// An inventory record with the given name, size and plan.
AppInfo record(const QString& name, qint64 sizeBytes = 0, const QList<CleanupCandidate>& plan = {});

bool finishes(const QFuture<void>& future, int limitMs = 60000);
QStringList trashedNames();

// Widget tests: a model that never ends the process, settings cleared.
class UninstallTest : public ModelTest {
protected:
    void SetUp() override;
    void TearDown() override;
};

} // namespace sorvane::test
