/*
 * Maps each product module to its raw value, title and symbol; the raw value doubles as the id and
 * as the English title, so rewording it changes all three at once.
 */
#include "core/ProductModule.h"

#include "core/AppLanguage.h"

namespace sorvane {

QString rawValue(ProductModule module)
{
    switch (module) {
    case ProductModule::cleaner: return QStringLiteral("App Uninstaller");
    case ProductModule::repair: return QStringLiteral("File Repair");
    case ProductModule::recover: return QStringLiteral("External Recovery");
    }
    // Reached only by a value outside the enumeration, which then has an empty raw value.
    return {};
}

template <>
const QList<ProductModule>& allCases<ProductModule>()
{
    static const QList<ProductModule> cases = {ProductModule::cleaner, ProductModule::repair, ProductModule::recover};
    return cases;
}

QString title(ProductModule module, const QString& language)
{
    switch (module) {
    case ProductModule::cleaner: return pickText(language, rawValue(module), QStringLiteral("应用卸载"));
    case ProductModule::repair: return pickText(language, rawValue(module), QStringLiteral("文件修复"));
    case ProductModule::recover: return pickText(language, rawValue(module), QStringLiteral("U盘与SD卡恢复"));
    }
    return {};
}

QString symbol(ProductModule module)
{
    switch (module) {
    case ProductModule::cleaner: return QStringLiteral("trash");
    case ProductModule::repair: return QStringLiteral("cross.case");
    // Shares the return after the switch, so a value outside the enumeration would get the drive
    // symbol too.
    case ProductModule::recover: break;
    }
    return QStringLiteral("externaldrive.badge.checkmark");
}

} // namespace sorvane
