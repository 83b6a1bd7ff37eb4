// The application as a person uses it after switching the interface to
// Simplified Chinese while it runs: the menu bar, the titles and texts of the
// application's own dialogs and sheets, and External Drive Recovery with both
// lanes' results, their rows' details and an export's result. Each place shows
// the Chinese form of every text given in both languages; what it shows in
// English is only what is given in English alone, listed with the place.
// Each place is saved as it looks on a 1024 x 600 screen at scale 2 (512 x 300
// points) in the desktop's dark palette.
#include "ApplicationScreens.h"
#include "WindowContent.h"

#include "core/I18n.h"
#include "helperclient/PrivilegedDeviceRead.h"
#include "model/AppModel.h"
#include "model/AppModelServices.h"
#include "networkworkspace/ProxyResetView.h"
#include "platform/FileViewer.h"
#include "platform/FolderChooser.h"
#include "recoveryworkspace/ExternalRecoveryView.h"
#include "recoveryworkspace/ReadableRecoveryCard.h"
#include "recoveryworkspace/RecoveryDeepScanCard.h"
#include "recoveryworkspace/RecoverySourceCard.h"
#include "shell/ActionResultPresenter.h"
#include "shell/ActionResultSheet.h"
#include "shell/ContentFrame.h"
#include "shell/ContentView.h"
#include "shell/DetailRouter.h"
#include "shell/SettingsScreen.h"
#include "shell/SettingsView.h"
#include "shell/SheetFit.h"
#include "shell/SorvaneApplicationDelegate.h"
#include "shell/SorvaneMenus.h"
#include "startupitems/StartupItemsView.h"

#include "support/LayoutCheck.h"
#include "support/ModelTest.h"
#include "support/Screenshots.h"
#include "support/ThemeSwitch.h"
#include "support/recovery/SimulatedCards.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QFuture>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTextDocumentFragment>
#include <QTimer>
#include <gtest/gtest.h>

using namespace sorvane;
using namespace sorvane::test;

namespace {

const QString chinese = QStringLiteral("简体中文");

bool hasChinese(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3000 && u <= 0x303F) || (u >= 0xFF00 && u <= 0xFFEF))
            return true;
    }
    return false;
}

QString plain(const QString& text)
{
    return Qt::mightBeRichText(text) ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}

// A button's or menu item's text without its mnemonic marks.
QString withoutMnemonic(QString text)
{
    static const QRegularExpression mark(QStringLiteral("&(?!&)"));
    return text.remove(mark).replace(QStringLiteral("&&"), QStringLiteral("&"));
}

// What `root` shows a person: its title, the texts of its visible labels,
// buttons, combo boxes, text fields' placeholders and, for a window, its menu
// bar; the views in `englishOnly` left out, whose every text is English alone.
QStringList shownTexts(QWidget* root, const QList<QWidget*>& englishOnly = {})
{
    QStringList texts;
    if (root->isWindow())
        texts << root->windowTitle();
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(root))
            continue;
        bool excluded = false;
        for (QWidget* up = widget; up && up != root && !excluded; up = up->parentWidget())
            excluded = englishOnly.contains(up);
        if (excluded)
            continue;
        if (auto* label = qobject_cast<QLabel*>(widget))
            texts << plain(label->text());
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            texts << withoutMnemonic(button->text());
        else if (auto* box = qobject_cast<QComboBox*>(widget))
            texts << box->currentText();
        else if (auto* field = qobject_cast<QLineEdit*>(widget))
            texts << field->placeholderText();
    }
    if (auto* window = qobject_cast<QMainWindow*>(root); window && window->menuWidget()) {
        for (QAction* menu : window->menuBar()->actions()) {
            texts << withoutMnemonic(menu->text());
            if (menu->menu())
                for (const QAction* item : menu->menu()->actions())
                    texts << withoutMnemonic(item->text());
        }
    }
    texts.removeAll(QString());
    return texts;
}

// Texts with Latin letters and no Chinese: English, unless they are only a
// figure, a path or the product's name.
bool isEnglish(const QString& text)
{
    static const QRegularExpression letter(QStringLiteral("[A-Za-z]"));
    static const QRegularExpression figure(QStringLiteral("^[\\d\\s.,:·%()+\\-]*(B|KB|MB|GB|kB)?$"));
    const QString trimmed = text.trimmed();
    return !hasChinese(trimmed) && trimmed.contains(letter) && !figure.match(trimmed).hasMatch()
           && !trimmed.startsWith(QLatin1Char('/')) && trimmed != QStringLiteral("Sorvane");
}

