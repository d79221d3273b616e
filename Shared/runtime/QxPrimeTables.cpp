/*
 * Builds two lookup tables once, on first use, with a sieve. The first table holds the first
 * kQxNumPrimes primes as floats. The second holds, for each index below kQxPrimeIndexSize, the
 * position of the largest prime not above that index. Both getters point into a single
 * function-local static.
 */
#include "QxPrimeTables.h"

#include <array>
#include <vector>

namespace {
struct PrimeTables {
    std::array<float, kQxNumPrimes + 2> primes{};
    std::array<float, kQxPrimeIndexSize> positions{};

    PrimeTables() {
        // Sieve far enough for the 4590th prime (44101).
        constexpr uint32_t limit = 44102;
        std::vector<bool> composite(limit, false);
        uint32_t found = 0;
        for (uint32_t i = 2; i < limit && found < kQxNumPrimes; ++i) {
            if (composite[i]) continue;
            primes[found++] = static_cast<float>(i);
            for (uint64_t j = static_cast<uint64_t>(i) * i; j < limit; j += i) composite[j] = true;
        }
        uint32_t position = 0;
        for (uint32_t i = 0; i < kQxPrimeIndexSize; ++i) {
            while (position + 1 < found && primes[position + 1] <= static_cast<float>(i)) ++position;
            // Indices below 3 give 0. For example, i = 10 gives position 3, which is the prime 7.
            positions[i] = i < 3 ? 0.0f : static_cast<float>(position);
        }
    }
};

const PrimeTables& tables() {
    static const PrimeTables instance;
    return instance;
}
} // namespace

const float* getPrime4590() {
    return tables().primes.data();
}
const float* getPrime44100() {
    return tables().positions.data();
}
