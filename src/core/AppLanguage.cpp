/*
 * Maps the interface languages to their own names and picks counted texts; the name is also the
 * identity that settings store and isSimplifiedChinese() compares with, so a changed spelling
 * would no longer match stored values.
 */
#include "core/AppLanguage.h"

namespace sorvane {

QString rawValue(AppLanguage language)
{
    switch (language) {
    case AppLanguage::english: return QStringLiteral("English");
    case AppLanguage::simplifiedChinese: return QStringLiteral("简体中文");
    case AppLanguage::spanish: return QStringLiteral("Español");
    case AppLanguage::japanese: return QStringLiteral("日本語");
    case AppLanguage::french: return QStringLiteral("Français");
    }
    return {};
}

template <>
const QList<AppLanguage>& allCases<AppLanguage>()
{
    static const QList<AppLanguage> cases = {AppLanguage::english, AppLanguage::simplifiedChinese,
                                             AppLanguage::spanish, AppLanguage::japanese, AppLanguage::french};
    return cases;
}

const QList<AppLanguage>& AppLanguages::supportedCases()
{
    // A subset of allCases: Spanish, Japanese and French have names but are not offered.
    static const QList<AppLanguage> cases = {AppLanguage::english, AppLanguage::simplifiedChinese};
    return cases;
}

bool isSimplifiedChinese(const QString& language)
{
    static const QString chinese = rawValue(AppLanguage::simplifiedChinese);
    return language == chinese;
}

QString countedText(qint64 count, const QString& one, const QString& many)
{
    // The copy keeps replace() away from the caller's text. Zero takes `many`, so 0 gives "0
    // startup items".
    return QString(count == 1 ? one : many).replace(QStringLiteral("%n"), QString::number(count));
}

} // namespace sorvane
