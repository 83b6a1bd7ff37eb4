/*
 * Turns the literal rows into one hash per language and answers lookups from them. A null text is
 * left out of its language's hash, and that gap is what sends t() on to English and then to the
 * key itself.
 */
#include "core/I18n.h"

#include "core/AppLanguage.h"

namespace sorvane::I18n {

namespace detail {

namespace {
const char* textOf(const Row& row, AppLanguage language)
{
    switch (language) {
    case AppLanguage::english: return row.english;
    case AppLanguage::simplifiedChinese: return row.chinese;
    case AppLanguage::spanish: return row.spanish;
    case AppLanguage::japanese: return row.japanese;
    case AppLanguage::french: return row.french;
    }
    // Reached only for a value outside the enumerators; callers treat it as no text.
    return nullptr;
}
} // namespace

const Table& table()
{
    // A function-local static: built once even under concurrent first use.
    static const Table built = [] {
        Table result;
        qsizetype count = 0;
        const Row* all = rows(&count);
        for (AppLanguage language : allCases<AppLanguage>()) {
            QHash<QString, QString> texts;
            for (qsizetype i = 0; i < count; ++i) {
                // Only null is skipped: an empty string would be stored and returned without a
                // fallback. If a key appeared in two rows, the later one would win.
                if (const char* text = textOf(all[i], language))
                    texts.insert(QString::fromUtf8(all[i].key), QString::fromUtf8(text));
            }
            result.insert(rawValue(language), texts);
        }
        return result;
    }();
    return built;
}

QStringList keys(const QString& language)
{
    // Reads the rows rather than the built hash, because QHash keeps no order. Keys without a text
    // in this language are left out.
    QStringList result;
    const auto parsed = fromRawValue<AppLanguage>(language);
    if (!parsed)
        return result;
    qsizetype count = 0;
    const Row* all = rows(&count);
    for (qsizetype i = 0; i < count; ++i) {
        if (textOf(all[i], *parsed))
            result.append(QString::fromUtf8(all[i].key));
    }
    return result;
}

} // namespace detail

QString t(const QString& key, const QString& language)
{
    const detail::Table& table = detail::table();
    const auto own = table.constFind(language);
    if (own != table.cend()) {
        const auto text = own->constFind(key);
        if (text != own->cend())
            return *text;
    }
    // Serves both an unknown language and a missing text: "notSelected" in Spanish gives "Not
    // selected".
    const auto english = table.constFind(rawValue(AppLanguage::english));
    if (english != table.cend()) {
        const auto text = english->constFind(key);
        if (text != english->cend())
            return *text;
    }
    return key;
}

QString counted(qint64 count, const QString& oneKey, const QString& manyKey, const QString& language)
{
    // Both nouns go through t(), so an unknown key shows up as the noun.
    return countedText(count, QStringLiteral("%n ") + t(oneKey, language), QStringLiteral("%n ") + t(manyKey, language));
}

} // namespace sorvane::I18n
