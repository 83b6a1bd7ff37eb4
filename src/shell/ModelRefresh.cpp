/*
 * Both model signals start the same zero-interval, single-shot timer; starting it again before it
 * fires merely restarts it, so a burst of changes ends in one refresh.
 */
#include "shell/ModelRefresh.h"

#include "model/AppModel.h"

namespace sorvane::shell {

void refreshOnModelChanges(QTimer& timer, const AppModel& model, QObject* receiver, std::function<void()> refresh)
{
    timer.setSingleShot(true);
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, receiver, std::move(refresh));
    QObject::connect(&model, &AppModel::objectWillChange, &timer, qOverload<>(&QTimer::start));
    QObject::connect(&model, &AppModel::languageChanged, &timer, qOverload<>(&QTimer::start));
}

} // namespace sorvane::shell
