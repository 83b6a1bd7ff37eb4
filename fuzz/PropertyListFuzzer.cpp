// libFuzzer harness: property lists, XML or binary, through the checked parser.
#include "platform/PropertyList.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    sorvane::platform::PropertyList::parse(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}
