#include "shell/OwnedCheckBox.h"

#include <QAbstractButton>
#include <QSignalBlocker>

namespace sorvane::shell {

void letOwnerDecide(QAbstractButton* box, std::function<bool()> ownerState, std::function<void(bool)> request)
{
    // Every change of the box passes here (a click and the accessible toggle
    // alike); the owner's own setChecked is the one that matches its state.
    QObject::connect(box, &QAbstractButton::toggled, box,
                     [box, ownerState = std::move(ownerState), request = std::move(request)](bool on) {
                         if (on == ownerState())
                             return;
                         {
                             const QSignalBlocker blocker(box);
                             box->setChecked(!on);
                         }
                         request(on);
                     });
}

} // namespace sorvane::shell
