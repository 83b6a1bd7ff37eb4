#pragma once

#include <QString>
#include <QtGlobal>

namespace sorvane {

// The byte-count text of every size shown: "0 B" below one byte, "<n> B" below
// 1024, otherwise file style (multiples of 1000) in KB, MB or GB with adaptive
// precision (no fraction digits for KB, one for MB, two for GB), numbers in the
// current locale. Never a prefix of its own.
namespace ByteCountFormatter {
QString sorvaneString(qint64 bytes);
} // namespace ByteCountFormatter

} // namespace sorvane
