#pragma once

class QDialog;

namespace sorvane::platform::DialogFocus {

// Runs a modal dialog over the active window and then gives the keyboard back:
// the dialog and any popup it left open (a field's completions) closed, the
// window active again for the application, and the focus on the control that
// had it when the dialog opened, when that control can still take it. The
// desktop tells the application of the focus it hands back only once; where
// the application cannot take it at that moment (the dialog still counted as
// modal, a popup still open), the window would stay inactive for good.
int exec(QDialog& dialog);

} // namespace sorvane::platform::DialogFocus
