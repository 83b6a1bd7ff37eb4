#pragma once

class QComboBox;

namespace sorvane::shell {

// Qt's accessible list rows say they have the focus whenever they are their
// list's current row, those of a combo box's closed popup too: after a choice
// made there, a reader would be told of a second focused object for the rest
// of the session. The popup's current row is let go as the popup closes; the
// box sets it again as it opens.
void releaseClosedPopupRow(QComboBox* box);

} // namespace sorvane::shell
