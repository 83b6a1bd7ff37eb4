/*
 * Checks the colours, artwork, button and sidebar painting, and fonts of the application's look.
 * The colour tests compare fixed values under a light and a dark palette, while the readability
 * tests draw real widgets, grab them as images and measure contrast on the pixels. A ThemeSwitch
 * stands in for the desktop's palette; where a test also needs the application's own theme,
 * ApplicationTheme is built after the switch and posted events are flushed before a widget is
 * made. Both last for one scope or loop round, so each theme starts from the restored state. Small
 * helper widgets paint a known background for text and controls to be measured against.
 */
#include "shell/ApplicationTheme.h"
#include "core/AppTheme.h"
#include "core/DezazerUredode.h"
#include "core/SystemColors.h"
#include "shell/SettingsView.h"
#include "shell/MirelAppearance.h"
#include "shell/MirelBrand.h"
#include "shell/MirelPrimaryButtonStyle.h"
#include "shell/MirelSidebarBackground.h"
#include "shell/SearchBar.h"
#include "shell/ShellStyle.h"
#include "shell/SidebarView.h"
#include "platform/Locations.h"

#include "support/IsolatedEnvironment.h"
#include "support/TextContrast.h"
#include "support/ThemeSwitch.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QFile>
#include <QLineEdit>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QRawFont>
#include <QStyle>
#include <QTextLayout>
#include <QVBoxLayout>
#include <cmath>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionButton>
#include <gtest/gtest.h>

using namespace sorvane;
using sorvane::test::IsolatedTest;

TEST(MirelAppearance, AdaptiveColoursFollowTheAppearance)
{
    // The expected colours are plain 0xRRGGBB numbers. QColor::fromRgb ignores the alpha byte and
    // gives an opaque colour, so an adaptive colour that came back translucent would fail the
    // comparison.
    struct Case {
        const char* name;
        const AdaptiveColor& color;
        QRgb light;
        QRgb dark;
    };
    const Case cases[] = {
        {"canvas", MirelAppearance::canvas(), 0xFAF9F8, 0x161D1A},
        {"sidebarTop", MirelAppearance::sidebarTop(), 0xE7F1E9, 0x1C2D25},
        {"sidebarBottom", MirelAppearance::sidebarBottom(), 0xD6E9DF, 0x17241E},
        {"detail", MirelAppearance::detail(), 0xEDF5EF, 0x23352C},
        {"selected", MirelAppearance::selected(), 0xDDEFE4, 0x2C493B},
        {"footer", MirelAppearance::footer(), 0xEEF4EF, 0x1E2C25},
        {"line", MirelAppearance::line(), 0xD8E3DB, 0x3A5145},
        {"accent", MirelAppearance::accent(), 0x086C47, 0x8DDBB1},
        {"warning", MirelAppearance::warning(), 0x805016, 0xF7D298},
        {"warningFill", MirelAppearance::warningFill(), 0xFAEED4, 0x433522},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The argument says whether the appearance is dark. These two checks need no palette; the
        // ones with current() below depend on the application's palette at that moment.
        EXPECT_EQ(c.color.resolved(false), QColor::fromRgb(c.light));
        EXPECT_EQ(c.color.resolved(true), QColor::fromRgb(c.dark));
        {
            // The block ends the dark switch before the light one is built. Without it the two
            // would overlap, and the restoring of palettes would be nested instead of one after
            // the other.
            test::ThemeSwitch dark(test::Theme::dark);
            EXPECT_EQ(c.color.current(), QColor::fromRgb(c.dark));
        }
        // Lasts to the end of the loop round, so the next colour starts with the palette that was
        // there before the test.
        test::ThemeSwitch light(test::Theme::light);
        EXPECT_EQ(c.color.current(), QColor::fromRgb(c.light));
    }
}