// The shown English texts that are none of `englishOnly`.
QStringList englishLeft(const QStringList& shown, const QStringList& englishOnly)
{
    QStringList left;
    for (const QString& text : shown) {
        if (isEnglish(text) && !englishOnly.contains(text.trimmed()))
            left << text;
    }
    return left;
}

// The Chinese texts of `expected` that no shown text holds.
QStringList chineseMissing(const QStringList& shown, const QStringList& expected)
{
    QStringList missing;
    for (const QString& text : expected) {
        if (std::none_of(shown.cbegin(), shown.cend(), [&](const QString& s) { return s.contains(text); }))
            missing << text;
    }
    return missing;
}

QString screenshotName(const char* place)
{
    return QStringLiteral("chinese-%1-1024x600-scale2-zh-platformdark").arg(QString::fromLatin1(place));
}

// Runs `open`, which shows a modal dialog and returns once it is closed; the
// dialog is read (and saved) while it is up, then dismissed. Empty when no
// dialog came up.
QStringList whileModal(const std::function<void()>& open, const QString& name)
{
    QStringList texts;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll.stop();
        settleLayout(dialog);
        saveScreenshot(dialog, name);
        texts = shownTexts(dialog);
        dialog->done(QDialog::Rejected);
    });
    poll.start();
    open();
    return texts;
}

// A confirmation the window opened (not modal to the application): read,
// saved and cancelled.
QStringList readConfirmation(QMessageBox* box, const char* place)
{
    if (!box)
        return {QStringLiteral("no confirmation")};
    settleLayout(box);
    saveScreenshot(box, screenshotName(place));
    const QStringList texts = shownTexts(box);
    box->done(QMessageBox::Cancel);
    return texts;
}

template <typename View>
View* onScreen(ContentView& content)
{
    QWidget* screen = content.frame()->router()->currentScreen();
    if (auto* view = qobject_cast<View*>(screen))
        return view;
    return screen ? screen->findChild<View*>() : nullptr;
}

// The window of the application and what the places need around it.
struct Application {
    SorvaneApplicationDelegate& delegate;
    ContentView& content;
    QString home;
    QString card;
    QString destination;
    AppModel& model() { return delegate.model(); }
    QWidget* window() { return delegate.mainWindowController().window(); }
    bool show(SidebarItem item)
    {
        model().setSelectedSidebarItem(item);
        return waitUntil([&] { return content.frame()->router()->currentScreen() != nullptr; }) && settleLayout(window());
    }
    // The screen of `item`, shown, as its view; none when it does not come up.
    template <typename View>
    View* screen(SidebarItem item)
    {
        return show(item) ? onScreen<View>(content) : nullptr;
    }
};

// A place of the application in Chinese: what it shows, the Chinese texts it
// must show (each as given in both languages), and the English texts it may
// show because they are given in English alone.
struct Place {
    const char* name;
    std::function<QStringList(Application&)> open;
    QStringList chinese;
    QStringList englishOnly;
};

// A sheet's title and its buttons, as it opens over the window.
QStringList sheetChrome(Application& app, const char* name)
{
    const QList<SheetCase> cases = sheetCases();
    const auto found = std::find_if(cases.cbegin(), cases.cend(), [&](const SheetCase& c) { return qstrcmp(c.name, name) == 0; });
    if (found == cases.cend())
        return {QStringLiteral("no sheet ") + QString::fromLatin1(name)};
    const OpenSheet open = found->open(app.model(), app.window(), app.home);
    if (!open.sheet)
        return {QStringLiteral("no sheet ") + QString::fromLatin1(name)};
    open.sheet->show();
    settleLayout(open.sheet);
    saveScreenshot(open.sheet, screenshotName(name));
    QStringList texts {open.sheet->windowTitle()};
    for (const QAbstractButton* button : open.sheet->findChildren<QAbstractButton*>())
        if (button->isVisibleTo(open.sheet))
            texts << withoutMnemonic(button->text());
    texts.removeAll(QString());
    delete open.owner;
    return texts;
}

