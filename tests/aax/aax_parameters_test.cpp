// Host parameters built from the plug-in's parameters, and the state chunk.
#include "AAXFakes.h"
#include "QxUniClient.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Create returns a base-class pointer, so it is cast to the wrapper type here and owned by the
// unique_ptr; the tests still call Uninitialize themselves before the pointer goes away.
std::unique_ptr<QxAAXWrapperParameters> makeParameters() {
    return std::unique_ptr<QxAAXWrapperParameters>(
        static_cast<QxAAXWrapperParameters*>(QxAAXWrapperParameters::Create()));
}

// The text is capped at 32 characters. A failed call records a failure tagged with the id and
// returns whatever text holds, which is empty unless the call wrote to it.
std::string valueText(const QxAAXWrapperParameters& p, const char* id) {
    std::string text;
    EXPECT_EQ(p.GetParameterValueString(id, &text, 32), AAX_SUCCESS) << id;
    return text;
}

// Members are built in declaration order, so the fake scope and controller exist before SetUp
// creates params, and params is destroyed before either of them.
class AAXFakeParameters : public ::testing::Test {
protected:
    void SetUp() override {
        params = makeParameters();
        ASSERT_TRUE(params);
        // The plug-in pointer is taken before Initialize, so tests can reach the fake even if
        // Initialize later fails its assertion.
        plugin = fakeOf(*params);
        ASSERT_EQ(params->Initialize(&controller), AAX_SUCCESS);
    }
    void TearDown() override { params->Uninitialize(); }

    FakePluginScope fakes;
    FakeController controller;
    std::unique_ptr<QxAAXWrapperParameters> params;
    FakePlugin* plugin = nullptr;
};

} // namespace

// The real plug-in object behind the adapter: "Master Bypass" first, then "0".."122".
TEST(AAXHostParameters, TheProductShowsOneHundredTwentyFourParameters) {
    // Without a FakePluginScope, getPlugin is the product's own plug-in object, and the counts
    // below hold only for it.
    FakeController controller;
    auto params = makeParameters();
    ASSERT_TRUE(params && params->getPlugin());
    ASSERT_EQ(params->Initialize(&controller), AAX_SUCCESS);
    AudioEffectX* plugin = params->getPlugin();

    int32_t count = 0;
    params->GetNumberOfParameters(&count);
    // 124 is one master-bypass entry plus the plug-in's 123 parameters. Host index i+1 maps to
    // plug-in index i, whose id is i written in decimal.
    ASSERT_EQ(count, 124);

    std::string id, name;
    params->GetParameterIDFromIndex(0, &id);
    EXPECT_EQ(id, "");
    params->GetParameterName("", &name);
    EXPECT_EQ(name, "Master Bypass");
    int32_t steps = 0;
    AAX_EParameterType type{};
    params->GetParameterNumberOfSteps("", &steps);
    params->GetParameterType("", &type);
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(type, AAX_eParameterType_Discrete);
    EXPECT_EQ(valueText(*params, ""), "on");
    // Seeded with "x" so the check proves GetMasterBypassParameter actually wrote an empty id.
    std::string bypassID = "x";
    params->GetMasterBypassParameter(&bypassID);
    EXPECT_EQ(bypassID, ""); // the host is told of no master bypass

    for (int32_t i = 0; i < 123; ++i) {
        params->GetParameterIDFromIndex(i + 1, &id);
        ASSERT_EQ(id, std::to_string(i));
        char expectedName[128] = {};
        plugin->getParameterName(i, expectedName);
        params->GetParameterName(id.c_str(), &name);
        EXPECT_EQ(name, expectedName) << i;
        VstParameterProperties props{};
        plugin->getParameterProperties(i, &props);
        const float current = plugin->getParameter(i);
        bool automatable = false;
        double def = -1;
        params->GetParameterIsAutomatable(id.c_str(), &automatable);
        params->GetParameterNumberOfSteps(id.c_str(), &steps);
        params->GetParameterDefaultNormalizedValue(id.c_str(), &def);
        EXPECT_TRUE(automatable);
        // Switches report 2 steps, a default of 1.0 when the current value is at least 0.5 (else
        // 0.0), and "On"/"Off". Other parameters report 2147483647 steps, the current value as
        // default, and a percent with two decimals; for example, 0.375 shows as "37.50%".
        if (props.flags & kVstParameterIsSwitch) {
            EXPECT_EQ(steps, 2) << i;
            EXPECT_EQ(def, current >= 0.5f ? 1.0 : 0.0) << i;
            EXPECT_EQ(valueText(*params, id.c_str()), current >= 0.5f ? "On" : "Off") << i;
        } else {
            EXPECT_EQ(steps, 2147483647) << i;
            EXPECT_DOUBLE_EQ(def, double(current)) << i;
            char expected[32];
            std::snprintf(expected, sizeof expected, "%.2f%%", double(current) * 100.0);
            EXPECT_EQ(valueText(*params, id.c_str()), expected) << i;
        }
    }
    params->Uninitialize();
}