TEST(MirelAppearance, ButtonAndGradientAreTheSameInBothAppearances)
{
    // Declared outside the two blocks because the comparison needs the results of both appearances
    // after both switches have ended.
    QColor lightButton, darkButton;
    QGradientStops lightStops, darkStops;
    {
        test::ThemeSwitch light(test::Theme::light);
        lightButton = MirelAppearance::button();
        lightStops = MirelAppearance::buttonGradient(QRectF(0, 0, 10, 10)).stops();
    }
    {
        test::ThemeSwitch dark(test::Theme::dark);
        darkButton = MirelAppearance::button();
        darkStops = MirelAppearance::buttonGradient(QRectF(0, 0, 10, 10)).stops();
    }
    EXPECT_EQ(lightButton, darkButton);
    EXPECT_EQ(lightStops, darkStops);
    // Stops the test here when the count is wrong, since last() on an empty list is not allowed.
    ASSERT_EQ(lightStops.size(), 2);
    EXPECT_EQ(lightStops.last().second, lightButton);
    // A rectangle away from the origin shows that the gradient runs from corner to corner of the
    // given rectangle: it starts at (5, 6) and ends at (5 + 100, 6 + 40) = (105, 46). With a
    // rectangle at (0, 0), an ignored offset would go unnoticed.
    const QLinearGradient g = MirelAppearance::buttonGradient(QRectF(5, 6, 100, 40));
    EXPECT_EQ(g.start(), QPointF(5, 6));
    EXPECT_EQ(g.finalStop(), QPointF(105, 46));
}

TEST(MirelAppearance, AssetRawValues)
{
    // Each asset must survive the way to its name and back, so a new asset that is missing from
    // either direction fails here.
    for (const auto asset : MirelAppearance::allAssets())
        EXPECT_EQ(MirelAppearance::assetFromRawValue(MirelAppearance::rawValue(asset)), asset);
    EXPECT_EQ(MirelAppearance::rawValue(MirelAppearance::Asset::wave), "MirelSidebarWave");
    // Names are matched with their exact case: the lower-case spelling of an existing name finds
    // no asset.
    EXPECT_FALSE(MirelAppearance::assetFromRawValue(u"mirelshield"));
    EXPECT_FALSE(MirelAppearance::assetFromRawValue(u""));
}

// Gives the artwork test its own name while taking env() and its temporary folders from
// IsolatedTest, so the files written here stay out of real folders.
class ArtworkTest : public IsolatedTest {};

