#pragma once

#include <QRect>
#include <QStringList>

class QWidget;

namespace sorvane::test {

// What a person would find wrong in the layout of `window` as it is shown now,
// one line each: two visible controls that overlap, a label whose text does not
// fit its rectangle (a label that elides by design excepted), and a list of
// three rows or more that shows fewer than three at once (or, scrolling its own
// rows inside a scrolling page, lets fewer show through it), and content that only
// a sideways scroll bar reaches or that its scroll area cuts at the side, and a
// word of a sentence broken over two lines. Controls scrolled out
// of their scroll area's view count as hidden.
QStringList layoutFaults(QWidget* window);

// The size of everything visible in `window` and how far each of its scroll
// areas scrolls, to tell whether anything moved since.
struct LayoutSnapshot {
    QStringList widgets;
    QStringList scrollRanges;
};
LayoutSnapshot layoutSnapshot(QWidget* window);
// What changed in `window` since `before`: widgets of another size, scroll
// ranges of another length, one line each (none: it stayed still).
QStringList layoutChanges(const LayoutSnapshot& before, QWidget* window);

// Whether the whole of `widget` shows in `window` as it is scrolled now.
bool wholeInView(const QWidget* widget, const QWidget* window);
// The same of `part` of the widget (a list's row), in the widget's coordinates.
bool wholeInView(const QWidget* widget, const QRect& part, const QWidget* window);

// Lets `window` lay itself out until nothing in it moves any more (false if it
// never settles): texts set after a resize move the layout once more.
bool settleLayout(QWidget* window);

} // namespace sorvane::test
