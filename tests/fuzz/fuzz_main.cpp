// libFuzzer's entry for one target, chosen at compile time (QX_FUZZ_TARGET).
#include "FuzzTargets.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qxFuzzScratch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return QX_FUZZ_TARGET(data, size);
}