TEST_F(ArtworkTest, LoadsPngOrSvgAndSkipsWhatIsMissingOrBroken)
{
    const QString dir = env().makeDir(QStringLiteral("Resources"));
    // The PNG is 8 by 4 and must come back at just that size; the SVG below is held to a different
    // rule.
    QImage png(8, 4, QImage::Format_ARGB32);
    png.fill(Qt::red);
    ASSERT_TRUE(png.save(dir + QStringLiteral("/MirelShield.png")));
    env().writeFile(dir + QStringLiteral("/MirelSidebarWave.svg"),
                    R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10"><rect width="20" height="10" fill="#0f0"/></svg>)");
    // The file exists under a known name but its bytes do not decode as an image. The loader has
    // to check the decoded result, not just that the file is there.
    env().writeFile(dir + QStringLiteral("/MirelRemovalIllustration.png"), "not an image");

    const auto art = MirelAppearance::internal::loadArtwork(dir);
    // The keys are file names without their extension. The assertion comes first because a lookup
    // of a missing key would only yield a default image and a less clear failure.
    ASSERT_TRUE(art.contains("MirelShield"));
    EXPECT_EQ(art["MirelShield"].size(), QSize(8, 4));
    ASSERT_TRUE(art.contains("MirelSidebarWave"));
    // The SVG declares 20 by 10 and is expected at 40 by 20: vector artwork is rendered at twice
    // its own size, while the PNG above keeps its pixels.
    EXPECT_EQ(art["MirelSidebarWave"].size(), QSize(40, 20));
    EXPECT_FALSE(art.contains("MirelRemovalIllustration"));
    // No folder name and a folder that does not exist both give an empty result, so a caller can
    // go without artwork and needs no separate error path.
    EXPECT_TRUE(MirelAppearance::internal::loadArtwork(QString()).isEmpty());
    EXPECT_TRUE(MirelAppearance::internal::loadArtwork(env().root() + QStringLiteral("/none")).isEmpty());
}

TEST(MirelAppearance, TheBundleShipsAllThreeArtworks)
{
    // The bundle folder is pasted to the path as a neighbouring string literal, so
    // SORVANE_TEST_BUNDLE_DIR has to be defined as a quoted string at build time.
    for (const auto asset : MirelAppearance::allAssets())
        EXPECT_TRUE(QFile::exists(QStringLiteral(SORVANE_TEST_BUNDLE_DIR "/Contents/Resources/") + MirelAppearance::rawValue(asset)
                                  + QStringLiteral(".svg")))
            << MirelAppearance::rawValue(asset).toStdString();
    // The files being there is not enough; loading all three also shows that each one can be
    // decoded.
    EXPECT_EQ(MirelAppearance::internal::loadArtwork(QStringLiteral(SORVANE_TEST_BUNDLE_DIR "/Contents/Resources")).size(), 3);
}

TEST(MirelPrimaryButtonStyle, PaddingMinimumHeightAndFills)
{
    // Fixes the appearance for the whole test, because the disabled fill is compared with the
    // light value of the line colour at the end.
    test::ThemeSwitch light(test::Theme::light);
    QPushButton shortButton(QStringLiteral("Go"));
    MirelPrimaryButtonStyle::apply(&shortButton);
    QPushButton longButton(QStringLiteral("Move every selected item to the Trash now"));
    MirelPrimaryButtonStyle::apply(&longButton);
    const QFontMetrics metrics(shortButton.font());
    // The width is the text's advance plus 28 pixels of padding in total. A text 20 pixels wide
    // gives a button of 48, and the long text below follows the same sum, so no minimum width is
    // hidden in it.
    EXPECT_EQ(shortButton.sizeHint().width(), metrics.horizontalAdvance(QStringLiteral("Go")) + 28);
    EXPECT_GE(shortButton.sizeHint().height(), 32);
    EXPECT_GT(longButton.sizeHint().width(), shortButton.sizeHint().width());
    EXPECT_EQ(longButton.sizeHint().width(), QFontMetrics(longButton.font()).horizontalAdvance(longButton.text()) + 28);

    // The button is in no layout, so it must be given its preferred size by hand before it is
    // painted.
    shortButton.resize(shortButton.sizeHint());
    const QImage enabled = shortButton.grab().toImage();
    shortButton.setEnabled(false);
    const QImage disabled = shortButton.grab().toImage();
    // Three pixels from the left edge at half height lies in the padding, where the fill shows and
    // no glyph covers it. Both pictures are read at the same point, as the size does not change
    // between them.
    const QPoint probe(3, enabled.height() / 2);
    // Green gradient when enabled, the line colour when disabled.
    EXPECT_GT(enabled.pixelColor(probe).green(), enabled.pixelColor(probe).red() + 40);
    EXPECT_EQ(disabled.pixelColor(probe).rgb(), MirelAppearance::line().resolved(false).rgb());
}

TEST(MirelSidebarBackground, GradientAndWaveOnlyInLight)
{
    // The background is never shown; grab() paints it at the size set here, which makes rows 0 and
    // 599 its first and last.
    MirelSidebarBackground background;
    background.resize(230, 600);
    {
        test::ThemeSwitch light(test::Theme::light);
        EXPECT_TRUE(background.showsWave());
        const QImage image = background.grab().toImage();
        // The first row must be the gradient's top colour even with the wave on, so the wave may
        // not reach this point.
        EXPECT_EQ(image.pixelColor(5, 0).rgb(), MirelAppearance::sidebarTop().resolved(false).rgb());
    }
    test::ThemeSwitch dark(test::Theme::dark);
    EXPECT_FALSE(background.showsWave());
    const QImage image = background.grab().toImage();
    EXPECT_EQ(image.pixelColor(5, 0).rgb(), MirelAppearance::sidebarTop().resolved(true).rgb());
    // The bottom colour is compared in dark, where no wave is drawn and the last row holds the
    // gradient alone.
    EXPECT_EQ(image.pixelColor(5, 599).rgb(), MirelAppearance::sidebarBottom().resolved(true).rgb());
}

TEST(MirelPrimaryButtonStyle, PressedButtonIsDrawnAtReducedOpacity)
{
    test::ThemeSwitch light(test::Theme::light);
    QPushButton button(QStringLiteral("Go"));
    MirelPrimaryButtonStyle::apply(&button);
    button.resize(button.sizeHint());
    // Draws the button through its style onto a transparent image, so the alpha left in a pixel is
    // the opacity the style painted with. A grabbed widget would not show this, as its background
    // could fill in behind the button.
    auto alphaAt = [&](QStyle::State state) {
        QStyleOptionButton option;
        // Fills the option from the widget, its state included. The state under test must
        // therefore be set afterwards, or this call would overwrite it.
        option.initFrom(&button);
        option.rect = QRect(QPoint(0, 0), button.size());
        option.text = button.text();
        option.state = state;
        QImage image(button.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        button.style()->drawControl(QStyle::CE_PushButton, &option, &painter, &button);
        // The painter has to finish before the image is read.
        painter.end();
        return image.pixelColor(4, image.height() / 2).alphaF();
    };
    EXPECT_NEAR(alphaAt(QStyle::State_Enabled), 1.0, 0.01);
    // Alpha is kept in 8 bits here: 0.84 of 255 is about 214, and 214 / 255 reads back as 0.839.
    // The tolerance of 0.01 covers that rounding.
    EXPECT_NEAR(alphaAt(QStyle::State_Enabled | QStyle::State_Sunken), 0.84, 0.01);
}

TEST(MirelBrand, ALongTitleWrapsInsteadOfBeingCut)
{
    MirelBrand shortBrand(QStringLiteral("Sorvane"));
    MirelBrand longBrand(QStringLiteral("Sorvane maintenance for every application on this computer"));
    EXPECT_EQ(longBrand.title(), "Sorvane maintenance for every application on this computer");
    const int narrow = 180;
    // Both brands get the same fixed width, so a difference in height can come only from how their
    // titles wrap. adjustSize() comes after the width is set, because the height depends on it.
    for (MirelBrand* brand : {&shortBrand, &longBrand}) {
        brand->setFixedWidth(narrow);
        brand->show();
        brand->adjustSize();
    }
    QCoreApplication::processEvents();
    // A title that is cut keeps the height of the short one. The margin of 10 pixels asks for at
    // least a further line and not a small difference in spacing.
    EXPECT_GT(longBrand.height(), shortBrand.height() + 10);
}

namespace {

using test::strongestContrast;

// A page on the theme's canvas with a check box and a search bar on it.
class Page : public QWidget {
public:
    // The box and the search bar are made without a parent; adding them to the layout gives them
    // to the page, which then deletes them.
    Page()
    {
        auto* column = new QVBoxLayout(this);
        box = new QCheckBox;
        search = new SearchBar(QStringLiteral("Search apps"));
        column->addWidget(box);
        column->addWidget(search);
        resize(300, 120);
    }
    // Paints the canvas from the page's own palette. The test resolves its reference colour from
    // the same palette, so the two agree and whatever differs in the picture belongs to the
    // controls.
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), MirelAppearance::canvas().resolved(palette()));
    }
    QCheckBox* box;
    SearchBar* search;
};

} // namespace

