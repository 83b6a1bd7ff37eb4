#pragma once

#include <QString>
#include <QStringList>

namespace sorvane {

// The one search rule of every search bar: every word of the query must be
// contained in at least one field, ignoring letter case but not diacritics.
namespace SearchMatcher {
bool matches(const QString& query, const QStringList& fields);
} // namespace SearchMatcher

} // namespace sorvane
