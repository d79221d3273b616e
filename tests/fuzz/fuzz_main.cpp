// libFuzzer's entry for one target, chosen at compile time (QX_FUZZ_TARGET).
#include "FuzzTargets.h"

#include <cstring>
#include <filesystem>

namespace {

// Whole-state comparisons are the slowest part of a target that keeps one object: while fuzzing
// they run every so many inputs; replaying named files checks after each.
constexpr unsigned kFuzzingCheckInterval = 512;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qxFuzzScratch();
    bool replay = false;
    for (int i = 1; i < *argc; ++i) {
        const char* arg = (*argv)[i];
        if (std::strncmp(arg, "-artifact_prefix=", 17) == 0) qxFuzzSetArtifactPrefix(arg + 17);
        std::error_code ec;
        if (arg[0] != '-' && std::filesystem::is_regular_file(arg, ec)) replay = true;
    }
    qxFuzzSetFullCheckInterval(replay ? 1 : kFuzzingCheckInterval);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return QX_FUZZ_TARGET(data, size);
}
