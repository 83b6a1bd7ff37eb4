#pragma once

#include <QTimer>

#include <functional>

namespace sorvane {
class AppModel;
}

namespace sorvane::shell {

// Gathers the model's change and language signals into one call of `refresh`
// on the next turn of the event loop, made on `receiver`. The timer is the
// caller's: starting it asks for the same single refresh.
void refreshOnModelChanges(QTimer& timer, const AppModel& model, QObject* receiver, std::function<void()> refresh);

} // namespace sorvane::shell