// A desktop's dark palette (as a platform theme reads it from the desktop's
// settings) leaves the placeholder, frame and disabled roles at their light
// defaults; the application's theme sets them, so check boxes and placeholders
// stay readable on the dark canvas and a locked check box looks locked.
TEST(ApplicationTheme, ControlsStandOutUnderADesktopPaletteThatLeavesRolesUnset)
{
    for (const test::Theme theme : {test::Theme::platformDark, test::Theme::dark, test::Theme::light}) {
        SCOPED_TRACE(int(theme));
        // The desktop's palette must be in place before the application's theme is built on top of
        // it. At the end of the round they go in reverse order, the theme first.
        test::ThemeSwitch desktop(theme);
        shell::ApplicationTheme applied;
        // Delivers what is already queued before the page is created, so the page starts out with
        // the finished palette.
        QCoreApplication::sendPostedEvents();
        Page page;
        page.show();
        QCoreApplication::processEvents();
        const QImage image = page.grab().toImage();
        const QColor canvas = MirelAppearance::canvas().resolved(page.palette());

        QStyleOptionButton option;
        // subElementRect works from the option, so the option must carry the box's real rectangle.
        // The result is in the box's coordinates and is moved by the box's position to match the
        // picture of the whole page.
        option.initFrom(page.box);
        const QRect indicator = page.box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, page.box)
                                    .translated(page.box->pos());
        EXPECT_GE(strongestContrast(image, indicator, canvas), 3.0) << "check box outline";

        // The field's geometry is relative to its parent. Adding the search bar's position alone
        // is right as long as the field is a direct child of the bar.
        const QRect field = page.search->field()->geometry().translated(page.search->pos());
        // Takes the field's fill near its right end, clear of a placeholder that starts at the
        // left. A field from x = 40 with a width of 200 is read at x = 236, three pixels before
        // its last column.
        const QColor surface = image.pixelColor(field.left() + field.width() - 4, field.center().y());
        EXPECT_GE(strongestContrast(image, field, surface), 3.0) << "placeholder";

        // Locked: visibly fainter than the same box unlocked.
        page.box->setChecked(true);
        // Both pictures are taken with the box checked, so the only change between them is that
        // the second is disabled.
        const QImage on = page.grab().toImage();
        page.box->setEnabled(false);
        const QImage locked = page.grab().toImage();
        // Unlocked contrast must be more than one and a half times the locked one: with 9.0
        // unlocked, the locked box has to stay under 6.0.
        EXPECT_GT(strongestContrast(on, indicator, canvas), strongestContrast(locked, indicator, canvas) * 1.5);
    }
}

