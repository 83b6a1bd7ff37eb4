#pragma once

#include "core/RawValue.h"

#include <QHash>
#include <QList>
#include <QString>

namespace sorvane {

// The three product modules: application removal, file repair, external-drive recovery.
enum class ProductModule { cleaner, repair, recover };

QString rawValue(ProductModule module);
template <>
const QList<ProductModule>& allCases<ProductModule>();
inline QString id(ProductModule module) { return rawValue(module); }
inline size_t qHash(ProductModule module, size_t seed = 0) { return ::qHash(int(module), seed); }
// The raw value in English, a fixed Chinese title for "简体中文".
QString title(ProductModule module, const QString& language);
QString symbol(ProductModule module);

} // namespace sorvane
