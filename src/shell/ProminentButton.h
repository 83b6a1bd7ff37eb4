#pragma once

#include <QColor>
#include <QString>

class QPushButton;
class QWidget;

namespace sorvane::shell {

// The bordered prominent look of every screen: filled with `tint`, white
// semibold title after its symbol, a darker fill while pressed and a paler one
// while disabled.
void makeProminent(QPushButton* button, const QColor& tint);

// A prominent button tinted with the palette's button colour, the symbol (if
// any) before the title.
QPushButton* prominentButton(const QString& symbol, const QString& title, QWidget* parent = nullptr);

} // namespace sorvane::shell