QList<Place> places()
{
    return {
        // The menus' titles are given in English alone, whatever the interface language.
        {"menu-bar",
         [](Application& app) {
             saveScreenshot(app.window(), screenshotName("menu-bar"));
             QStringList texts {app.window()->windowTitle()};
             for (QAction* title : qobject_cast<QMainWindow*>(app.window())->menuBar()->actions()) {
                 texts << withoutMnemonic(title->text());
                 QMenu* menu = title->menu();
                 menu->popup(app.window()->mapToGlobal(QPoint(0, 0)));
                 saveScreenshot(menu, screenshotName("menu-bar") + QLatin1Char('-') + title->text().toLower());
                 menu->hide();
                 for (const QAction* item : menu->actions())
                     texts << withoutMnemonic(item->text());
             }
             texts.removeAll(QString());
             return texts;
         },
         {},
         {QStringLiteral("About Sorvane"), QStringLiteral("Quit Sorvane"), QStringLiteral("File"), QStringLiteral("Show Sorvane"),
          QStringLiteral("Choose File to Repair"), QStringLiteral("Rescan Apps")}},
        {"about-panel",
         [](Application& app) {
             return whileModal([&] { SorvaneMenus::showAboutPanel(app.window()); }, screenshotName("about-panel"));
         },
         {QStringLiteral("确定")},
         {QStringLiteral("About Sorvane"), QStringLiteral("Sorvane %1").arg(QCoreApplication::applicationVersion()).trimmed()}},
        {"repair-file-chooser",
         [](Application& app) {
             return whileModal([&] { app.delegate.chooseRepairFileFromMenu(); }, screenshotName("repair-file-chooser"));
         },
         {QStringLiteral("选择要诊断的文件"), QStringLiteral("仅在本机读取文件，不会修改原件。"), QStringLiteral("可修复的文件")},
         {}},
        {"recovery-source-chooser",
         [](Application& app) {
             return whileModal([&] { app.model().chooseRecoverySource(); }, screenshotName("recovery-source-chooser"));
         },
         {},
         {QStringLiteral("Choose a mounted recovery source"),
          QStringLiteral("Choose an external drive, SD card, USB volume, or a mounted folder to scan locally. Sorvane will not alter it.")}},
        {"raw-drive-access",
         [](Application& app) {
             return whileModal([&] { app.model().openRecoveryHelperSettings(); }, screenshotName("raw-drive-access"));
         },
         {QStringLiteral("确定")},
         {QStringLiteral("Raw drive access"),
          QStringLiteral("Deleted-file recovery reads the drive's raw directory records through the Recovery Reader helper, "
                         "which is installed with administrator approval. Sorvane never writes to the source.")}},
        // What the deleted-file card's permission note opens where System
        // Settings would: the Recovery Reader's own notes, English as the card.
        {"reader-approval-note",
         [](Application&) { return whileModal(PrivilegedDeviceRead::openHelperSettings, screenshotName("reader-approval-note")); },
         {QStringLiteral("确定")},
         {QStringLiteral("Allow Sorvane's Recovery Reader"),
          QStringLiteral("Sorvane installs its read-only Recovery Reader as a system service, which needs administrator "
                         "approval once. Scan again and approve the administrator prompt. If the service was switched "
                         "off, run \"systemctl enable --now app.sorvane.KeldrithV5.socket\" as root.")}},
        {"drive-reading-note",
         [](Application&) {
             return whileModal(PrivilegedDeviceRead::openFullDiskAccessSettings, screenshotName("drive-reading-note"));
         },
         {QStringLiteral("确定")},
         {QStringLiteral("Reading the drive"),
          QStringLiteral("Sorvane reads removable FAT32 and exFAT drives, and disk images you can read yourself, through "
                         "its read-only Recovery Reader. Reconnect the drive, choose it again, then scan.")}},
        {"startup-item-disable",
         [](Application& app) {
             auto* view = app.screen<StartupItemsView>(SidebarItem::startupItems);
             AppInfo owner = app.model().apps().first();
             const LaunchAgentInfo agent = owner.launchAgents.first();
             owner.cleanupCandidates = {CleanupCandidate {agent.path, CleanupCandidate::Kind::launchAgent, agent.label,
                                                          agent.path, 900, CleanupCandidate::SafetyLevel::review,
                                                          QString(), true, true, {}}};
             return view ? whileModal([&] { view->requestDisable(owner, agent); }, screenshotName("startup-item-disable"))
                         : QStringList {QStringLiteral("no startup items screen")};
         },
         {QStringLiteral("停用这个启动项？"), QStringLiteral("停用并移到回收站"), QStringLiteral("取消")},
         {}},
        {"self-uninstall-confirmation",
         [](Application& app) {
             auto* screen = app.screen<SettingsScreen>(SidebarItem::settings);
             if (!screen)
                 return QStringList {QStringLiteral("no settings screen")};
             screen->view()->presentUninstallConfirmation();
             return readConfirmation(screen->view()->confirmation(), "self-uninstall-confirmation");
         },
         {I18n::t(QStringLiteral("confirmUninstall"), chinese), I18n::t(QStringLiteral("cancel"), chinese)},
         {}},
        {"proxy-reset-confirmation",
         [](Application& app) {
             auto* view = app.screen<ProxyResetView>(SidebarItem::proxyReset);
             if (!view)
                 return QStringList {QStringLiteral("no connection repair screen")};
             view->requestReset();
             return readConfirmation(view->findChild<QMessageBox*>(QStringLiteral("resetConfirmation")),
                                     "proxy-reset-confirmation");
         },
         {QStringLiteral("清除本桌面的代理设置？"), I18n::t(QStringLiteral("cancel"), chinese)},
         {}},
        {"removal-plan", [](Application& app) { return sheetChrome(app, "cleanup-plan"); }, {QStringLiteral("审查移除")}, {}},
        {"cache-and-installer-review", [](Application& app) { return sheetChrome(app, "safe-cleanup-review"); },
         {I18n::t(QStringLiteral("confirmSafeCleanup"), chinese)}, {}},
        {"leftover-review", [](Application& app) { return sheetChrome(app, "leftover-review"); },
         {I18n::t(QStringLiteral("leftoverReview"), chinese)}, {}},
        {"startup-impact", [](Application& app) { return sheetChrome(app, "startup-impact"); },
         {QStringLiteral("启动项影响说明")}, {}},
        {"removal-guidance", [](Application& app) { return sheetChrome(app, "removal-guidance"); },
         {QStringLiteral("这个 App 删不掉？")}, {}},
        {"quit-confirmation", [](Application& app) { return sheetChrome(app, "quit-confirmation"); },
         {QStringLiteral("取消")}, {}},
        {"app-network-restart", [](Application& app) { return sheetChrome(app, "app-network-restart-confirmation"); },
         {QStringLiteral("重新打开")}, {}},
        // Both lanes with results, their rows' details, the chooser of an
        // export's destination and the export's result. The lanes' cards, their
        // rows and the source's facts are given in English alone.
        {"recovery-destination-chooser",
         [](Application& app) {
             auto* view = app.screen<ExternalRecoveryView>(SidebarItem::recovery);
             if (!view || !waitUntil([&] { return view->readableCard() != nullptr; }))
                 return QStringList {QStringLiteral("no source")};
             fillRecoveryLanes(app.model(), app.card);
             QFuture<void> scan = app.model().scanSelectedRecoveryVolume();
             if (!waitUntil([&] { return scan.isFinished(); }) || app.model().recoveryCandidates().isEmpty())
                 return QStringList {QStringLiteral("no readable files")};
             QFuture<void> export_;
             const QStringList texts = whileModal([&] { export_ = app.model().exportSelectedRecoveryCandidates(); },
                                                  screenshotName("recovery-destination-chooser"));
             waitUntil([&] { return export_.isFinished(); });
             return texts;
         },
         {},
         {QStringLiteral("Choose a different destination"),
          QStringLiteral("Recovered files must be exported to another drive or folder. The source will not be changed.")}},
        // The export goes to a folder on the card's own file system, which
        // Sorvane refuses: the result tells so.
        {"recovery-results",
         [](Application& app) {
             auto* view = onScreen<ExternalRecoveryView>(app.content);
             if (!view || !view->readableCard() || !view->deepScanCard() || !view->sourceCard())
                 return QStringList {QStringLiteral("no recovery lanes")};
             const QString destination = app.destination;
             platform::FolderChooser::ScopedOverride chooser(
                 [destination](const platform::FolderChooser::Request&) { return std::optional<QString>(destination); });
             QFuture<void> exported = app.model().exportSelectedRecoveryCandidates();
             if (!waitUntil([&] { return exported.isFinished() && app.content.resultPresenter()->sheet(); }))
                 return QStringList {QStringLiteral("no result")};
             ActionResultSheet* sheet = app.content.resultPresenter()->sheet();
             settleLayout(sheet);
             saveScreenshot(sheet, screenshotName("recovery-result-sheet"));
             // Each lane's results with their rows' details, as the page scrolls to them.
             for (const auto& [lane, card] : {std::pair {"readable", static_cast<QWidget*>(view->readableCard())},
                                              std::pair {"deleted", static_cast<QWidget*>(view->deepScanCard())}}) {
                 scrollIntoView(card);
                 settleLayout(app.window());
                 saveScreenshot(app.window(), screenshotName("recovery-results") + QLatin1Char('-') + QLatin1String(lane));
             }
             // The source card's title is the screen's; its facts are English alone.
             QList<QWidget*> english {view->readableCard(), view->deepScanCard()};
             for (QWidget* part : view->sourceCard()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                 if (!qobject_cast<QLabel*>(part) || plain(qobject_cast<QLabel*>(part)->text()) != QStringLiteral("恢复来源"))
                     english << part;
             QStringList texts = shownTexts(app.window(), english) + shownTexts(sheet);
             // The export's own message, as the lanes' texts, is English alone.
             texts.removeAll(app.model().actionMessage().value_or(QString()));
             sheet->close();
             return texts;
         },
         {QStringLiteral("U盘与SD卡恢复"), QStringLiteral("只读扫描 USB、SD 卡或已挂载目录。"), QStringLiteral("刷新设备"),
          QStringLiteral("刷新"), QStringLiteral("选择来源"), QStringLiteral("默认只读"), QStringLiteral("恢复来源"),
          I18n::t(QStringLiteral("couldNotComplete"), chinese), I18n::t(QStringLiteral("ok"), chinese)},
         {QStringLiteral("About Sorvane"), QStringLiteral("Quit Sorvane"), QStringLiteral("File"), QStringLiteral("Show Sorvane"),
          QStringLiteral("Choose File to Repair"), QStringLiteral("Rescan Apps")}},
    };
}

class ChineseScreens : public WindowTest {};

} // namespace

