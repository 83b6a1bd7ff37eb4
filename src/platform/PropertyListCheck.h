#pragma once

#include <QByteArray>
#include <QString>

namespace sorvane::platform::PropertyListCheck {

// At most this many nodes are built from one property list. A binary list's
// objects may be shared, so its nodes are counted once per reference reached:
// that is what the parser expands them to.
inline constexpr qint64 maximumNodes = 262'144;
// Deeper nesting is refused (the parser and the conversion recurse).
inline constexpr int maximumDepth = 512;

// Checks a binary property list ("bplist00") before the parser sees it: the
// trailer and the offset table are well formed, every object lies inside the
// data and every reference is in range, no dictionary key holds U+0000, no
// container contains itself, and the expanded node count and depth stay under
// the limits above. Empty when it may be parsed; otherwise why not.
QString binaryRefusal(const QByteArray& data);

// An upper bound on the nodes of an XML property list (its element start tags),
// compared with the same limit. Empty when it may be parsed.
QString xmlRefusal(const QByteArray& data);

} // namespace sorvane::platform::PropertyListCheck
