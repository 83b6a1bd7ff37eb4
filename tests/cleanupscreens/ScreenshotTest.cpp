// Renders the cleanup screens and their sheets in both interface languages and
// both appearances to PNG files under <build>/screenshots.
#include "CleanupFixtures.h"

#include "support/ThemeSwitch.h"
#include "cleanupscreens/LeftoverCleanupSheet.h"
#include "cleanupscreens/LeftoversView.h"
#include "cleanupscreens/SafeCleanupItemList.h"
#include "cleanupscreens/SafeCleanupReviewSheet.h"
#include "cleanupscreens/SafeCleanupView.h"
#include "core/AppLanguage.h"
#include "support/Screenshots.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace sorvane;
using namespace sorvane::test;

namespace {

// Builds `count` items whose category cycles by index. The index is part of the name, so the paths
// differ even where the category repeats. Nothing is written to disk here; a test that wants a row
// to exist must create its path itself.
QList<SafeCleanupItem> manyItems(int count, const QString& home)
{
    QList<SafeCleanupItem> items;
    for (int i = 0; i < count; ++i) {
        // With three categories, items 0, 3 and 6 share one and items 1 and 4 share the next.
        // Name, folder and on-disk shape follow from this choice, so the test below has to look at
        // the category again when it creates files.
        const auto category = allCases<SafeCleanupItem::Category>()[i % 3];
        const QString name = category == SafeCleanupItem::Category::installers
                                 ? QStringLiteral("Setup-%1.dmg").arg(i)
                                 : QStringLiteral("com.example.tool%1").arg(i);
        const QString path = home + QLatin1Char('/') + (category == SafeCleanupItem::Category::installers ? QStringLiteral("Downloads/")
                                                              : category == SafeCleanupItem::Category::logs ? QStringLiteral("Library/Logs/")
                                                                                                           : QStringLiteral("Library/Caches/"))
                             + name;
        // The path fills the first and the fourth field. The cast keeps the size arithmetic in 64
        // bits: item 0 gets 1000 * 4096 = 4,096,000 bytes and item 1999 gets 2999 * 4096 =
        // 12,283,904, so the sizes differ from row to row.
        items.append({path, category, name, path, qint64(1000 + i) * 4096, QStringLiteral("Review before moving it to Trash.")});
    }
    return items;
}

// Builds a group of two candidates from one token, a cache entry and a preferences file, both at
// the given safety level. The paths are text only, so whether a candidate exists depends on what
// the test has written under `home`.
LeftoverGroup group(const QString& token, CleanupCandidate::SafetyLevel level, const QString& home)
{
    LeftoverGroup g;
    g.id = g.name = g.matchToken = token;
    const QString base = home + QStringLiteral("/Library/");
    g.candidates = {CleanupCandidate {base + QStringLiteral("Caches/") + token, CleanupCandidate::Kind::cache, token,
                                      base + QStringLiteral("Caches/") + token, 2'400'000, level, QStringLiteral("Name matches ") + token,
                                      false, true, {}},
                    CleanupCandidate {base + QStringLiteral("Preferences/") + token + QStringLiteral(".plist"),
                                      CleanupCandidate::Kind::preferences, token + QStringLiteral(".plist"),
                                      base + QStringLiteral("Preferences/") + token + QStringLiteral(".plist"), 4096, level,
                                      QStringLiteral("Name matches ") + token, false, true, {}}};
    return g;
}

class Screenshots : public CleanupScreenTest {};

// Runs once per language and appearance with a fresh model. The order matters: the item picture
// comes first, then the review sheet, and the scanning state last, because that state changes the
// model the other two pictures rely on.
TEST_F(Screenshots, CacheAndInstallerCleanupWithTwoThousandItems)
{
    for (const ScreenshotVariant& v : screenshotVariants()) {
        ThemeSwitch theme(v.theme);
        auto model = makeModel(v.language);
        const QList<SafeCleanupItem> items = manyItems(2000, env().home());
        // The first rows are on disk, the fourth gone: allowed and locked rows side by side.
        for (int i = 0; i < 6; ++i) {
            if (i == 3)
                continue;
            // A caches item is a folder, so a file is put inside it and the folder comes into
            // being as its parent. Installers and logs are single files and are written at the
            // path itself.
            if (items[i].category == SafeCleanupItem::Category::caches)
                env().writeFile(items[i].path + QStringLiteral("/blob"), "cache");
            else
                env().writeFile(items[i].path, "data");
        }
        model->setSafeCleanupItems(items);
        model->setHasScannedSafeCleanup(true);
        model->setActionMessage(QStringLiteral("Moved 2 safe cleanup items to Trash."));
        // Declared after the model and built on its raw pointer, so the view is destroyed first at
        // the end of the round.
        SafeCleanupView view(model.get());
        view.resize(1100, 780);
        test::saveScreenshot(&view, QStringLiteral("cleanup-safe-") + v.suffix());
        // No row is a widget of its own.
        EXPECT_LT(view.list()->viewport()->findChildren<QWidget*>().size(), 5);
        // Together with the widget limit above, this shows that the 2000 rows are in the item
        // model without a widget for each.
        EXPECT_EQ(view.list()->itemModel()->rowCount(), 2000);

        view.review();
        SafeCleanupReviewSheet* sheet = view.presentedReviewSheet();
        // The assertion leaves the test on null, because the lines below dereference the sheet.
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->items().size(), 2000);
        EXPECT_LT(sheet->list()->viewport()->findChildren<QWidget*>().size(), 5);
        test::saveScreenshot(sheet, QStringLiteral("cleanup-safe-review-") + v.suffix());
        // The sheet is rejected, not accepted, so the review is closed without confirming the
        // cleanup before the view is drawn again.
        sheet->reject();

        model->setIsScanningSafeCleanup(true);
        model->setScanStatusText(model->t(QStringLiteral("scanningSafeItems")));
        test::saveScreenshot(&view, QStringLiteral("cleanup-safe-scanning-") + v.suffix());
        model->setIsScanningSafeCleanup(false);
        model->setScanStatusText(std::nullopt);
    }
}

