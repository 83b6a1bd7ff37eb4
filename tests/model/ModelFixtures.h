#pragma once

#include "core/AppInfo.h"
#include "core/CleanupCandidate.h"
#include "model/AppModel.h"
#include "support/FixtureApp.h"
#include "support/IsolatedEnvironment.h"

#include <QFuture>
#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>
#include <ostream>

// Readable failure output for texts.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace sorvane::test {

// Builds "<folder>/<name>.app" with an Info.plist naming `name` as its executable,
// a copy of `program`. Returns the bundle path.
QString makeBundle(const QString& folder, const QString& name, const QString& bundleID,
                   const QString& program = QStringLiteral("/bin/sleep"));
QString executableOf(const QString& bundlePath, const QString& name);

// Runs the event loop until the future has finished; false when the limit passed.
bool await(const QFuture<void>& future, int limitMs = 60000);

// A plan item as the removal plan builds it: selectable, identified by its path.
CleanupCandidate candidate(CleanupCandidate::Kind kind, const QString& label, const QString& path,
                           qint64 sizeBytes = 0);
// An application record of the inventory for a bundle path.
AppInfo appRecord(const QString& name, const QString& bundleID, const QString& path,
                  const QList<CleanupCandidate>& plan = {});

// The journal file of the run in progress, if one is on disk.
std::optional<QJsonObject> journalOnDisk();
QString journalPath();
// Names of the entries in the home Trash's files folder.
QStringList trashedNames();

// Model tests: the settings key cleared and the main bundle unset for each test.
class ModelTest : public IsolatedTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // A model whose termination only counts.
    std::unique_ptr<AppModel> makeModel();
    int terminations = 0;
};

} // namespace sorvane::test
