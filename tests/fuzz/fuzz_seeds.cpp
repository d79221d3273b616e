// qx-fuzz-seeds OUTDIR: the seed corpus, written as OUTDIR/<target>/seed-N from files the product
// itself writes.
#include "FuzzTargets.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

int main(int argc, char** argv) {
    // Exactly one argument is required; otherwise the usage is printed and the exit code is 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: qx-fuzz-seeds OUTDIR\n");
        return 2;
    }
    for (const QxFuzzTarget& target : kQxFuzzTargets) {
        const std::filesystem::path folder = std::filesystem::path(argv[1]) / target.name;
        // Without an error_code, a failed create_directories throws and ends the program.
        std::filesystem::create_directories(folder);
        int n = 0;
        // Numbering restarts for each target. A target without seeds gets an empty folder and
        // prints 0.
        for (const auto& seed : qxFuzzSeeds(target.name)) {
            std::ofstream out(folder / ("seed-" + std::to_string(n++)), std::ios::binary);
            out.write(reinterpret_cast<const char*>(seed.data()), std::streamsize(seed.size()));
        }
        std::printf("%s: %d seeds\n", target.name, n);
    }
    return 0;
}