// Takes three pictures per variant from one model: the view before a scan, the view with results,
// and the review sheet.
TEST_F(Screenshots, LeftoversAndTheirCleanupSheet)
{
    for (const ScreenshotVariant& v : screenshotVariants()) {
        ThemeSwitch theme(v.theme);
        auto model = makeModel(v.language);
        {
            // Lives in its own block so that it is gone before the model receives leftovers. The
            // picture with results then comes from a newly built view.
            LeftoversView before(model.get());
            before.resize(1100, 760);
            test::saveScreenshot(&before, QStringLiteral("cleanup-leftovers-permission-") + v.suffix());
        }
        // The first group's cache is on disk, its preferences file gone: one open row, one locked.
        env().writeFile(env().home() + QStringLiteral("/Library/Caches/com.gonevendor.tool/blob"), "cache");
        const QString home = env().home();
        // This test writes no files for the second and third group. The levels mix `review` and
        // `likely`, and the third token has the shape of a UUID, so the list also shows a long
        // name without a readable vendor.
        model->setLeftovers({group(QStringLiteral("com.gonevendor.tool"), CleanupCandidate::SafetyLevel::review, home),
                             group(QStringLiteral("com.oldstudio.sync"), CleanupCandidate::SafetyLevel::likely, home),
                             group(QStringLiteral("8F1C2D3E-1111-2222-3333-444455556666"), CleanupCandidate::SafetyLevel::review, home)});
        model->setHasScannedLeftovers(true);
        LeftoversView view(model.get());
        view.resize(1100, 760);
        test::saveScreenshot(&view, QStringLiteral("cleanup-leftovers-") + v.suffix());
        // Opens the sheet that `presentedSheet()` returns, so it has to run before the null check
        // and the picture.
        view.reviewLeftovers();
        ASSERT_NE(view.presentedSheet(), nullptr);
        test::saveScreenshot(view.presentedSheet(), QStringLiteral("cleanup-leftovers-sheet-") + v.suffix());
        view.presentedSheet()->reject();
    }
}

} // namespace
