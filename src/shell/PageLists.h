#pragma once

class QAbstractScrollArea;
class QScrollArea;

namespace sorvane::shell {

// Lists inside a scrolling page or sheet body: while the page's least height
// fits its view, each list takes the room the page leaves it and scrolls its
// own rows; where it does not fit, each list is as tall as all its rows and the
// page alone scrolls them, so no list shows a cut part of itself through a
// second scroller. Lists are the list views in `page`'s content and the
// scroll areas of rows that took their least height from setOwnListMinimum()
// (not a fixed-height one, not one inside another list); they follow their
// rows, the page's content and its view.
void scrollListsWithPage(QScrollArea* page);

// Sets the least height `list` has of its own (three rows, say): the height it
// keeps while its page fits, and the least it gets when the page scrolls it.
// A scroll area of rows in such a page takes a minimum this way, not with
// setMinimumHeight(), and so counts as a list.
void setOwnListMinimum(QAbstractScrollArea* list, int height);

} // namespace sorvane::shell