TEST_F(AAXFakeParameters, SwitchDefaultsFollowTheCurrentValueAtHalf) {
    double def = -1;
    // The threshold is inclusive at 0.5: 0.49 gives 0.0. After the value is set to exactly 0.5 and
    // updateParameters rebuilds the list, the same switch defaults to 1.0.
    params->GetParameterDefaultNormalizedValue("3", &def); // 0.49
    EXPECT_EQ(def, 0.0);
    params->GetParameterDefaultNormalizedValue("4", &def); // 1.0
    EXPECT_EQ(def, 1.0);
    plugin->values[3] = 0.5f;
    params->updateParameters();
    params->GetParameterDefaultNormalizedValue("3", &def);
    EXPECT_EQ(def, 1.0);
    int32_t count = 0;
    params->GetNumberOfParameters(&count);
    // The fake's parameters plus the bypass entry.
    EXPECT_EQ(count, FakePlugin::kParams + 1);
}

TEST_F(AAXFakeParameters, HostChangesReachThePluginOnlyThroughExactIds) {
    const struct {
        const char* id;
        double value;
        int bypassCalls;
        int setCalls;
    } rows[] = {
        {"", 1.0, 1, 0},    {"", 0.0, 1, 0},    {"0", 0.5, 0, 1},  {"4", 0.25, 0, 1},
        {"abc", 0.5, 0, 0}, {"500", 0.5, 0, 0}, {"-1", 0.5, 0, 0}, {"5", 0.5, 0, 0},
        {"05", 0.5, 0, 0},  {"1x", 0.5, 0, 0},  {" 1", 0.5, 0, 0}, {"99999999999", 0.5, 0, 0},
    };
    // Only the empty id (bypass) and plain decimal ids of existing parameters get through. Leading
    // zeros, spaces, signs, suffixes, out-of-range numbers and overflowing numbers all make no
    // plug-in call.
    for (const auto& r : rows) {
        plugin->bypassCalls.clear();
        plugin->setCalls.clear();
        params->UpdateParameterNormalizedValue(r.id, r.value, AAX_eUpdateSource_Parameter);
        EXPECT_EQ(int(plugin->bypassCalls.size()), r.bypassCalls) << '"' << r.id << '"';
        EXPECT_EQ(int(plugin->setCalls.size()), r.setCalls) << '"' << r.id << '"';
        // The bypass call carries true for any value above 0: 1.0 turns bypass on and 0.0 turns it
        // off.
        if (r.bypassCalls) {
            EXPECT_EQ(plugin->bypassCalls[0], r.value > 0);
        }
        if (r.setCalls) {
            EXPECT_EQ(plugin->setCalls[0].first, std::stoi(r.id));
            // 0 and 4 are switches: they reach the plug-in as the host shows them, off or on.
            EXPECT_FLOAT_EQ(plugin->setCalls[0].second, r.value >= 0.5 ? 1.0f : 0.0f);
        }
    }
    // The base records the value: bypass on shows "bypass", off shows "on".
    params->UpdateParameterNormalizedValue("", 1.0, AAX_eUpdateSource_Parameter);
    EXPECT_EQ(valueText(*params, ""), "bypass");
    params->UpdateParameterNormalizedValue("", 0.0, AAX_eUpdateSource_Parameter);
    EXPECT_EQ(valueText(*params, ""), "on");
    // The loop above ignored return codes; an unknown id is also reported to the host as invalid.
    EXPECT_EQ(params->UpdateParameterNormalizedValue("abc", 0.5, AAX_eUpdateSource_Parameter),
              AAX_ERROR_INVALID_PARAMETER_ID);
}

TEST_F(AAXFakeParameters, BypassPacketFollowsTheHost) {
    // GenerateCoefficients posts a 4-byte bypass flag to its field and the wrapper's own address
    // as the packet.
    params->GenerateCoefficients();
    ASSERT_EQ(controller.ports[kQxAAXField_Bypass].size(), 4u);
    EXPECT_EQ(controller.wrapperAddress(), params.get());
    params->UpdateParameterNormalizedValue("", 1.0, AAX_eUpdateSource_Parameter);
    params->GenerateCoefficients();
    int32_t bypass = 0;
    // memcpy reads the int32 out of the byte buffer without relying on its alignment.
    std::memcpy(&bypass, controller.ports[kQxAAXField_Bypass].data(), 4);
    EXPECT_EQ(bypass, 1);
}

