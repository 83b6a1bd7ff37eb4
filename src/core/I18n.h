#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace sorvane {

// The keyed text table and its lookup. The table is built once, on first use,
// and is read-only afterwards, so lookups are safe from any thread.
namespace I18n {

// Text of `key` in `language`; falls back to the English text, then to the key.
QString t(const QString& key, const QString& language);
// A count and its noun from the table ("1 report", "3 reports"): the count, a
// space and the text of `oneKey` for exactly one, of `manyKey` for other counts.
QString counted(qint64 count, const QString& oneKey, const QString& manyKey, const QString& language);

namespace detail {
struct Row {
    const char* key;
    const char* english;
    const char* chinese;
    // Null where the language has no text of its own for the key.
    const char* spanish;
    const char* japanese;
    const char* french;
};
// The literal rows, in table order.
const Row* rows(qsizetype* count);

using Table = QHash<QString, QHash<QString, QString>>;
const Table& table();
// Keys of one language in table order (empty for an unknown language).
QStringList keys(const QString& language);
} // namespace detail

} // namespace I18n

} // namespace sorvane
