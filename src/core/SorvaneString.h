#pragma once

#include <QString>

namespace sorvane {

// A readable title from an identifier-like word: split at "-" and "_", each
// piece lower-cased with its first character upper-cased, joined with spaces.
QString sorvaneDisplayName(const QString& text);

// True for a bare UUID: 8-4-4-4-12 hex digits with hyphens, or 32 hex digits;
// any letter case, nothing trimmed, no braces.
bool sorvaneLooksLikeUUID(const QString& text);

} // namespace sorvane
