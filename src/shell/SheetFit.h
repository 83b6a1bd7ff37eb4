#pragma once

#include <QRectF>
#include <QSize>
#include <optional>

class QDialog;
class QScrollArea;
class QWidget;

namespace sorvane::shell {

// Sheets fit the screen they open on: never larger than the visible area of
// their window's screen less the margins the main window keeps, their body
// scrolling where the content is taller than that (a small or scaled screen).

// Fills `sheet` with a body that scrolls up and down and returns the widget to
// lay the sheet's content out on.
QWidget* makeSheetBody(QDialog* sheet);
// Adds below the body of `sheet` (made by makeSheetBody) a part that does not
// scroll, for the sheet's buttons, and returns it to lay them out on.
QWidget* makeSheetFooter(QDialog* sheet);
// The scroll area of a sheet made by makeSheetBody.
QScrollArea* sheetScroll(const QDialog* sheet);

// The largest inner size a sheet over `parent` may take.
QSize sheetRoom(const QWidget* parent);

// Sizes `sheet` at `preferred`, or smaller where the room is.
void fitSheet(QDialog* sheet, QSize preferred);
// Sizes `sheet` `width` wide and as tall as its body's content (and footer) at that width,
// each no larger than the room; a body that scrolls adds its scroll bar's width.
// The sheet follows its content's later changes of size.
void fitSheetToContent(QDialog* sheet, int width);

// Tests: the visible area sheets fit into in place of the screen's (none: the
// screen's again).
void setSheetAreaForTesting(std::optional<QRectF> area);

} // namespace sorvane::shell
