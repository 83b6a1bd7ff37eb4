#pragma once

#include <QApplication>
#include <QList>
#include <QPalette>
#include <QString>

namespace sorvane::test {

enum class Theme { light, dark };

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
    // "en-light", "zh-dark", ...
    QString suffix() const;
};

// English and Simplified Chinese, each light and dark.
const QList<ScreenshotVariant>& screenshotVariants();

} // namespace sorvane::test
