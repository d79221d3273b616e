/*
 * Checks the plug-in base class through the AEffect record a host receives. The record must lead
 * back to the AudioEffectX object, and its function pointers and dispatcher must reach SpyEffect's
 * overrides. Extension entries sit directly after the record. Host helpers must send the expected
 * audioMaster opcodes. recordingHost logs each call in gCalls and answers two queries, so the test
 * that reads gCalls clears it first.
 */
#include "AudioEffectX.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// One logged host call; the ptr argument is not kept.
struct HostCall {
    VstInt32 opcode;
    VstInt32 index;
    VstIntPtr value;
    float opt;
};

// Shared by every test in this file and never cleared except where it is read.
std::vector<HostCall> gCalls;
std::string gVendor = "Some Vendor";

VstIntPtr recordingHost(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    gCalls.push_back({opcode, index, value, opt});
    if (opcode == audioMasterGetVendorString) {
        // Hosts may fill all 64 characters without a terminator.
        std::memcpy(static_cast<char*>(ptr), gVendor.c_str(), std::min<size_t>(gVendor.size() + 1, 64));
        return 1;
    }
    // The host answers yes only to "sizeWindow".
    if (opcode == audioMasterCanDo) return std::strcmp(static_cast<char*>(ptr), "sizeWindow") == 0;
    return 0;
}

class SpyEffect : public AudioEffectX {
public:
    // 4 programs and 3 parameters, the counts the record must report.
    SpyEffect() : AudioEffectX(recordingHost, 4, 3) {}
    void processReplacing(float** in, float** out, VstInt32 n) override {
        // Only channel 0 is written, as twice its input.
        for (VstInt32 i = 0; i < n; ++i) out[0][i] = 2 * in[0][i];
    }
    void setParameter(VstInt32 index, float value) override { params[index] = value; }
    float getParameter(VstInt32 index) override { return params[index]; }
    void openHelp() override { ++helpCount; }
    bool grabsAllKeys() override { return true; }
    // Returns 1 for "receiveVstEvents" and -1 for anything else.
    VstInt32 canDo(const char* text) override { return std::strcmp(text, "receiveVstEvents") == 0 ? 1 : -1; }
    VstInt32 processEvents(VstEvents* events) override {
        eventCount += events->numEvents;
        return 1;
    }
    void resume() override { ++resumeCount; }
    float params[3] = {};
    int helpCount = 0;
    int eventCount = 0;
    int resumeCount = 0;
};

} // namespace

TEST(Vst2Interface, RecordLeadsBackToTheObject) {
    SpyEffect fx;
    AEffect* e = fx.getAeffect();
    EXPECT_EQ(e->magic, kEffectMagic);
    EXPECT_EQ(AudioEffect::fromRecord(e), &fx);
    EXPECT_EQ(e->numPrograms, 4);
    EXPECT_EQ(e->numParams, 3);

    e->setParameter(e, 1, 0.25f);
    EXPECT_FLOAT_EQ(e->getParameter(e, 1), 0.25f);

    float in[3] = {1, 2, 3}, out[3] = {};
    float* ins[2] = {in, in};
    float* outs[2] = {out, out};
    // Both channels alias the same arrays; out[2] must be 2 x 3 = 6.
    e->processReplacing(e, ins, outs, 3);
    EXPECT_FLOAT_EQ(out[2], 6.0f);
}

TEST(Vst2Interface, DispatcherRoutesOpcodes) {
    SpyEffect fx;
    AEffect* e = fx.getAeffect();
    e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    EXPECT_FLOAT_EQ(fx.getSampleRate(), 48000.0f);
    e->dispatcher(e, effSetBlockSize, 0, 256, nullptr, 0);
    EXPECT_EQ(fx.getBlockSize(), 256);
    e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0);
    EXPECT_EQ(fx.resumeCount, 1);
    EXPECT_EQ(e->dispatcher(e, effCanDo, 0, 0, const_cast<char*>("receiveVstEvents"), 0), 1);
    // With a null text pointer effCanDo must give 0 rather than an answer.
    EXPECT_EQ(e->dispatcher(e, effCanDo, 0, 0, nullptr, 0), 0);

    VstMidiEvent note;
    VstEvents events{1, 0, {reinterpret_cast<VstEvent*>(&note), nullptr}};
    EXPECT_EQ(e->dispatcher(e, effProcessEvents, 0, 0, &events, 0), 1);
    EXPECT_EQ(fx.eventCount, 1);
    // An unknown opcode must return 0.
    EXPECT_EQ(e->dispatcher(e, 9999, 0, 0, nullptr, 0), 0);
}

TEST(Vst2Interface, ExtensionEntriesFollowTheRecord) {
    SpyEffect fx;
    AEffect* e = fx.getAeffect();
    // The entries sit directly behind the record inside the object.
    auto* entries = reinterpret_cast<void**>(reinterpret_cast<char*>(e) + sizeof(AEffect));
    for (int i = 7; i < kQxExtensionEntries; ++i) EXPECT_EQ(entries[i], nullptr) << i;
    reinterpret_cast<void (*)(AEffect*)>(entries[3])(e);
    EXPECT_EQ(fx.helpCount, 1);
    EXPECT_TRUE(reinterpret_cast<bool (*)(AEffect*)>(entries[5])(e));
}

TEST(Vst2Interface, HostHelpersUseTheCallbackOpcodes) {
    gCalls.clear();
    SpyEffect fx;
    fx.setParameterAutomated(2, 0.5f);
    fx.beginEdit(2);
    fx.endEdit(2);
    fx.updateDisplay();
    ASSERT_EQ(gCalls.size(), 4u);
    EXPECT_EQ(gCalls[0].opcode, audioMasterAutomate);
    EXPECT_EQ(gCalls[0].index, 2);
    EXPECT_FLOAT_EQ(gCalls[0].opt, 0.5f);
    EXPECT_FLOAT_EQ(fx.params[2], 0.5f);
    EXPECT_EQ(gCalls[1].opcode, audioMasterBeginEdit);
    EXPECT_EQ(gCalls[2].opcode, audioMasterEndEdit);
    EXPECT_EQ(gCalls[3].opcode, audioMasterUpdateDisplay);

    char vendor[kVstMaxVendorStrLen + 1];
    EXPECT_TRUE(fx.getHostVendorString(vendor));
    EXPECT_STREQ(vendor, "Some Vendor");
    // The host now writes 64 bytes with no terminator; the helper must still end the text inside
    // vendor, at length kVstMaxVendorStrLen - 1.
    gVendor = std::string(200, 'x'); // an unterminated answer is cut inside the caller's buffer
    EXPECT_TRUE(fx.getHostVendorString(vendor));
    EXPECT_EQ(std::strlen(vendor), size_t(kVstMaxVendorStrLen - 1));
    gVendor = "Some Vendor";
    // The host's 1 and 0 must come back unchanged.
    EXPECT_EQ(fx.canHostDo("sizeWindow"), 1);
    EXPECT_EQ(fx.canHostDo("other"), 0);
}
