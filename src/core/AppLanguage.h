#pragma once

#include "core/RawValue.h"

#include <QHash>
#include <QList>
#include <QString>

namespace sorvane {

// The interface languages. The raw value is the language's own name: what the
// setting stores, what the pickers show, and the key of the text table.
enum class AppLanguage { english, simplifiedChinese, spanish, japanese, french };

QString rawValue(AppLanguage language);
template <>
const QList<AppLanguage>& allCases<AppLanguage>();
inline QString id(AppLanguage language) { return rawValue(language); }
inline size_t qHash(AppLanguage language, size_t seed = 0) { return ::qHash(rawValue(language), seed); }

namespace AppLanguages {
// The languages the pickers offer.
const QList<AppLanguage>& supportedCases();
} // namespace AppLanguages

// True exactly when the language string is the Simplified Chinese raw value.
bool isSimplifiedChinese(const QString& language);

// An inline English / Simplified Chinese pair: Chinese only for "简体中文",
// English for every other language string.
inline QString pickText(const QString& language, const QString& english, const QString& chinese)
{
    return isSimplifiedChinese(language) ? chinese : english;
}

// A text with a count in it: `one` for exactly one, `many` for every other
// count; "%n" in either stands for the count ("%n startup item", "%n startup items").
QString countedText(qint64 count, const QString& one, const QString& many);
// The same for an inline English / Simplified Chinese pair; Chinese has one form.
inline QString pickCounted(const QString& language, qint64 count, const QString& englishOne, const QString& englishMany,
                           const QString& chinese)
{
    return countedText(count, pickText(language, englishOne, chinese), pickText(language, englishMany, chinese));
}

} // namespace sorvane
