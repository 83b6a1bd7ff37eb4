#pragma once

#include <functional>

class QAbstractButton;

namespace sorvane::shell {

// A check box whose owner decides: a click, Space or assistive technology's
// toggle passes the wanted state to `request`, and the box goes on showing
// `ownerState` until the owner sets it anew with setChecked.
void letOwnerDecide(QAbstractButton* box, std::function<bool()> ownerState, std::function<void(bool)> request);

} // namespace sorvane::shell
