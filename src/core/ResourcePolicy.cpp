#include "core/ResourcePolicy.h"

namespace sorvane::ResourcePolicy {

std::optional<QString> appRoot(const QString& path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    const qsizetype index = path.indexOf(QLatin1String(".app/"), 0, Qt::CaseSensitive);
    if (index < 0)
        return std::nullopt;
    return path.left(index) + QStringLiteral(".app");
}

} // namespace sorvane::ResourcePolicy
