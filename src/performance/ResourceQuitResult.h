#pragma once

#include <QString>
#include <QUuid>

namespace sorvane {

// The outcome of one application of a quit run: "protected", "changed",
// "declined", "waiting", "background", "exited" or "quick_skipped".
struct ResourceQuitResult {
    QUuid id;
    QString name;
    QString outcome;

    ResourceQuitResult(QString name, QString outcome)
        : id(QUuid::createUuid()), name(std::move(name)), outcome(std::move(outcome))
    {
    }
};

} // namespace sorvane