TEST_F(ChineseScreens, EveryPlaceShowsTheChineseFormOfWhatIsGivenInBothLanguages)
{
    SimulatedCards cards;
    const QString card = env().makeDir(QStringLiteral("media/EOS_DIGITAL"));
    for (int i = 0; i < 4; ++i)
        env().writeFile(card + QStringLiteral("/DCIM/IMG_%1.JPG").arg(i), QByteArray(3000 + i * 500, char('a' + i)));
    cards.insert({card, QStringLiteral("sdb1"), QStringLiteral("vfat"), QStringLiteral("EOS_DIGITAL")});
    const QRectF area(0, 0, 512, 300);
    shell::setSheetAreaForTesting(area);
    ThemeSwitch theme(Theme::platformDark);
    const DesktopFont font(Theme::platformDark);

    SorvaneApplicationDelegate delegate(ApplicationScreens::table(),
                                        QStringLiteral("test.%1.chinese.instance").arg(QCoreApplication::applicationPid()));
    AppModelServices services;
    services.terminateApplication = [] {};
    delegate.model().setServices(services);
    delegate.model().setLanguage(QStringLiteral("English"));
    populate(delegate.model(), env().home());
    delegate.mainWindowController().setVisibleAreaForTesting(area);
    ASSERT_TRUE(delegate.applicationDidFinishLaunching());
    auto* content = delegate.mainWindowController().window()->findChild<ContentView*>();
    ASSERT_TRUE(content);
    // The person switches the language while the window is up.
    delegate.model().setLanguage(chinese);
    Application app {delegate, *content, env().home(), card, env().makeDir(QStringLiteral("media/recovered"))};
    ASSERT_TRUE(app.show(SidebarItem::overview));

    for (const Place& place : places()) {
        SCOPED_TRACE(place.name);
        const QStringList shown = place.open(app);
        ASSERT_FALSE(shown.isEmpty()) << "nothing shown";
        EXPECT_EQ(chineseMissing(shown, place.chinese).join(QLatin1Char('\n')).toStdString(), "")
            << shown.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(englishLeft(shown, place.englishOnly).join(QLatin1Char('\n')).toStdString(), "");
    }
}
