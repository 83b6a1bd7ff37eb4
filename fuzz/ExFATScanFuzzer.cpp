// libFuzzer harness: the exFAT deleted-entry scan over a crafted volume.
#include "FuzzReader.h"
#include "recovery/ExFATDeletedRecoveryEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return scanFuzzInput(data, size, sorvane::ExFATDeletedRecoveryEngine::detail::scan);
}
