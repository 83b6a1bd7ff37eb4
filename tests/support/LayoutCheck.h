#pragma once

#include <QStringList>

class QWidget;

namespace sorvane::test {

// What a person would find wrong in the layout of `window` as it is shown now,
// one line each: two visible controls that overlap, a label whose text does not
// fit its rectangle (a label that elides by design excepted), and a list of
// three rows or more that shows fewer than three at once, and content that only
// a sideways scroll bar reaches or that its scroll area cuts at the side. Controls scrolled out
// of their scroll area's view count as hidden.
QStringList layoutFaults(QWidget* window);

// Whether the whole of `widget` shows in `window` as it is scrolled now.
bool wholeInView(const QWidget* widget, const QWidget* window);

// Lets `window` lay itself out until nothing in it moves any more (false if it
// never settles): texts set after a resize move the layout once more.
bool settleLayout(QWidget* window);

} // namespace sorvane::test
