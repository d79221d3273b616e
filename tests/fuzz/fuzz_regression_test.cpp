// Every fuzz target replays its kept inputs (tests/data/fuzz/<target>/crashes and corpus), and runs
// its seeds with a fixed set of mutations: bit flips, truncations at every length up to 64 and
// beyond, size fields inflated. A broken promise aborts, as under the fuzzer.
#include "FuzzTargets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

namespace {

// The inputs kept under tests/data/fuzz/<target>/<kind>.
std::vector<std::vector<uint8_t>> keptInputs(const std::string& target, const char* kind) {
    std::vector<std::vector<uint8_t>> inputs;
    const std::filesystem::path folder = std::filesystem::path(QX_FUZZ_DATA_DIR) / target / kind;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (!entry.is_regular_file() || entry.path().filename().string().front() == '.') continue;
        std::ifstream in(entry.path(), std::ios::binary);
        inputs.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    return inputs;
}

std::vector<std::vector<uint8_t>> mutations(const std::vector<uint8_t>& seed, std::mt19937& rng) {
    std::vector<std::vector<uint8_t>> out;
    out.push_back({});
    for (size_t n = 1; n <= std::min<size_t>(64, seed.size()); ++n)
        out.emplace_back(seed.begin(), seed.begin() + long(n));
    for (size_t n = 68; n < seed.size(); n += std::max<size_t>(4, seed.size() / 16))
        out.emplace_back(seed.begin(), seed.begin() + long(n));
    std::uniform_int_distribution<size_t> at(0, seed.empty() ? 0 : seed.size() - 1);
    for (int i = 0; i < 40 && !seed.empty(); ++i) {
        auto m = seed;
        for (int k = 0; k <= i % 4; ++k) m[at(rng)] ^= uint8_t(1u << (rng() % 8));
        out.push_back(std::move(m));
    }
    // Size and count fields: each of the first 24 words set to huge, negative and zero.
    for (size_t w = 0; w + 4 <= std::min<size_t>(seed.size(), 96); w += 4)
        for (uint32_t value : {0xFFFFFFFFu, 0x80000000u, 0u, 0x10000u}) {
            auto m = seed;
            std::memcpy(m.data() + w, &value, 4);
            out.push_back(std::move(m));
        }
    return out;
}

class FuzzRegression : public ::testing::TestWithParam<QxFuzzTarget> {};

} // namespace

TEST_P(FuzzRegression, KeptInputsAndMutatedSeedsAreHandled) {
    const QxFuzzTarget target = GetParam();
    for (const auto& input : keptInputs(target.name, "crashes")) target.run(input.data(), input.size());
    // The corpus the fuzz stage starts from: what reached new code, so every build runs it.
    const auto corpus = keptInputs(target.name, "corpus");
    EXPECT_FALSE(corpus.empty()) << "no kept corpus for " << target.name;
    for (const auto& input : corpus) target.run(input.data(), input.size());
    const auto seeds = qxFuzzSeeds(target.name);
    EXPECT_FALSE(seeds.empty()) << "no seed for " << target.name;
    std::mt19937 rng(99);
    for (const auto& seed : seeds) {
        target.run(seed.data(), seed.size());
        for (const auto& m : mutations(seed, rng)) target.run(m.data(), m.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzRegression, ::testing::ValuesIn(kQxFuzzTargets),
                         [](const auto& info) { return std::string(info.param.name); });
