// State from the host's side: bad chunks of every kind are refused with the previous state intact;
// saving is repeatable and loading what was saved gives it back; a state carried to a fresh instance
// renders the same audio; the bypass toggles cleanly and survives a state round trip.
#include "ObjectSupport.h"
#include "ValidatorSupport.h"

#include <cstring>

using namespace validator;

namespace {

std::vector<uint8_t> stateBytes(QxHostInstance& instance) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(instance.getState(bytes, error)) << error;
    return bytes;
}

// Renders `blocks` of 256 from the song start with a fixed signal.
std::vector<float> render(BundleHost& bundle, QxHostInstance& instance, int blocks) {
    QxHostValidator v(bundle.host, instance, 256);
    std::mt19937 rng(81);
    std::vector<float> out;
    bundle.host.transport().locate(0);
    bundle.onAudio([&] {
        for (int b = 0; b < blocks; ++b) {
            fillSignal(v, 256, int64_t(b) * 256, 44100, 0.5f, rng);
            v.process(256);
            out.insert(out.end(), v.output(0), v.output(0) + 256);
            out.insert(out.end(), v.output(1), v.output(1) + 256);
        }
    });
    EXPECT_EQ(v.failureCount(), 0) << joined(v.failures());
    return out;
}

} // namespace

TEST(ValidatorState, EmptyRandomTruncatedFlippedAndInflatedChunksAreRefusedWithTheStateIntact) {
    const auto good = busyState(71);
    ASSERT_FALSE(good.empty()) << "the plug-in object gave no state";
    BundleHost bundle;
    ASSERT_TRUE(bundle.loaded);
    auto instance = bundle.make(2);
    ASSERT_TRUE(instance);
    std::string error;
    ASSERT_TRUE(instance->setState(good, error)) << error;
    const auto reference = stateBytes(*instance);

    std::mt19937 rng(72);
    std::vector<std::pair<std::string, std::vector<uint8_t>>> bad;
    bad.push_back({"empty", {}});
    for (size_t n : {1u, 3u, 4u, 19u, 20u, 64u, 1000u, 70000u}) {
        std::vector<uint8_t> noise(n);
        for (auto& b : noise) b = uint8_t(rng());
        bad.push_back({"random " + std::to_string(n), noise});
    }
    for (size_t n = 1; n < std::min<size_t>(good.size(), 65); ++n)
        bad.push_back(
            {"cut at " + std::to_string(n), std::vector<uint8_t>(good.begin(), good.begin() + long(n))});
    for (size_t n = 65; n < good.size(); n += 1 + good.size() / 50)
        bad.push_back(
            {"cut at " + std::to_string(n), std::vector<uint8_t>(good.begin(), good.begin() + long(n))});
    // The size word claims more than there is, or less than a header.
    for (uint32_t size : {0u, 4u, 19u, uint32_t(good.size() / 4 + 1), 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        auto m = good;
        std::memcpy(m.data(), &size, 4);
        bad.push_back({"size word " + std::to_string(size), m});
    }
    // 200 mutants: bit flips anywhere; whether each is refused or taken, nothing may half apply.
    std::vector<std::vector<uint8_t>> mutants;
    for (int i = 0; i < 200; ++i) {
        auto m = good;
        for (int k = 0; k <= i % 5; ++k) m[rng() % m.size()] ^= uint8_t(1u << (rng() % 8));
        mutants.push_back(std::move(m));
    }

    for (const auto& [what, bytes] : bad) {
        EXPECT_FALSE(instance->setState(bytes, error)) << what << " was taken";
        ASSERT_EQ(stateBytes(*instance), reference) << what << " changed the state";
    }
    int refused = 0;
    for (size_t i = 0; i < mutants.size(); ++i) {
        if (!instance->setState(mutants[i], error)) {
            ++refused;
            ASSERT_EQ(stateBytes(*instance), reference) << "refused mutant " << i << " changed the state";
        } else {
            ASSERT_TRUE(instance->setState(good, error)) << error;
        }
    }
    // Still a working instance.
    render(bundle, *instance, 8);
    EXPECT_GT(refused, 0);
}

TEST(ValidatorState, SavingTwiceGivesTheSameBytesAndLoadingWhatWasSavedGivesItBack) {
    const auto good = busyState(73);
    ASSERT_FALSE(good.empty()) << "the plug-in object gave no state";
    BundleHost bundle;
    ASSERT_TRUE(bundle.loaded);
    auto instance = bundle.make(2);
    ASSERT_TRUE(instance);
    std::mt19937 rng(74);
    randomizeParameters(*instance, rng);
    EXPECT_EQ(stateBytes(*instance), stateBytes(*instance));
    std::string error;
    ASSERT_TRUE(instance->setState(good, error)) << error;
    const auto s = stateBytes(*instance);
    EXPECT_EQ(stateBytes(*instance), s);
    // S in, S out: the bytes a host stored come back the same after a load.
    ASSERT_TRUE(instance->setState(s, error)) << error;
    EXPECT_EQ(stateBytes(*instance), s);
}

TEST(ValidatorState, ARandomStateCarriedToAFreshInstanceRendersBitIdenticalAudio) {
    const auto busy = busyState(75);
    ASSERT_FALSE(busy.empty()) << "the plug-in object gave no state";
    BundleHost bundle;
    ASSERT_TRUE(bundle.loaded);
    auto first = bundle.make(2);
    ASSERT_TRUE(first);
    std::string error;
    ASSERT_TRUE(first->setState(busy, error)) << error;
    std::mt19937 rng(76);
    randomizeParameters(*first, rng, 1.0);
    const auto saved = stateBytes(*first);
    // Both instances start from a fresh load of the same bytes, so that neither carries history.
    ASSERT_TRUE(first->setState(saved, error)) << error;
    auto second = bundle.make(2);
    ASSERT_TRUE(second);
    ASSERT_TRUE(second->setState(saved, error)) << error;
    const auto a = render(bundle, *first, 48);
    const auto b = render(bundle, *second, 48);
    ASSERT_EQ(a.size(), b.size());
    size_t differ = 0;
    for (size_t i = 0; i < a.size(); ++i) differ += a[i] != b[i];
    EXPECT_EQ(differ, 0u) << "of " << a.size() << " samples";
}

TEST(ValidatorState, BypassTogglesCleanlyAndSurvivesAStateRoundTrip) {
    BundleHost bundle;
    ASSERT_TRUE(bundle.loaded);
    auto instance = bundle.make(2);
    ASSERT_TRUE(instance);
    const auto busy = busyState(77);
    std::string error;
    if (!busy.empty()) {
        ASSERT_TRUE(instance->setState(busy, error)) << error;
    }
    std::string bypass;
    ASSERT_TRUE(instance->findParameter("bypass", bypass));
    QxHostValidator v(bundle.host, *instance, 256);
    std::mt19937 rng(78);
    int64_t done = 0;
    auto play = [&](int blocks) {
        bundle.onAudio([&] {
            for (int b = 0; b < blocks; ++b, done += 256) {
                fillSignal(v, 256, done, 44100, 0.5f, rng);
                v.process(256);
            }
        });
    };
    for (int i = 0; i < 20; ++i) {
        instance->setParameter(bypass, i % 2 ? 0.0 : 1.0);
        play(1 + i % 3);
    }
    EXPECT_EQ(v.failureCount(), 0) << joined(v.failures());

    // Bypassed, after the fade: the output is the input, and stays so across a state round trip.
    auto expectDry = [&](const char* when) {
        play(8);
        bundle.onAudio([&] {
            fillSignal(v, 256, done, 44100, 0.5f, rng);
            std::vector<float> in(v.input(0), v.input(0) + 256);
            v.process(256);
            done += 256;
            for (int i = 0; i < 256; ++i) ASSERT_EQ(v.output(0)[i], in[size_t(i)]) << when << " sample " << i;
        });
    };
    instance->setParameter(bypass, 1.0);
    expectDry("bypassed");
    const auto saved = stateBytes(*instance);
    if (!saved.empty()) {
        ASSERT_TRUE(instance->setState(saved, error)) << error;
        double value = 0;
        ASSERT_TRUE(instance->getParameter(bypass, value));
        EXPECT_EQ(value, 1.0);
        expectDry("after a state round trip");
    }
    EXPECT_EQ(v.failureCount(), 0) << joined(v.failures());
}
