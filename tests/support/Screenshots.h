#pragma once

#include <QString>

class QWidget;

namespace sorvane::test {

// Shows the widget, lets it settle, and saves its rendering as
// <build>/screenshots/<name>.png for a person to look at; fails the test when
// nothing but the background was drawn.
void saveScreenshot(QWidget* widget, const QString& name);

} // namespace sorvane::test
