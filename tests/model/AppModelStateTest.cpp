/*
 * Drives AppModel through its public getters, setters and signals, covering the state of a new
 * model, what it picks up from settings and stores, how writes are signalled, and how derived
 * lists and figures come out. Persisted input goes through QSettings or a store before
 * makeModel(), because the tests expect the model to carry it as soon as it is built. Small
 * helpers build app records and reduce app lists to their names. The later tests set inputs on a
 * model, or call its static functions, and compare exact results, order included.
 */
#include "ModelFixtures.h"

#include "removal/ReportStore.h"
#include "repair/RepairHistoryStore.h"

#include <QSettings>
#include <QSignalSpy>

#include <functional>
#include <vector>

namespace sorvane::test {
namespace {

using ModelStateTest = ModelTest;

// Goes around the model and reads the settings directly. The QVariant is invalid when the key was
// never written, which lets a test tell "not stored" from a stored value.
QVariant storedLanguage()
{
    return QSettings(QStringLiteral("Sorvane"), QStringLiteral("Sorvane")).value(AppModel::languageSettingsKey);
}

// The temporary QSettings shares its data with other instances for the same organisation and
// application in this process, so the value is visible to the next reader at once.
void storeLanguage(const QString& language)
{
    QSettings(QStringLiteral("Sorvane"), QStringLiteral("Sorvane")).setValue(AppModel::languageSettingsKey, language);
}

// Identifier and bundle path are derived from the name: "Alpha" gives com.example.alpha and
// /Applications/Alpha.app. Names used together should therefore differ by more than case, or two
// records would share an identifier.
AppInfo sized(const QString& name, qint64 bundleBytes, qint64 memory, bool running = false, bool isProtected = false)
{
    AppInfo app = appRecord(name, QStringLiteral("com.example.") + name.toLower(), QStringLiteral("/Applications/")
                                                                                         + name + QStringLiteral(".app"));
    app.sizeBytes = bundleBytes;
    app.memoryBytes = memory;
    app.isRunning = running;
    app.isProtected = isProtected;
    return app;
}

// Keeps the order of the list, so comparing the result checks the sorting as well as the
// membership.
QStringList names(const QList<AppInfo>& apps)
{
    QStringList result;
    for (const AppInfo& app : apps)
        result << app.name;
    return result;
}

TEST_F(ModelStateTest, NewModelHasTheInitialState)
{
    // Both stores are filled before the model is built, so the reports and the repair history
    // checked at the end can only have come from loading during construction.
    ReportStore::save({CleanupReport {QUuid::createUuid(), QDateTime::currentDateTimeUtc(), QStringLiteral("Earlier"),
                                      {QStringLiteral("a")}, {}, 5}});
    RepairHistoryRecord repaired;
    repaired.id = QUuid::createUuid();
    repaired.sourceName = QStringLiteral("broken.pdf");
    repaired.outputName = QStringLiteral("broken repaired.pdf");
    repaired.kindRawValue = QStringLiteral("pdf");
    repaired.stateRawValue = QStringLiteral("repaired");
    repaired.completedAt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    RepairHistoryStore::save({repaired});
    const auto model = makeModel();
    EXPECT_EQ(model->language(), QStringLiteral("English"));
    // Read from the settings rather than from the model: language() already answers "English"
    // here, so only the missing key shows that this is a default and not a saved choice.
    EXPECT_FALSE(storedLanguage().isValid()) << "the initialiser must not write the language";
    EXPECT_EQ(model->selectedProductModule(), ProductModule::cleaner);
    EXPECT_EQ(model->selectedSidebarItem(), SidebarItem::apps);
    EXPECT_EQ(model->actionResultKind(), ActionResultKind::info);
    // The extra parentheses keep the commas inside the braces from being taken as separators
    // between macro arguments.
    EXPECT_EQ(model->startupProgress(), (StartupInspectionProgress {StartupInspectionProgress::Stage::reading, 0, 3}));
    EXPECT_FALSE(model->hasCompletedInitialScan() || model->hasScannedLeftovers() || model->hasScannedSafeCleanup()
                 || model->hasScannedStartupItems());
    EXPECT_FALSE(model->showActionAlert());
    EXPECT_EQ(model->recoveryScanState(), RecoveryScanState::idle());
    EXPECT_EQ(model->deletedRecoveryScanState(), RecoveryScanState::idle());
    // ASSERT stops the test when the list is empty, because first() on an empty list is not
    // allowed.
    ASSERT_EQ(model->reports().size(), 1);
    EXPECT_EQ(model->reports().first().appName, QStringLiteral("Earlier"));
    ASSERT_EQ(model->repairHistory().size(), 1);
    EXPECT_EQ(model->repairHistory().first().sourceName, QStringLiteral("broken.pdf"));
}

// The stored text comes back from language() as it is, even when there are no texts for it.
// "Klingon" stays the language while its texts and item counts are the English ones.
TEST_F(ModelStateTest, StoredLanguageIsUsedUnchanged)
{
    struct Case {
        QString stored;
        QString scanningText;
        QString threeItems;
        QString oneItem;
    };
    const Case cases[] = {
        {QStringLiteral("简体中文"), QStringLiteral("正在扫描已安装应用"), QStringLiteral("3 项"), QStringLiteral("1 项")},
        {QStringLiteral("English"), QStringLiteral("Scanning installed apps"), QStringLiteral("3 items"),
         QStringLiteral("1 item")},
        {QStringLiteral("Klingon"), QStringLiteral("Scanning installed apps"), QStringLiteral("3 items"),
         QStringLiteral("1 item")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        // Has to come before makeModel(), which is where the model is expected to take up the
        // stored language.
        storeLanguage(c.stored);
        const auto model = makeModel();
        EXPECT_EQ(model->language(), c.stored);
        EXPECT_EQ(model->t(QStringLiteral("scanningInstalledApps")), c.scanningText);
        EXPECT_EQ(model->localizedItemCount(3), c.threeItems);
        // One and three are both checked because English changes the noun ("1 item", "3 items")
        // while Chinese keeps the same word for both.
        EXPECT_EQ(model->localizedItemCount(1), c.oneItem);
    }
}

// No language is stored here, so the default English applies. Only a count of exactly 1 takes the
// singular: 0 and -1 both read "items". A key without a text comes back as the key itself.
TEST_F(ModelStateTest, EnglishItemCountsAndUnknownKeys)
{
    const auto model = makeModel();
    const std::pair<qint64, const char*> counts[] = {{0, "0 items"}, {1, "1 item"}, {2, "2 items"}, {-1, "-1 items"}};
    for (const auto& [count, text] : counts)
        EXPECT_EQ(model->localizedItemCount(count), QString::fromUtf8(text));
    EXPECT_EQ(model->t(QStringLiteral("no.such.key")), QStringLiteral("no.such.key"));
}

TEST_F(ModelStateTest, EveryLanguageWriteIsAnnouncedAndStored)
{
    const auto model = makeModel();
    QSignalSpy announced(model.get(), &AppModel::objectWillChange);
    QSignalSpy changed(model.get(), &AppModel::languageChanged);
    model->setLanguage(QStringLiteral("简体中文"));
    EXPECT_EQ(storedLanguage().toString(), QStringLiteral("简体中文"));
    // Writes the value that is already set. The setter does not skip equal values, so both signals
    // reach a count of two; an early return on equality would leave them at one.
    model->setLanguage(QStringLiteral("简体中文"));
    EXPECT_EQ(announced.count(), 2);
    EXPECT_EQ(changed.count(), 2);

    // The first model is still alive here, so the second one gets the language from the settings
    // and not from anything handed over.
    const auto next = makeModel();
    EXPECT_EQ(next->language(), QStringLiteral("简体中文"));
}

TEST_F(ModelStateTest, NetworkCheckMembersStartIdleAndAnnounceWrites)
{
    const auto model = makeModel();
    EXPECT_TRUE(model->proxyServices().isEmpty());
    EXPECT_EQ(model->proxyConnectionCheck(), ConnectionCheckReport::idle());
    EXPECT_EQ(model->selectedAppConnectionProfile(), AppConnectionProfile::web);
    EXPECT_EQ(model->appConnectionCheck(), AppConnectionCheckReport::idle(AppConnectionProfile::web));
    EXPECT_EQ(model->runningAppNetworkReport(), RunningAppNetworkReport::idle());

    // Each write is announced first, then signalled once the new value is readable.
    struct Case {
        const char* name;
        // These change signals all have no parameters, so one member pointer type fits every row
        // and the loop can connect to whichever signal a row names.
        void (AppModel::*changed)();
        std::function<void()> write;
        // Compares the getter with the value written. It is called from inside the signal handler,
        // to show that the value was already in place when the signal went out.
        std::function<bool()> stored;
    };
    const ProxyServiceSnapshot service {QStringLiteral("svc"), QStringLiteral("Wi-Fi"), QStringLiteral("IEEE80211"),
                                        true, true, {QStringLiteral("HTTP")}, false};
    const ConnectionCheckReport failed {ConnectionCheckReport::StepState::passed,
                                        ConnectionCheckReport::StepState::failed, QStringLiteral("Refused.")};
    const AppConnectionCheckReport probing = AppConnectionCheckReport::checking(AppConnectionProfile::chatGPTCodex);
    const RunningAppNetworkReport broken {{}, QStringLiteral("Listing failed.")};
    // The lambdas in the table capture this pointer and the sample values by reference, so these
    // must stay in scope until the loop has finished.
    AppModel* m = model.get();
    const std::vector<Case> cases = {
        {"proxyServices", &AppModel::proxyServicesChanged, [&] { m->setProxyServices({service}); },
         [&] { return m->proxyServices() == QList<ProxyServiceSnapshot> {service}; }},
        {"proxyConnectionCheck", &AppModel::proxyConnectionCheckChanged,
         [&] { m->setProxyConnectionCheck(failed); }, [&] { return m->proxyConnectionCheck() == failed; }},
        {"selectedAppConnectionProfile", &AppModel::selectedAppConnectionProfileChanged,
         [&] { m->setSelectedAppConnectionProfile(AppConnectionProfile::chatGPTCodex); },
         [&] { return m->selectedAppConnectionProfile() == AppConnectionProfile::chatGPTCodex; }},
        {"appConnectionCheck", &AppModel::appConnectionCheckChanged, [&] { m->setAppConnectionCheck(probing); },
         [&] { return m->appConnectionCheck() == probing; }},
        {"runningAppNetworkReport", &AppModel::runningAppNetworkReportChanged,
         [&] { m->setRunningAppNetworkReport(broken); }, [&] { return m->runningAppNetworkReport() == broken; }},
    };
    for (const Case& c : cases) {
        // A new spy for each row counts only that row's write, without carrying over announcements
        // from earlier rows.
        QSignalSpy announced(m, &AppModel::objectWillChange);
        int changes = 0;
        bool storedWhenSignalled = false;
        // Sender and receiver are the same object, so the handler runs directly within the write.
        // That makes stored() sample the getter at the moment of the signal and not after the
        // setter has returned.
        const auto connection = QObject::connect(m, c.changed, m, [&] {
            ++changes;
            storedWhenSignalled = c.stored();
        });
        c.write();
        // The handler refers to locals of this loop pass, so it must be disconnected before they
        // go out of scope.
        QObject::disconnect(connection);
        EXPECT_EQ(announced.count(), 1) << c.name;
        EXPECT_EQ(changes, 1) << c.name;
        EXPECT_TRUE(storedWhenSignalled) << c.name;
    }
}

TEST_F(ModelStateTest, LeadersAreStableAndLimitedToEight)
{
    const auto model = makeModel();
    QList<AppInfo> apps;
    // App3 and App5 get 500 bytes and each other app gets its index as its size, which gives one
    // tie at the top and a strict order below it.
    for (int i = 0; i < 10; ++i)
        apps << sized(QStringLiteral("App%1").arg(i), i == 3 || i == 5 ? 500 : i, 0);
    model->setApps(apps);

    // The tied App3 and App5 keep their inventory order, then sizes fall from 9 to 2. App1 and
    // App0 are the ninth and tenth and are cut off by the limit of eight.
    EXPECT_EQ(names(model->diskLeaders()),
              (QStringList {"App3", "App5", "App9", "App8", "App7", "App6", "App4", "App2"}));
    // Nothing uses memory: the first eight in inventory order.
    EXPECT_EQ(names(model->memoryLeaders()),
              (QStringList {"App0", "App1", "App2", "App3", "App4", "App5", "App6", "App7"}));
    // At an equal figure running applications lead, in inventory order.
    apps[6].isRunning = true;
    apps[8].isRunning = true;
    // App9 is not running but is the only one with a memory figure. It still comes before the
    // running App6 and App8, so the running state only decides between equal figures.
    apps[9].memoryBytes = 4096;
    model->setApps(apps);
    EXPECT_EQ(names(model->memoryLeaders()),
              (QStringList {"App9", "App6", "App8", "App0", "App1", "App2", "App3", "App4"}));
}

// The running list leaves out protected apps: System Tool is running yet appears only among the
// protected ones. Alpha is neither running nor protected and is in neither list.
TEST_F(ModelStateTest, RunningAndProtectedViews)
{
    const auto model = makeModel();
    model->setApps({sized(QStringLiteral("zeta"), 1, 10, true), sized(QStringLiteral("System Tool"), 1, 10, true, true),
                    sized(QStringLiteral("Alpha"), 1, 0, false), sized(QStringLiteral("beta"), 1, 20, true)});
    // beta was added after zeta but comes first, so this list does not follow inventory order. It
    // uses more memory (20 against 10) and also sorts first by name.
    EXPECT_EQ(names(model->runningApps()), (QStringList {"beta", "zeta"}));
    EXPECT_EQ(names(model->protectedApps()), (QStringList {"System Tool"}));
}

// Without items the sum is 0, and two items of 40 and 2 bytes in different categories give 42.
TEST_F(ModelStateTest, SafeCleanupBytesSumsTheItems)
{
    const auto model = makeModel();
    EXPECT_EQ(model->safeCleanupBytes(), 0);
    model->setSafeCleanupItems({SafeCleanupItem {"a", SafeCleanupItem::Category::logs, "a", "/a", 40, {}},
                                SafeCleanupItem {"b", SafeCleanupItem::Category::caches, "b", "/b", 2, {}}});
    EXPECT_EQ(model->safeCleanupBytes(), 42);
}

// The first call fills the optional values and the second passes none of them. The old check and
// the old suggested page must be gone afterwards, or an alert would offer actions that belong to
// an earlier result.
TEST_F(ModelStateTest, EveryPresentationOverwritesAllFiveValues)
{
    const auto model = makeModel();
    const PostUninstallCheck check(QStringLiteral("Foo"), QDateTime::currentDateTimeUtc(), {});
    model->presentAction(QStringLiteral("first"), ActionResultKind::success, check, SidebarItem::proxyReset,
                         std::nullopt);
    EXPECT_TRUE(model->showActionAlert());
    EXPECT_EQ(model->postUninstallCheck(), check);
    EXPECT_EQ(model->actionSuggestedSidebarItem(), SidebarItem::proxyReset);

    // Created after the first presentation, so the count below belongs to the second call alone.
    QSignalSpy announced(model.get(), &AppModel::objectWillChange);
    model->presentAction(QStringLiteral("second"), ActionResultKind::warning, std::nullopt, std::nullopt,
                         std::nullopt);
    EXPECT_EQ(announced.count(), 6);
    EXPECT_EQ(model->actionMessage(), QStringLiteral("second"));
    EXPECT_EQ(model->actionResultKind(), ActionResultKind::warning);
    EXPECT_FALSE(model->postUninstallCheck().has_value());
    EXPECT_FALSE(model->actionSuggestedSidebarItem().has_value());
    EXPECT_FALSE(model->actionAppRecovery().has_value());
}

// The first list holds what moved and the second what failed. Moves alone give success, a mix
// gives warning, and no move at all gives failure, even when nothing failed either.
TEST_F(ModelStateTest, ResultKindAndMovePriority)
{
    using Kind = CleanupCandidate::Kind;
    EXPECT_EQ(AppModel::resultKind({"a"}, {}), ActionResultKind::success);
    EXPECT_EQ(AppModel::resultKind({"a"}, {"b"}), ActionResultKind::warning);
    EXPECT_EQ(AppModel::resultKind({}, {"b"}), ActionResultKind::failure);
    EXPECT_EQ(AppModel::resultKind({}, {}), ActionResultKind::failure);

    const QString userApps = env().makeDir(QStringLiteral("home/Applications"));
    const QString systemApps = env().makeDir(QStringLiteral("system/Applications"));
    // The folder is needed but its returned path is not, since the cases build their paths from
    // home(). This keeps the compiler from warning about the variable.
    Q_UNUSED(userApps);
    const struct {
        Kind kind;
        QString path;
        int priority;
    } cases[] = {
        {Kind::appBundle, env().home() + QStringLiteral("/Applications/Foo.app"), 100},
        {Kind::appLink, env().home() + QStringLiteral("/Applications/Foo Link.app"), 90},
        {Kind::launchAgent, env().home() + QStringLiteral("/Library/LaunchAgents/a.plist"), 0},
        {Kind::cache, env().home() + QStringLiteral("/Library/Caches/com.example.foo"), 10},
        {Kind::appBundle, systemApps + QStringLiteral("/Foo.app"), -2},
        {Kind::appLink, systemApps + QStringLiteral("/Foo Link.app"), -1},
    };
    // The same kind ranks differently by place: a bundle has 100 under the home and -2 in the
    // system folder. The order between bundle and link turns round as well, 100 over 90 at home
    // but -1 over -2 in the system folder.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // The test creates no bundle, link or cache at these paths, so the priority has to follow
        // from kind and path without the item being there.
        EXPECT_EQ(AppModel::cleanupMovePriority(candidate(c.kind, QStringLiteral("x"), c.path)), c.priority);
    }
}

} // namespace
} // namespace sorvane::test