// Warning and failure text reads at 4.5:1 on every background it is drawn on
// (the page, cards, the warning fill and the orange-tinted status card), and the
// destructive button's red label on the desktop's button face.
TEST(ApplicationTheme, WarningAndFailureTextAndTheDestructiveLabelRead)
{
    for (const test::Theme theme : {test::Theme::light, test::Theme::dark, test::Theme::platformDark}) {
        SCOPED_TRACE(int(theme));
        test::ThemeSwitch desktop(theme);
        shell::ApplicationTheme applied;
        QCoreApplication::sendPostedEvents();
        const QPalette palette = QApplication::palette();
        const QColor surface = DezazerUredode::surface().resolved(palette);
        // Gives the opaque colour that results from a tint painted over a base: each channel is
        // tint * opacity + base * (1 - opacity). A channel of 1.0 at 0.10 over 0.5 becomes 0.1 +
        // 0.45 = 0.55. Contrast needs this blended colour, as a translucent one has no contrast of
        // its own.
        const auto over = [](QColor tint, double opacity, QColor base) {
            return QColor::fromRgbF(float(tint.redF() * opacity + base.redF() * (1 - opacity)),
                                    float(tint.greenF() * opacity + base.greenF() * (1 - opacity)),
                                    float(tint.blueF() * opacity + base.blueF() * (1 - opacity)));
        };
        // Two text colours on six backgrounds make twelve pairs for each theme. The ratio is
        // computed from the colours; nothing is drawn in this part.
        for (const AdaptiveColor* tint : {&SystemColors::orange(), &SystemColors::red()}) {
            const QColor text = tint->resolved(palette);
            for (const QColor& background :
                 {DezazerUredode::canvas().resolved(palette), surface, MirelAppearance::canvas().resolved(palette),
                  MirelAppearance::warningFill().resolved(palette), over(SystemColors::orange().resolved(palette), 0.10, surface),
                  over(SystemColors::orange().resolved(palette), 0.055, surface)})
                EXPECT_GE(SystemColors::contrastRatio(text, background), 4.5)
                    << text.name().toStdString() << " on " << background.name().toStdString();
        }

        // Built in English because the button is looked up by its English text below.
        SettingsView view({QStringLiteral("English"), false, QStringLiteral("Not installed"), QStringLiteral("1.0")}, {});
        view.resize(700, 600);
        view.show();
        QCoreApplication::processEvents();
        QPushButton* uninstall = nullptr;
        for (QPushButton* button : view.findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("Uninstall Sorvane"))
                uninstall = button;
        // A changed caption stops the test here instead of leading to a null pointer in the lines
        // below.
        ASSERT_NE(uninstall, nullptr);
        // Makes the button drawable whatever state the view has put it in; only its colours are
        // measured.
        uninstall->setVisible(true);
        const QImage image = uninstall->grab().toImage();
        // Leaves out four pixels on every side, so the frame's colour cannot pass for the label's
        // contrast.
        const QRect inside = image.rect().adjusted(4, 4, -4, -4);
        // The face covers more pixels than the glyphs do, so the most frequent colour inside the
        // button is taken as its background.
        const QColor face = test::commonestColour(image, inside);
        EXPECT_GE(strongestContrast(image, inside, face), 4.5) << face.name().toStdString();
    }
}

