#pragma once

#include "support/ModelTest.h"

#include "model/AppModel.h"
#include "support/IsolatedEnvironment.h"

#include <QString>
#include <memory>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace sorvane::test {

inline const QString english = QStringLiteral("English");
inline const QString chinese = QStringLiteral("简体中文");

// A file written `days` days ago (its modification time set back).
QString writeOldFile(IsolatedEnvironment& env, const QString& path, int bytes, int days);
// Sets a file's or folder's modification time `days` days back.
void ageEntry(const QString& path, int days);
// "<home>/Applications/<name>.app" with a real executable and the bundle identifier.
QString installApp(IsolatedEnvironment& env, const QString& name, const QString& bundleID);
// Names in the home Trash, and whether each has its .trashinfo naming the original path.
QStringList trashedNames();
bool trashedWithInfo(const QString& originalPath);
bool finishes(const QFuture<void>& future, int limitMs = 60000);

// Screen tests: a model that never ends the process, the language setting cleared.
class CleanupScreenTest : public ModelTest {};

} // namespace sorvane::test
