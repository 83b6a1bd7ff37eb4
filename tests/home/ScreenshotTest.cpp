// Renders the overview (before and after the first inventory), the home page
// and the history in both languages and appearances to PNG files under
// <build>/screenshots, so a person can look at them.
#include "HomeFixtures.h"

#include "support/ThemeSwitch.h"
#include "core/LeftoverGroup.h"
#include "home/AppHomeView.h"
#include "home/HistoryReportRow.h"
#include "home/HistoryView.h"
#include "home/OverviewView.h"
#include "support/Screenshots.h"

#include <gtest/gtest.h>

using namespace sorvane;
using namespace sorvane::test;

namespace {

// Every widget gets the same size first, so pictures of different variants can be laid side by
// side.
void save(QWidget* widget, const QString& name)
{
    widget->resize(1060, 760);
    test::saveScreenshot(widget, QStringLiteral("home-") + name);
}

// The running state follows from the memory figure, so a record with memory above 0 also shows as
// running.
AppInfo app(const QString& name, qint64 bytes, qint64 memory = 0)
{
    AppInfo info;
    info.id = info.path = QStringLiteral("/Applications/") + name + QStringLiteral(".app");
    info.name = name;
    info.sizeBytes = bytes;
    info.memoryBytes = memory;
    info.isRunning = memory > 0;
    return info;
}

using Screenshots = HomeTest;

// Nothing is compared here; the pictures are for the eye. One model per variant is carried from
// state to state, so the order of the steps decides what each picture shows.
TEST_F(Screenshots, DashboardsAndHistory)
{
    for (const ScreenshotVariant& variant : screenshotVariants()) {
        // The theme is set before the model and the views are made, so everything is built in the
        // appearance it is drawn in.
        ThemeSwitch theme(variant.theme);
        auto model = makeModel(variant.language);
        {
            // The block destroys each view once it is saved, so it doesn't react to the model
            // changes made for the next picture.
            OverviewView before(*model);
            save(&before, QStringLiteral("overview-before-") + variant.suffix());
        }

        QList<AppInfo> apps {app("Quill", 412'000'000, 310'000'000), app("Atlas", 88'000'000),
                             app("Studio Pro", 2'400'000'000, 1'200'000'000), app("Notes", 9'000'000),
                             app("Mapper", 120'000'000, 64'000'000), app("Console", 5'000'000)};
        // The three changes put special cases into the picture: Quill with installers, Console as
        // protected and Studio Pro with an incomplete size. The indices depend on the order of the
        // list above.
        apps[0].installerCount = 2;
        apps[5].isProtected = true;
        apps[2].diskSizeComplete = false;
        model->setApps(apps);
        model->setHasCompletedInitialScan(true);
        LeftoverGroup group;
        group.id = group.name = QStringLiteral("com.vendor.editor");
        model->setLeftovers({group});
        model->setHasScannedLeftovers(true);
        model->setScanStatusText(model->t(QStringLiteral("scanningInstalledApps")));
        {
            OverviewView after(*model);
            save(&after, QStringLiteral("overview-after-") + variant.suffix());
        }
        {
            AppHomeView home(*model);
            save(&home, QStringLiteral("home-") + variant.suffix());
        }

        model->setReports({});
        {
            HistoryView empty(*model);
            save(&empty, QStringLiteral("history-empty-") + variant.suffix());
        }
        // A fixed date keeps the pictures the same from run to run. The other two reports fall on
        // 11 February and 23 January 2026.
        const QDateTime date(QDate(2026, 3, 4), QTime(15, 6, 7));
        // The reports cover a full success, a mixed outcome and a pure failure.
        model->setReports({makeReport("Safe Cleanup", {"a.dmg", "b.pkg"}, {}, date, 12'000'000),
                           makeReport("Leftovers: com.vendor.editor", {"Caches"},
                                      {"Prefs: Operation not permitted, twice"}, date.addDays(-21), 4'096),
                           makeReport("Quill", {}, {"Quill.app: Permission denied"}, date.addDays(-40))});
        {
            HistoryView history(*model);
            // The middle report is expanded because it has both a removed item and an error to
            // show.
            history.shownRows()[1]->setExpanded(true);
            save(&history, QStringLiteral("history-") + variant.suffix());
            // The search is set on the same view after its picture is taken, and it matches no
            // report, so the list has to show its state without results.
            history.setSearchText(QStringLiteral("no such report"));
            save(&history, QStringLiteral("history-nomatch-") + variant.suffix());
        }
    }
}

} // namespace
