#pragma once

#include "core/AdaptiveColor.h"

#include <QHash>
#include <QString>

namespace sorvane {

// The kind of the outcome of a user action, for the result sheet.
enum class ActionResultKind { success, failure, warning, info };

inline size_t qHash(ActionResultKind kind, size_t seed = 0) { return ::qHash(int(kind), seed); }
QString title(ActionResultKind kind, const QString& language);
QString systemImage(ActionResultKind kind);
AdaptiveColor tint(ActionResultKind kind);

} // namespace sorvane
