#pragma once

#include "model/AppModel.h"

#include "support/IsolatedEnvironment.h"

#include <QString>
#include <memory>

namespace sorvane::test {

// Tests of the window on the application model: an isolated home and a small
// macOS-shaped tree with two applications, the language setting cleared, the
// file manager and the termination of the model replaced by counters.
class ShellModelTest : public IsolatedTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // "<system root>/Applications/<name>.app" with a real executable.
    QString makeApplication(const QString& name, const QString& bundleID);
    std::unique_ptr<AppModel> makeModel();

    int terminations = 0;
    QStringList revealed;
};

} // namespace sorvane::test