namespace {

// A fill as the screens paint it (a tint over the page where one is given) with
// a caption in the secondary text colour on it.
class SecondaryCaption : public QWidget {
public:
    // The text colour is worked out once, from the palette at construction, and does not follow
    // later changes. The theme must be applied before a caption is built, and each theme needs new
    // captions.
    SecondaryCaption(AdaptiveColor under, std::optional<AdaptiveColor> tint, bool muted) : m_under(under), m_tint(tint)
    {
        auto* column = new QVBoxLayout(this);
        label = shell::plainLabel(QStringLiteral("Moving to Trash does not immediately free disk space."), this);
        label->setFont(shell::textFont(shell::TextStyle::caption2));
        shell::setLabelColor(label, muted ? DezazerUredode::muted().resolved(palette()) : shell::secondaryTextColor(this));
        column->addWidget(label);
    }
    // The base goes first and the tint over it. The tints in use are translucent, so painting them
    // in the other order or without the base would give a different background from the one on
    // screen.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), m_under.resolved(palette()));
        if (m_tint)
            painter.fillRect(rect(), m_tint->resolved(palette()));
    }
    QLabel* label;

private:
    // Kept as adaptive colours and resolved on each paint, so the fill follows the widget's
    // palette.
    AdaptiveColor m_under;
    std::optional<AdaptiveColor> m_tint;
};

} // namespace

// Captions, explanations and section labels in the secondary colour read at
// 4.5:1 on every fill they sit on: the pages, cards and sheets, the sidebar's
// gradient and its selection, the chip-tinted notes and the warning and status
// tints; measured on the drawn pixels.
TEST(ApplicationTheme, SecondaryTextReadsOnEveryBackgroundItSitsOn)
{
    // Joins the window colours of the light and dark test palettes into one adaptive colour, so
    // the desktop's own window can stand in the table beside the application's fills.
    const AdaptiveColor window {test::paletteFor(test::Theme::light).color(QPalette::Window),
                                test::paletteFor(test::Theme::dark).color(QPalette::Window)};
    // An empty tint means that the base is the whole background.
    struct Fill {
        const char* name;
        AdaptiveColor under;
        std::optional<AdaptiveColor> tint;
    };
    const Fill fills[] = {
        {"canvas", DezazerUredode::canvas(), {}},
        {"surface", DezazerUredode::surface(), {}},
        {"inset", DezazerUredode::inset(), {}},
        {"page", MirelAppearance::canvas(), {}},
        {"sidebar top", MirelAppearance::sidebarTop(), {}},
        {"sidebar bottom", MirelAppearance::sidebarBottom(), {}},
        {"sidebar selection", MirelAppearance::selected(), {}},
        {"detail", MirelAppearance::detail(), {}},
        {"footer", MirelAppearance::footer(), {}},
        {"warning fill", MirelAppearance::warningFill(), {}},
        {"review note", DezazerUredode::canvas(), AppTheme::chip().withOpacity(0.6)},
        {"status card", DezazerUredode::canvas(), AppTheme::chip().withOpacity(0.72)},
        {"safety banner", DezazerUredode::canvas(), AppTheme::teal().withOpacity(0.1)},
        {"failed status line", DezazerUredode::surface(), SystemColors::orange().withOpacity(0.1)},
        {"deep scan card", DezazerUredode::canvas(), SystemColors::orange().withOpacity(0.055)},
        {"desktop window", window, {}},
    };
    for (const test::Theme theme : {test::Theme::light, test::Theme::dark, test::Theme::platformDark}) {
        SCOPED_TRACE(int(theme));
        test::ThemeSwitch desktop(theme);
        shell::ApplicationTheme applied;
        QCoreApplication::sendPostedEvents();
        // The dimmed foreground and the palette's muted text (subtitles, identifiers).
        for (const bool muted : {false, true}) {
            for (const Fill& fill : fills) {
                // Made anew for each fill and kind of text, since the label takes its colour in
                // the constructor.
                SecondaryCaption caption(fill.under, fill.tint, muted);
                caption.resize(420, 40);
                caption.show();
                QCoreApplication::processEvents();
                const QImage image = caption.grab().toImage();
                const QRect area = caption.label->geometry();
                // The background is read from the picture instead of computed, so a tint is
                // measured as it was really blended.
                const QColor background = test::commonestColour(image, area);
                EXPECT_GE(strongestContrast(image, area, background), 4.5)
                    << (muted ? "muted on " : "secondary on ") << fill.name << " " << background.name().toStdString();
            }
        }

        // The sidebar's section labels on its own gradient.
        SidebarView sidebar(QStringLiteral("English"));
        sidebar.resize(230, 640);
        sidebar.show();
        QCoreApplication::processEvents();
        const QImage image = sidebar.grab().toImage();
        int headings = 0;
        for (QLabel* label : sidebar.findChildren<QLabel*>()) {
            // Section labels are recognised by their accessible description, which must stay the
            // untranslated word. Hidden labels are passed over because they leave no pixels in the
            // picture.
            if (label->accessibleDescription() != QStringLiteral("heading") || !label->isVisible())
                continue;
            ++headings;
            // A heading may sit several widgets deep, so its position is mapped to the sidebar and
            // not taken from its own parent.
            const QRect area(label->mapTo(&sidebar, QPoint(0, 0)), label->size());
            const QColor background = test::commonestColour(image, area);
            EXPECT_GE(strongestContrast(image, area, background), 4.5)
                << label->text().toStdString() << " on " << background.name().toStdString();
        }
        // Keeps the loop from passing without having measured anything, should the description
        // change or the headings vanish.
        EXPECT_GE(headings, 2);
    }
}

