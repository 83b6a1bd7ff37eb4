#pragma once

#include <QApplication>
#include <QPalette>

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

} // namespace sorvane::test
