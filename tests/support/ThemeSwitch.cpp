/*
 * Builds the palettes and swaps them in for the whole application; a guard object keeps the
 * earlier palette and puts it back when it goes. As the palette is shared by the whole process,
 * guards must nest: the last one made has to go first, or an older palette replaces one still
 * wanted. The language and theme pairs, with a file name suffix for each, let one screen be
 * rendered in every combination.
 */
#include "support/ThemeSwitch.h"

#include <QStyle>

namespace sorvane::test {

QPalette paletteFor(Theme theme)
{
    if (theme == Theme::light)
        return QApplication::style()->standardPalette();
    if (theme == Theme::platformDark) {
        // Starts from the style's own palette, so roles not set here, such as PlaceholderText,
        // Light, Mid and Dark, keep the style's values beside the dark backgrounds.
        QPalette p = QApplication::style()->standardPalette();
        const QColor window(0x20, 0x23, 0x26), view(0x1B, 0x1E, 0x20), button(0x29, 0x2C, 0x30), text(0xFC, 0xFC, 0xFC);
        p.setColor(QPalette::Window, window);
        p.setColor(QPalette::WindowText, text);
        p.setColor(QPalette::Base, view);
        p.setColor(QPalette::AlternateBase, QColor(0x23, 0x26, 0x29));
        p.setColor(QPalette::Text, text);
        p.setColor(QPalette::Button, button);
        p.setColor(QPalette::ButtonText, text);
        p.setColor(QPalette::Highlight, QColor(0x3D, 0xAE, 0xE9));
        p.setColor(QPalette::HighlightedText, text);
        // Setting a role without a group writes it for every group, so the disabled colours must
        // come after the calls above or they would be overwritten.
        for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            p.setColor(QPalette::Disabled, role, QColor(0x6E, 0x71, 0x75));
        return p;
    }
    // Sets the tool tip, placeholder and frame roles as well, which the branch above leaves to the
    // style.
    QPalette p;
    const QColor window(0x23, 0x26, 0x2B), base(0x1B, 0x1D, 0x21), text(0xEC, 0xEE, 0xF2);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0x30, 0x33, 0x3A));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::ToolTipBase, window);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(0x8A, 0x90, 0x9C));
    p.setColor(QPalette::Highlight, QColor(0x8D, 0xDB, 0xB1));
    p.setColor(QPalette::HighlightedText, Qt::black);
    p.setColor(QPalette::Light, QColor(0x40, 0x44, 0x4C));
    p.setColor(QPalette::Midlight, QColor(0x38, 0x3B, 0x42));
    p.setColor(QPalette::Mid, QColor(0x2A, 0x2D, 0x33));
    p.setColor(QPalette::Dark, QColor(0x15, 0x17, 0x1A));
    p.setColor(QPalette::Shadow, Qt::black);
    // These also have to follow the calls without a group, which set the disabled colours to the
    // normal text colour.
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x7A, 0x80, 0x8C));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x7A, 0x80, 0x8C));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x7A, 0x80, 0x8C));
    return p;
}

// The current palette is copied in the initializer, before the body replaces it.
ThemeSwitch::ThemeSwitch(Theme theme) : m_previous(QApplication::palette())
{
    QApplication::setPalette(paletteFor(theme));
    // Delivers what the change left in the event queue, so a rendering made right after this sees
    // the new palette without an event loop running.
    QCoreApplication::sendPostedEvents();
}

ThemeSwitch::~ThemeSwitch()
{
    QApplication::setPalette(m_previous);
    QCoreApplication::sendPostedEvents();
}

QString ScreenshotVariant::suffix() const
{
    // Whatever is neither dark nor platformDark counts as light, and below, a language other than
    // the Chinese name counts as English: Chinese with platformDark gives "zh-platformdark".
    const QString appearance = theme == Theme::dark            ? QStringLiteral("-dark")
                               : theme == Theme::platformDark ? QStringLiteral("-platformdark")
                                                              : QStringLiteral("-light");
    return (language == QStringLiteral("简体中文") ? QStringLiteral("zh") : QStringLiteral("en")) + appearance;
}

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid.
const QList<ScreenshotVariant>& screenshotVariants()
{
    static const QList<ScreenshotVariant> all {{QStringLiteral("English"), Theme::light},
                                               {QStringLiteral("English"), Theme::dark},
                                               {QStringLiteral("English"), Theme::platformDark},
                                               {QStringLiteral("简体中文"), Theme::light},
                                               {QStringLiteral("简体中文"), Theme::dark},
                                               {QStringLiteral("简体中文"), Theme::platformDark}};
    return all;
}

} // namespace sorvane::test