// Chinese headings are drawn from a face with a real bold weight (the package
// depends on one), not from a regular face beside bold English.
namespace {
// Lays out a mixed heading as Qt would and looks at the fonts that were really used for the
// glyphs. Its checks do not end the calling test, which lets a caller restore the application font
// afterwards.
void expectBoldChinese()
{
    // Starts from the application's font, so its list of fallback families decides which face
    // draws the Chinese.
    QFont heading = QApplication::font();
    heading.setPixelSize(22);
    heading.setWeight(QFont::DemiBold);
    QTextLayout layout(QStringLiteral("设置 Settings"), heading);
    // Lines can be created only between beginLayout() and endLayout(), and glyph runs exist only
    // once a line does.
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    bool chineseSeen = false;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QRawFont font = run.rawFont();
        // Each run has one font. A font without U+8BBE, the first character of the heading, cannot
        // have drawn the Chinese part and is skipped.
        if (!font.supportsCharacter(QChar(0x8BBE)))
            continue;
        chineseSeen = true;
        // The face's own weight, not the one asked for (a regular face is
        // thickened to the requested weight, which reads as regular beside true bold).
        EXPECT_GE(QFontDatabase::weight(font.familyName(), font.styleName()), int(QFont::DemiBold))
            << font.familyName().toStdString() << " " << font.styleName().toStdString();
    }
    // Without this flag, a machine with no Chinese font would skip every run and pass.
    EXPECT_TRUE(chineseSeen) << "no installed font draws Chinese";
}
} // namespace

TEST(ApplicationFonts, ChineseHeadingsHaveABoldFace)
{
    expectBoldChinese();
}

// A desktop's platform theme sets its own application font (DejaVu Sans 10
// from its settings) after the application started: Chinese keeps its bold.
TEST(ApplicationFonts, ChineseHeadingsKeepTheirBoldUnderTheDesktopsFont)
{
    // The font belongs to the whole process, so it is kept here and put back at the end for the
    // tests that follow.
    const QFont before = QApplication::font();
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    QCoreApplication::processEvents();
    // The desktop's family must stay first: the Chinese face may be added behind it but may not
    // replace it.
    EXPECT_EQ(QApplication::font().families().value(0), QStringLiteral("DejaVu Sans"));
    expectBoldChinese();
    QApplication::setFont(before);
    QCoreApplication::processEvents();
}
