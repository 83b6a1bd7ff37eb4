#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <limits>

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

// At most this many attributes on one element: a property list uses one
// ("version"). The XML reader compares an element's attributes pairwise, so
// more are refused before it sees them.
inline constexpr int maximumAttributes = 8;

// Reads an XML property list with an XML tokenizer, in time and memory linear
// in its size, and counts its elements and their depth against the limits
// above. The document is decoded once, from the encoding its first bytes show
// (byte-order mark, or UTF-16 and UTF-32 by the zero bytes around the first
// '<' after any white space) or else the one its declaration names, and every
// limit counts on those characters; an encoding that is unknown or does not
// match the bytes is refused, as is a character cut off, a lone surrogate, a
// UTF-32 unit outside Unicode, or a text longer than `textLimit` bytes in
// UTF-8. White space before the XML declaration is skipped. Names are read as
// written, without namespaces: `<p:string>` is no property-list element. A
// document that is not well-formed, has an element with more attributes than
// the limit, has a DOCTYPE with an internal subset or entity declarations, or
// refers to an undeclared entity is refused, as is one that is no property
// list. Empty when it is accepted; `value` then holds the tree (the types of
// PropertyList.h), built from the same tokens that were counted.
QString xmlRefusal(const QByteArray& data, QVariant* value = nullptr,
                   qint64 textLimit = std::numeric_limits<qint64>::max());

} // namespace sorvane::platform::PropertyListCheck
