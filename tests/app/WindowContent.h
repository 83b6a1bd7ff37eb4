#pragma once
// What the application tests put on the window's screens and sheets: a model
// with something on every screen, External Drive Recovery's lanes with results,
// and every sheet and confirmation of the application opened over a window.

#include "core/AppInfo.h"
#include "core/CleanupCandidate.h"
#include "network/ConnectionCheckReport.h"
#include "network/RunningAppNetworkSnapshot.h"
#include "platform/FileViewer.h"
#include "shell/SheetFit.h"
#include "support/ModelTest.h"
#include "support/ThemeSwitch.h"

#include <QApplication>
#include <QDialog>
#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace sorvane {
class AppModel;
namespace test {

// A test of the application's window: the file manager's reveal replaced by
// nothing, the sheets' screen area given back afterwards.
class WindowTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        platform::FileViewer::setRevealerForTesting([](const QString&) {});
    }
    void TearDown() override
    {
        shell::setSheetAreaForTesting(std::nullopt);
        platform::FileViewer::setRevealerForTesting({});
        ModelTest::TearDown();
    }
};

// Files an application left, of every kind, with long names.
QList<CleanupCandidate> candidates(const QString& home, const QString& vendor, int count);

// A check whose second step failed, as Connection Repair shows it.
ConnectionCheckReport failedCheck();

// A model with something on every screen: applications (`running` among
// them), cleanup items and leftovers.
void populate(AppModel& model, const QString& home, const QList<AppInfo>& running = {});

// Both lanes of External Drive Recovery with results from the chosen source.
void fillRecoveryLanes(AppModel& model, const QString& folder);

// The desktop's dark palette comes with the desktop's own font, as a platform
// theme sets it (DejaVu Sans 10 is wider than the default face).
class DesktopFont {
public:
    explicit DesktopFont(Theme theme) : m_previous(QApplication::font())
    {
        if (theme == Theme::platformDark)
            QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    }
    ~DesktopFont() { QApplication::setFont(m_previous); }

private:
    QFont m_previous;
};


// A sheet or confirmation as it opens over the window, and what owns it.
struct OpenSheet {
    QDialog* sheet = nullptr;
    QObject* owner = nullptr;
};

struct SheetCase {
    const char* name;
    std::function<OpenSheet(AppModel&, QWidget* window, const QString& home)> open;
    // Its action buttons, which stay in view while the body scrolls.
    QStringList inView = {};
};

inline OpenSheet alone(QDialog* sheet) { return {sheet, sheet}; }

RunningAppNetworkSnapshot networkSnapshot(const AppInfo& app);

// Scrolls every area `widget` is in so that it shows.
void scrollIntoView(QWidget* widget);

// Every sheet and confirmation of the application, with content enough to fill it.
QList<SheetCase> sheetCases();

} // namespace test
} // namespace sorvane
