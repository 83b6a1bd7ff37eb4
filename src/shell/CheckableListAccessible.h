#pragma once

#include <functional>
#include <optional>

class QAbstractItemView;

namespace sorvane::shell {

// What assistive technology needs of a hand-drawn list whose rows carry a
// check box.
struct CheckableRows {
    // Whether the row's box is ticked; none: the row has no box.
    std::function<std::optional<bool>(int row)> checked;
    // Whether the row's box may change now (a locked row's may not).
    std::function<bool(int row)> canToggle;
    // Ticks or clears the row's box, as Space on it does.
    std::function<void(int row)> toggle;
};

// Gives `view` an accessible list whose rows are check boxes: each reads its
// name (the model's accessible text, else its display text), whether it is
// checkable and checked, and offers a toggle action that does what `rows.toggle`
// does. A row keeps its accessible object while only its data changes.
// May be called at any point of building the list: an interface Qt already
// made for the view (a reader running asks for it as the model is set) is
// replaced, and a running reader is told of the replacement.
void exposeCheckableRows(QAbstractItemView* view, CheckableRows rows);

// The same list of plain rows, for a list without boxes: a row says it has the
// focus only while its list has it (Qt's own list keeps saying so of its
// current row wherever the focus went).
void exposeRows(QAbstractItemView* view);

// Tells assistive technology that the box of `row` changed.
void announceCheckChanged(QAbstractItemView* view, int row);

} // namespace sorvane::shell
