// libFuzzer harness: the FAT32 deleted-entry scan over a crafted volume.
#include "FuzzReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return scanFuzzInput(data, size, sorvane::FATDeletedRecoveryEngine::detail::scan);
}
