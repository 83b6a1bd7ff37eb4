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

// Reads an XML property list with an XML tokenizer and counts its elements and
// their depth against the limits above. A document that is not well-formed, has
// a DOCTYPE with an internal subset or entity declarations, or refers to an
// undeclared entity is refused. Empty when it may be parsed; `canonical` then
// holds the same elements and text with nothing else (no comments, processing
// instructions, DOCTYPE or attributes), which is what the parser is given, so it
// sees exactly the structure counted here.
QString xmlRefusal(const QByteArray& data, QByteArray* canonical = nullptr);

} // namespace sorvane::platform::PropertyListCheck