TEST_F(AAXFakeParameters, ChunkIdentityAndSingleThreadRoundTrip) {
    int32_t n = 0;
    AAX_CTypeID chunkID = 0;
    EXPECT_EQ(params->GetNumberOfChunks(&n), AAX_SUCCESS);
    EXPECT_EQ(n, 1);
    // Index 5 still yields the single chunk id, so the index is not matched against the chunk
    // count here.
    EXPECT_EQ(params->GetChunkIDFromIndex(5, &chunkID), AAX_SUCCESS);
    EXPECT_EQ(chunkID, kQxAAXChunkID);

    // AAX_PlugInChunkRecordSize gives the header plus room for that many data bytes.
    std::vector<char> record(AAX_PlugInChunkRecordSize(uint32_t(plugin->chunkBytes)));
    auto* chunk = reinterpret_cast<AAX_SPlugInChunk*>(record.data());
    // GetChunk only hands out bytes prepared by an earlier GetChunkSize. They are consumed by the
    // first GetChunk, so a second call finds nothing.
    EXPECT_EQ(params->GetChunk(kQxAAXChunkID, chunk), kQxAAXNoChunkPrepared); // no size asked yet
    uint32_t size = 0;
    ASSERT_EQ(params->GetChunkSize(kQxAAXChunkID, &size), AAX_SUCCESS);
    EXPECT_EQ(size, plugin->chunkBytes);
    ASSERT_EQ(params->GetChunk(kQxAAXChunkID, chunk), AAX_SUCCESS);
    EXPECT_EQ(chunk->fSize, size);
    EXPECT_EQ(chunk->fData[0], 'A');
    EXPECT_EQ(params->GetChunk(kQxAAXChunkID, chunk), kQxAAXNoChunkPrepared); // handed over once

    EXPECT_EQ(params->SetChunk(kQxAAXChunkID, chunk), AAX_SUCCESS);
    EXPECT_EQ(plugin->restored.size(), size);
    // Seeded with "stale" so the check proves a successful SetChunk leaves an empty refusal.
    std::string reason = "stale";
    EXPECT_EQ(params->GetChunkRefusal(kQxAAXChunkID, &reason), AAX_SUCCESS);
    EXPECT_EQ(reason, "");
    plugin->acceptChunks = false;
    EXPECT_EQ(params->SetChunk(kQxAAXChunkID, chunk), AAX_ERROR_PLUGIN_REFUSED_STATE);
    // the plug-in's own words for the refusal reach the host, from any plug-in object
    EXPECT_EQ(params->GetChunkRefusal(kQxAAXChunkID, &reason), AAX_SUCCESS);
    EXPECT_EQ(reason, plugin->refusal);

    // A plug-in with nothing to give leaves nothing to collect.
    plugin->chunkBytes = 0;
    // With chunkBytes at 0, the size is 0 and nothing is prepared, so GetChunk reports
    // kQxAAXNoChunkPrepared rather than handing out an empty chunk.
    EXPECT_EQ(params->GetChunkSize(kQxAAXChunkID, &size), AAX_SUCCESS);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(params->GetChunk(kQxAAXChunkID, chunk), kQxAAXNoChunkPrepared);

    // Other ids go to the base, which knows none.
    const AAX_CTypeID other = AAX_FourCC('e', 'l', 's', 'e');
    EXPECT_EQ(params->GetChunkSize(other, &size), AAX_ERROR_INVALID_CHUNK_ID);
    EXPECT_EQ(params->GetChunk(other, chunk), AAX_ERROR_INVALID_CHUNK_ID);
    EXPECT_EQ(params->SetChunk(other, chunk), AAX_ERROR_INVALID_CHUNK_ID);
    // A null chunk is rejected before the plug-in is asked.
    EXPECT_EQ(params->SetChunk(kQxAAXChunkID, nullptr), AAX_ERROR_NULL_ARGUMENT);
}

