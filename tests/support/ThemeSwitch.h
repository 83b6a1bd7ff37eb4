#pragma once

#include <QApplication>
#include <QList>
#include <QPalette>
#include <QString>

namespace sorvane::test {

// `platformDark` is a desktop's dark palette as a platform theme hands it over
// (a Breeze Dark-like scheme read from the desktop's settings): it sets the
// window, view, button and selection colours and leaves the placeholder,
// frame and disabled roles at their light defaults.
enum class Theme { light, dark, platformDark };

QPalette paletteFor(Theme theme);

// Puts the application in a light or dark palette for the lifetime of the object.
class ThemeSwitch {
public:
    explicit ThemeSwitch(Theme theme);
    ~ThemeSwitch();

private:
    QPalette m_previous;
};

// One interface language and appearance a screen is rendered in.
struct ScreenshotVariant {
    QString language;
    Theme theme;
    // "en-light", "zh-dark", "en-platformdark", ...
    QString suffix() const;
};

// English and Simplified Chinese, each light, dark and in a desktop's dark palette.
const QList<ScreenshotVariant>& screenshotVariants();

} // namespace sorvane::test
