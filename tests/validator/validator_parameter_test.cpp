// Parameters from the host's side: names, value and text round trips, hostile values, automation at
// every rate a host may use, and identifiers that name no parameter.
#include "QxUniClient.h"
#include "ValidatorSupport.h"

#include <cfloat>
#include <limits>

using namespace validator;

namespace {

// Returns 0 for every opcode, so a client built with it gets no answer to anything it asks of its
// host, including time and host information.
VstIntPtr silentHost(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float) {
    return 0;
}

// Each entry is applied to every parameter in both halves of the hostile test, and each must still
// read back finite and within 0 to 1. The entries cover values just outside and far outside the
// range, signed zero, both signs of NaN and infinity, tiny subnormal magnitudes and the largest
// double.
const double kHostile[] = {-1.0,
                           -0.0,
                           1e-45,
                           2.0,
                           1e9,
                           -1e9,
                           std::numeric_limits<double>::quiet_NaN(),
                           -std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::denorm_min(),
                           DBL_MAX};

// Collects the current values in listParameters order, so two snapshots compare element by element
// with exact equality and any change, even a rounding one, fails the comparison.
std::vector<double> values(const QxHostInstance& instance) {
    std::vector<double> out;
    for (const auto& info : instance.listParameters()) out.push_back(info.value);
    return out;
}

} // namespace

TEST(ValidatorParameters, AllHostParametersHaveNamesAndRoundTripValuesAndTexts) {
    BundleHost bundle;
    ASSERT_TRUE(bundle.loaded);
    auto instance = bundle.make(2);
    ASSERT_TRUE(instance);
    const auto list = instance->listParameters();
    // The count is pinned exactly, so adding or removing a host parameter fails here before the
    // per-parameter checks run.
    ASSERT_EQ(list.size(), 124u);
    AAX_IEffectParameters* p = instance->parameters();
    for (const auto& info : list) {
        SCOPED_TRACE("parameter " + std::to_string(info.index) + " '" + info.name + "'");
        EXPECT_FALSE(info.name.empty());
        EXPECT_GE(info.defaultValue, 0.0);
        EXPECT_LE(info.defaultValue, 1.0);
        for (double v : {0.0, 0.25, 0.5, 0.75, 1.0}) {
            instance->setParameter(info.id, v);
            double back = -1;
            ASSERT_TRUE(instance->getParameter(info.id, back));
            // Switches snap at the halfway point: setting 0.25 reads back 0.0, while 0.5 and 0.75
            // both read back 1.0.
            const double expected = info.isSwitch ? (v >= 0.5 ? 1.0 : 0.0) : v;
            EXPECT_NEAR(back, expected, 1e-6) << "set " << v;
            // The text the host shows reads back as the same value.
            std::string text;
            // The text is requested with a maximum length of 64, and an empty text fails even when
            // the call succeeds.
            ASSERT_EQ(p->GetParameterValueString(info.id.c_str(), &text, 64), AAX_SUCCESS);
            EXPECT_FALSE(text.empty());
            double parsed = -1;
            // Parsing is optional: a text that does not parse back is skipped. One that does parse
            // must land within 0.006 of the read-back value, which leaves room for the rounding in
            // the displayed text.
            if (p->GetParameterValueFromString(info.id.c_str(), &parsed, text) == AAX_SUCCESS) {
                EXPECT_NEAR(parsed, back, 0.006) << "text '" << text << "'";
            }
        }
    }
}

TEST(ValidatorParameters, HostileValuesNeverCrashAndReadBackFiniteInRange) {
    BundleHost bundle;
    ASSERT_TRUE(bundle.loaded);
    auto instance = bundle.make(2);
    ASSERT_TRUE(instance);
    QxHostValidator v(bundle.host, *instance, 256);
    std::mt19937 rng(4);
    int64_t done = 0;
    for (double hostile : kHostile) {
        SCOPED_TRACE("value " + std::to_string(hostile));
        for (const auto& info : instance->listParameters()) {
            // Each value goes in through both the instance setter and the AAX update path, so both
            // routes must reject it or bring it into range.
            instance->setParameter(info.id, hostile);
            instance->parameters()->UpdateParameterNormalizedValue(info.id.c_str(), hostile,
                                                                   AAX_eUpdateSource_Parameter);
            double back = -1;
            ASSERT_TRUE(instance->getParameter(info.id, back));
            EXPECT_TRUE(std::isfinite(back) && back >= 0.0 && back <= 1.0) << info.name << " reads " << back;
        }
        // After every parameter holds the same hostile value, four blocks of 256 are processed.
        // Because done is never reset, the 12 values give one continuous signal of 12 × 1024 =
        // 12288 samples.
        bundle.onAudio([&] {
            for (int i = 0; i < 4; ++i, done += 256) {
                fillSignal(v, 256, done, 44100, 0.5f, rng);
                v.process(256);
            }
        });
    }
    EXPECT_EQ(v.failureCount(), 0) << joined(v.failures());

    // The plug-in object itself, as any VST2-style host would reach it.
    auto client = std::make_unique<QxUniClient>(silentHost, 0, false);
    AEffect* e = client->getAeffect();
    // The same values reach the VST2-style entry as floats, with no validator running in between.
    for (double hostile : kHostile)
        for (VstInt32 i = 0; i < e->numParams; ++i) {
            e->setParameter(e, i, float(hostile));
            const float back = e->getParameter(e, i);
            EXPECT_TRUE(std::isfinite(back) && back >= 0.0f && back <= 1.0f) << i << " reads " << back;
        }
    client->close();
}

