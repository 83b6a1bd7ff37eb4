#pragma once

#include <QStyleOptionViewItem>
#include <functional>

class QAbstractItemView;
class QPainter;
class QScrollArea;
class QWidget;

namespace sorvane::shell {

// What a list whose rows are drawn by hand does for the keyboard.
struct KeyboardList {
    // The row the screen has chosen, where the keyboard starts (-1: none).
    std::function<int()> chosenRow;
    // Chooses the row the arrows land on, as a click on it would.
    std::function<void(int)> choose;
    // Return or Space on the current row, as a click on it would.
    std::function<void(int)> activate;
};

// Lets the list take keyboard focus; Up, Down, Home and End move its current
// row (and choose it where rows are chosen by a click), Return and Space act on it.
// The keyboard's row is brought on view, in the list and in any page that
// scrolls the list, as it moves and when the focus comes to the list other than
// by a click (Tab, the window's activation).
void followKeyboard(QAbstractItemView* view, KeyboardList actions);

// Draws the keyboard's ring around the current row of a focused list, as the
// desktop draws it: only once the keyboard moved the focus.
void paintKeyboardFocus(QPainter* painter, const QStyleOptionViewItem& option, QRect rowRect = {}, qreal radius = 8);

// The height at which the list shows its first `rows` rows at once: a list's
// minimum, so a short window scrolls the page instead of squeezing the list.
int heightForRows(const QAbstractItemView* view, int rows);
// The same for a list of row widgets, one under the other, in a scroll area;
// with `isRow`, the rows are the widgets it accepts and what lies between them
// (headings, dividers) counts in the height too, as tall as at the area's width.
int heightForRows(const QScrollArea* area, int rows, const std::function<bool(const QWidget*)>& isRow = {});

// The desktop's focus frame on a hand-drawn control the keyboard has reached.
void paintFocusFrame(QWidget* control, QPainter& painter);

} // namespace sorvane::shell