TEST_F(AAXFakeParameters, ARestoredStateBringsEveryHostValueToThePluginsWithoutEchoOrAutomation) {
    // Before, the host kept the values it had until the view's timer rebuilt the list; a lane
    // switch saved off read "On" in a host without an open view.
    std::vector<char> record(AAX_PlugInChunkRecordSize(16));
    auto* chunk = reinterpret_cast<AAX_SPlugInChunk*>(record.data());
    chunk->fSize = 16;
    const float loaded[FakePlugin::kParams] = {1.0f, 0.6f, 0.1f, 0.51f, 0.2f};
    std::copy(std::begin(loaded), std::end(loaded), plugin->values); // what the state holds
    plugin->setCalls.clear();
    controller.automation.calls.clear();
    ASSERT_EQ(params->SetChunk(kQxAAXChunkID, chunk), AAX_SUCCESS);

    // Switches are rounded at 0.5, so 0.51 reads 1.0 and 0.2 reads 0.0. Continuous values come
    // back as their float values widened to double. Neither setParameter nor automation is
    // touched.
    const double expected[FakePlugin::kParams] = {1.0, 0.6f, 0.1f, 1.0, 0.0}; // 0, 3, 4 are switches
    for (int i = 0; i < FakePlugin::kParams; ++i) {
        double value = -1;
        const std::string id = std::to_string(i);
        ASSERT_EQ(params->GetParameterNormalizedValue(id.c_str(), &value), AAX_SUCCESS);
        EXPECT_EQ(value, expected[i]) << id;
    }
    EXPECT_TRUE(plugin->setCalls.empty());
    EXPECT_TRUE(controller.automation.calls.empty());

    // A refused state changes nothing.
    plugin->acceptChunks = false;
    // The plug-in's value moves to 0.9, but after a refused state the host still reports the 0.6
    // from the last accepted one.
    plugin->values[1] = 0.9f;
    EXPECT_EQ(params->SetChunk(kQxAAXChunkID, chunk), AAX_ERROR_PLUGIN_REFUSED_STATE);
    double value = -1;
    ASSERT_EQ(params->GetParameterNormalizedValue("1", &value), AAX_SUCCESS);
    EXPECT_EQ(value, double(0.6f));
}

// Four threads each ask for a size, yield, then collect. Each must get a chunk whose fSize matches
// its own size request and whose bytes all equal the first, so bytes mixed from two saves would
// count as bad.
TEST_F(AAXFakeParameters, ThreadsSavingAtOnceEachGetTheirOwnConsistentBytes) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 40;
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            std::vector<char> record(AAX_PlugInChunkRecordSize(uint32_t(plugin->chunkBytes)));
            auto* chunk = reinterpret_cast<AAX_SPlugInChunk*>(record.data());
            for (int r = 0; r < kRounds; ++r) {
                uint32_t size = 0;
                if (params->GetChunkSize(kQxAAXChunkID, &size) != AAX_SUCCESS) ++bad;
                std::this_thread::yield(); // let the others ask in between
                if (params->GetChunk(kQxAAXChunkID, chunk) != AAX_SUCCESS || chunk->fSize != size) {
                    ++bad;
                    continue;
                }
                for (uint32_t i = 1; i < size; ++i)
                    if (chunk->fData[i] != chunk->fData[0]) {
                        ++bad;
                        break;
                    }
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(bad.load(), 0);
    // 4 × 40 = 160 plug-in chunk calls means one per round, so GetChunk hands over the prepared
    // bytes without asking the plug-in again.
    EXPECT_EQ(plugin->chunkCalls.load(), kThreads * kRounds);
}

TEST(AAXHostParameters, RealStateSurvivesARoundTripThroughAFreshInstance) {
    FakeController controller;
    auto first = makeParameters();
    ASSERT_EQ(first->Initialize(&controller), AAX_SUCCESS);
    // Host id "2" maps to plug-in parameter 2, so the saved state should carry 0.8 there.
    first->UpdateParameterNormalizedValue("2", 0.8, AAX_eUpdateSource_Parameter);
    uint32_t size = 0;
    ASSERT_EQ(first->GetChunkSize(kQxAAXChunkID, &size), AAX_SUCCESS);
    ASSERT_NE(size, 0u) << "the plug-in object wrote no state chunk";
    std::vector<char> record(AAX_PlugInChunkRecordSize(size));
    auto* chunk = reinterpret_cast<AAX_SPlugInChunk*>(record.data());
    ASSERT_EQ(first->GetChunk(kQxAAXChunkID, chunk), AAX_SUCCESS);

    FakeController controller2;
    auto second = makeParameters();
    ASSERT_EQ(second->Initialize(&controller2), AAX_SUCCESS);
    // A second instance with its own controller restores the first instance's bytes, and its
    // plug-in then reports the same value for parameter 2.
    EXPECT_EQ(second->SetChunk(kQxAAXChunkID, chunk), AAX_SUCCESS);
    EXPECT_FLOAT_EQ(second->getPlugin()->getParameter(2), first->getPlugin()->getParameter(2));

    // Garbage is refused and said so.
    std::vector<char> junk(AAX_PlugInChunkRecordSize(16), 'z');
    auto* bad = reinterpret_cast<AAX_SPlugInChunk*>(junk.data());
    bad->fSize = 16;
    EXPECT_EQ(second->SetChunk(kQxAAXChunkID, bad), AAX_ERROR_PLUGIN_REFUSED_STATE);
    // Both instances are uninitialised before their unique_ptrs delete them at scope end.
    first->Uninitialize();
    second->Uninitialize();
}