TEST(ValidatorParameters, AutomationEverySampleTenHundredAndThousandSamples) {
    BundleHost bundle;
    ASSERT_TRUE(bundle.loaded);
    std::mt19937 rng(6);
    auto instance = bundle.make(2);
    ASSERT_TRUE(instance);
    randomizeParameters(*instance, rng, 1.0);
    const auto ids = parameterIds(*instance);
    QxHostValidator v(bundle.host, *instance, 1000);
    std::uniform_int_distribution<size_t> pick(1, ids.size() - 1); // not the bypass
    std::uniform_real_distribution<double> unit(0, 1);
    int64_t done = 0;
    for (int32_t every : {1, 10, 100, 1000}) {
        // The number of changes is capped so that the short steps stay quick. With every = 1 it is
        // min(400, 20000) = 400 one-sample calls. With 10 it is 400 calls, with 100 it is 200 and
        // with 1000 it is 20. Across all four rates that totals 44400 samples.
        const int32_t changes = std::min<int32_t>(400, 20000 / every);
        for (int32_t change = 0; change < changes; ++change) {
            // A sweep on one parameter and jumps on a few others, as a drawn automation lane does.
            instance->setParameter(ids[1 + size_t(change % 4)], 0.5 + 0.5 * std::sin(change * 0.1));
            for (int k = 0; k < 3; ++k) instance->setParameter(ids[pick(rng)], unit(rng));
            // One process call per change means each batch of parameter changes lands exactly
            // between blocks of every samples; the validator is sized for 1000, the largest step.
            bundle.onAudio([&] {
                fillSignal(v, every, done, 44100, 0.5f, rng);
                v.process(every);
            });
            done += every;
        }
    }
    EXPECT_EQ(v.failureCount(), 0) << joined(v.failures());
}

TEST(ValidatorParameters, IdentifiersThatNameNoParameterChangeNothing) {
    BundleHost bundle;
    ASSERT_TRUE(bundle.loaded);
    auto instance = bundle.make(2);
    ASSERT_TRUE(instance);
    std::mt19937 rng(8);
    randomizeParameters(*instance, rng);
    // The snapshot is taken after randomizing, so a stray write of 0.77 through any of the four
    // calls below would show up as a difference.
    const auto before = values(*instance);
    for (const char* id : {"123", "124", "1000", "-1", "+1", "01", "007", "1.0", "0x1", "1 ", " 1", "Bypass",
                           "DryWet", "\t", "99999999999999999999999"}) {
        instance->setParameter(id, 0.77);
        instance->parameters()->UpdateParameterNormalizedValue(id, 0.77, AAX_eUpdateSource_Parameter);
        instance->parameters()->TouchParameter(id);
        instance->parameters()->ReleaseParameter(id);
    }
    EXPECT_EQ(values(*instance), before);

    auto client = std::make_unique<QxUniClient>(silentHost, 0, false);
    AEffect* e = client->getAeffect();
    std::vector<float> plain;
    for (VstInt32 i = 0; i < e->numParams; ++i) plain.push_back(e->getParameter(e, i));
    // The list includes numParams itself, the first index past the end, as well as both 32-bit
    // extremes.
    for (VstInt32 index : {-1, e->numParams, e->numParams + 1, 1000, INT32_MIN, INT32_MAX})
        e->setParameter(e, index, 0.77f);
    // The comparison uses exact float equality against the fresh client's own values, so even a
    // clamped write to a neighbouring index is caught.
    for (VstInt32 i = 0; i < e->numParams; ++i) EXPECT_EQ(e->getParameter(e, i), plain[size_t(i)]) << i;
    client->close();
}
