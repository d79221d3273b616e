// The VST2 host the plug-in object sees, and its time information.
#include "AAXFakes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Members are built in declaration order, so fakes is in place before SetUp calls Create. They are
// destroyed in reverse order, so params goes before controller and fakes, and TearDown's
// Uninitialize runs while the controller is still alive.
class AAXCallback : public ::testing::Test {
protected:
    void SetUp() override {
        params.reset(static_cast<QxAAXWrapperParameters*>(QxAAXWrapperParameters::Create()));
        // If this fails, params may be null; TearDown checks for that before it uninitializes.
        ASSERT_TRUE(params && params->getPlugin());
        plugin = fakeOf(*params);
    }
    void TearDown() override {
        if (params) params->Uninitialize();
    }
    // A fatal assertion inside a helper returns only from the helper, so the calling test carries
    // on after a failed Initialize.
    void init() { ASSERT_EQ(params->Initialize(&controller), AAX_SUCCESS); }
    VstIntPtr call(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                   float opt = 0) {
        // Goes through the plug-in object's own callHost, which is the same path the real object
        // uses.
        return plugin->callHostForTest(opcode, index, value, ptr, opt);
    }

    FakePluginScope fakes;
    FakeController controller;
    std::unique_ptr<QxAAXWrapperParameters> params;
    FakePlugin* plugin = nullptr;
};

struct FakeContainer : AAX_IViewContainer {
    AAX_Result answer = AAX_SUCCESS;
    int sizeCalls = 0;
    AAX_EViewContainer_Type GetType() override { return AAX_eViewContainer_Type_NSView; }
    void* GetPtr() override { return this; }
    AAX_Result SetViewSize(AAX_Point&) override {
        ++sizeCalls;
        return answer;
    }
};

} // namespace

TEST_F(AAXCallback, RequestsDuringConstructionFindNoInstance) {
    // During construction the callback answers 0 even to requests that it answers fully
    // afterwards.
    EXPECT_EQ(plugin->constructionVendorAnswer, 0);
    EXPECT_EQ(plugin->constructionTimeAnswer, 0);
    // After construction the same request is answered.
    char vendor[kVstMaxVendorStrLen + 1] = {};
    EXPECT_EQ(call(audioMasterGetVendorString, 0, 0, vendor), 1);
    EXPECT_STREQ(vendor, "Avid");
}

TEST_F(AAXCallback, AnswersEveryOpcode) {
    init();
    char text[kVstMaxProductStrLen + 1] = {};
    EXPECT_EQ(call(audioMasterVersion), 2);
    EXPECT_EQ(call(audioMasterGetProductString, 0, 0, text), 1);
    EXPECT_STREQ(text, "Pro Tools");
    EXPECT_EQ(call(audioMasterGetSampleRate), 48000);
    // GetSampleRate now fails, and the 48000 kept from Initialize is still given.
    controller.hasRate = false; // falls back on the rate stored at initialisation
    EXPECT_EQ(call(audioMasterGetSampleRate), 48000);

    const struct {
        const char* what;
        VstIntPtr answer;
    } canDo[] = {
        {"sendVstMidiEvent", 1}, {"receiveVstMidiEvent", 1}, {"sizeWindow", 1}, {"sendVstTimeInfo", 0}};
    for (const auto& c : canDo)
        EXPECT_EQ(call(audioMasterCanDo, 0, 0, const_cast<char*>(c.what)), c.answer) << c.what;
    EXPECT_EQ(call(audioMasterCanDo), 0);

    // Automation and edits become set, touch and release of the id "%d".
    EXPECT_EQ(call(audioMasterBeginEdit, 2), 0);
    // The float argument, opt, carries the value: 0.75 becomes "set 2 0.750000" between the touch
    // and the release.
    EXPECT_EQ(call(audioMasterAutomate, 2, 0, nullptr, 0.75f), 0);
    EXPECT_EQ(call(audioMasterEndEdit, 2), 0);
    EXPECT_EQ(controller.automation.calls,
              (std::vector<std::string>{"touch 2", "set 2 0.750000", "release 2"}));

    EXPECT_FALSE(params->isRebuildRequested());
    // audioMasterUpdateDisplay only raises the rebuild flag; the rebuild itself runs later from
    // the view timer.
    EXPECT_EQ(call(audioMasterUpdateDisplay), 0);
    EXPECT_TRUE(params->isRebuildRequested());

    // MIDI out is noted, never passed on.
    VstMidiEvent midi;
    VstEvent other{kVstSysExType, 32, 0, 0, {}};
    VstEvents list{1, 0, {reinterpret_cast<VstEvent*>(&midi), nullptr}};
    // The answer depends on the type of the first event: 1 for the MIDI event, 0 once it is
    // swapped for a SysEx event, and 0 with no list.
    EXPECT_EQ(call(audioMasterProcessEvents, 0, 0, &list), 1);
    list.events[0] = &other;
    EXPECT_EQ(call(audioMasterProcessEvents, 0, 0, &list), 0);
    EXPECT_EQ(call(audioMasterProcessEvents), 0);

    // Opcodes without an answer, and those past the table.
    for (VstInt32 op : {2, 3, 6, 13, 17, 34, 41, 45, 46, 100, -1})
        EXPECT_EQ(call(op, 1, 1, text, 1), 0) << op;
}

TEST_F(AAXCallback, UnknownRecordsAndOpcodesPastTheTableAnswerZero) {
    init();
    AEffect stranger;
    // Only the wrapper's own effect record is answered; an unrelated record and null both get 0.
    EXPECT_EQ(QxAAXWrapperParameters::UniClientCallback(&stranger, audioMasterVersion, 0, 0, nullptr, 0), 0);
    EXPECT_EQ(QxAAXWrapperParameters::UniClientCallback(nullptr, audioMasterVersion, 0, 0, nullptr, 0), 0);
    EXPECT_EQ(QxAAXWrapperParameters::UniClientCallback(params->getEffect(), 45, 0, 0, nullptr, 0), 0);
    EXPECT_EQ(
        QxAAXWrapperParameters::UniClientCallback(params->getEffect(), audioMasterVersion, 0, 0, nullptr, 0),
        2);
}

TEST_F(AAXCallback, SizeWindowNeedsAViewContainer) {
    init();
    EXPECT_EQ(call(audioMasterSizeWindow, 100, 100), 0);

    std::unique_ptr<AAX_IEffectGUI> view(QxAAXWrapperParameters::QxAAXWrapperCustomView::Create());
    ASSERT_EQ(view->Initialize(params.get(), &controller), AAX_SUCCESS);
    // Without a container the view has no parameters object to work on, so the timer reports
    // AAX_ERROR_NULL_OBJECT.
    EXPECT_EQ(view->TimerWakeup(), AAX_ERROR_NULL_OBJECT); // before the container: nothing rebuilt
    FakeContainer container;
    view->SetViewContainer(&container);
    // Lending a container is what registers the view with the parameters object.
    EXPECT_EQ(params->getCustomView(), view.get());
    // The fake has no editor rectangle: no size to give, the container is not asked.
    EXPECT_EQ(call(audioMasterSizeWindow, 100, 100), 0);
    EXPECT_EQ(container.sizeCalls, 0);

    // The deferred rebuild runs from the view timer.
    call(audioMasterUpdateDisplay);
    EXPECT_EQ(view->TimerWakeup(), AAX_SUCCESS);
    EXPECT_FALSE(params->isRebuildRequested());

    view->SetViewContainer(nullptr);
    view.reset();
    // After the view is destroyed, audioMasterSizeWindow finds no view and answers 0 again.
    EXPECT_EQ(params->getCustomView(), nullptr); // a destroyed view is forgotten
    EXPECT_EQ(call(audioMasterSizeWindow, 100, 100), 0);
}

TEST_F(AAXCallback, TimeInformationFollowsTheTransport) {
    init();
    // A reference is kept because each audioMasterGetTime must hand back this same record,
    // refreshed in place.
    const VstTimeInfo& t = params->getTimeRecord();
    EXPECT_EQ(t.sampleRate, 48000);
    EXPECT_EQ(t.tempo, 120);
    EXPECT_EQ(plugin->rates, std::vector<float>{48000.0f});

    struct Row {
        const char* name;
        double tempo;
        bool playing;
        bool looping;
        AAX_CTransportCounter tick, loopStart, loopEnd;
        uint32_t ticksPerQuarter;
        double ppq, cycleStart, cycleEnd;
        VstInt32 flags;
    };
    // Worked rows: 480000 ticks over 960000 gives 0.5 quarters, and a loop from 960000 to 4800000
    // gives 1 to 5. At -960000 the position is given as 0. At a resolution of 480, 960 ticks give
    // 2. With a resolution of 0 the position is 2, the same as 1920000 over 960000, and stays
    // finite. In the "loop gone" row the cycle flag clears, but the cycle positions 1 and 5
    // remain.
    const Row rows[] = {
        {"stopped", 100, false, false, 0, 0, 0, 960000, 0, 0, 0, kVstCyclePosValid},
        {"playing", 133, true, false, 1920000, 0, 0, 960000, 2, 0, 0,
         kVstCyclePosValid | kVstTransportPlaying},
        {"looping", 90, true, true, 480000, 960000, 4800000, 960000, 0.5, 1, 5,
         kVstCyclePosValid | kVstTransportPlaying | kVstTransportCycleActive},
        {"loop kept, stopped", 90, false, true, 480000, 960000, 4800000, 960000, 0.5, 1, 5,
         kVstCyclePosValid | kVstTransportCycleActive},
        {"loop gone", 90, false, false, 480000, 960000, 4800000, 960000, 0.5, 1, 5, kVstCyclePosValid},
        {"pre-roll", 120, true, false, -960000, 0, 0, 960000, 0, 0, 0,
         kVstCyclePosValid | kVstTransportPlaying},
        {"own resolution", 120, true, false, 960, 0, 0, 480, 2, 0, 0,
         kVstCyclePosValid | kVstTransportPlaying},
        {"no resolution", 120, true, false, 1920000, 0, 0, 0, 2, 0, 0,
         kVstCyclePosValid | kVstTransportPlaying},
    };
    for (const Row& r : rows) {
        FakeTransport& tr = controller.transport;
        tr.tempo = r.tempo;
        tr.playing = r.playing;
        tr.looping = r.looping;
        tr.tick = r.tick;
        tr.loopStart = r.loopStart;
        tr.loopEnd = r.loopEnd;
        tr.ticksPerQuarter = r.ticksPerQuarter;
        // The meter is set to 7/8 on every row, so the check shows that each call refreshes it.
        tr.num = 7;
        tr.den = 8;
        auto* info = reinterpret_cast<VstTimeInfo*>(call(audioMasterGetTime));
        ASSERT_EQ(info, &t) << r.name;
        EXPECT_EQ(info->tempo, r.tempo) << r.name;
        EXPECT_DOUBLE_EQ(info->ppqPos, r.ppq) << r.name;
        EXPECT_TRUE(std::isfinite(info->ppqPos)) << r.name;
        EXPECT_DOUBLE_EQ(info->cycleStartPos, r.cycleStart) << r.name;
        EXPECT_DOUBLE_EQ(info->cycleEndPos, r.cycleEnd) << r.name;
        EXPECT_EQ(info->flags, r.flags) << r.name;
        EXPECT_EQ(info->timeSigNumerator, 7);
        EXPECT_EQ(info->timeSigDenominator, 8);
        EXPECT_EQ(info->sampleRate, 48000) << r.name;
    }

    // Every query failing: the starting values.
    controller.transport.fail = true;
    auto* info = reinterpret_cast<VstTimeInfo*>(call(audioMasterGetTime));
    EXPECT_EQ(info->tempo, 120);
    EXPECT_EQ(info->ppqPos, 0);
    EXPECT_EQ(info->timeSigNumerator, 4);
    EXPECT_EQ(info->flags, kVstCyclePosValid);
}

TEST_F(AAXCallback, InitialisationFallsBackWithoutRateOrTempo) {
    controller.hasRate = false;
    controller.transport.fail = true;
    init();
    // With no rate from the host, 44100 is used, and the plug-in object was given that rate too.
    EXPECT_EQ(params->getTimeRecord().sampleRate, 44100);
    EXPECT_EQ(params->getTimeRecord().tempo, 120);
    EXPECT_EQ(plugin->rates, std::vector<float>{44100.0f});
    // Without a transport the record is handed back as it stands.
    controller.hasTransport = false;
    // Without a transport, fields never filled from it stay 0, flags included.
    auto* info = reinterpret_cast<VstTimeInfo*>(call(audioMasterGetTime));
    EXPECT_EQ(info->samplePos, 0);
    EXPECT_EQ(info->smpteFrameRate, 0);
    EXPECT_EQ(info->flags, 0);
}

// The process level: offline on every thread while the host renders offline; otherwise the
// block's own thread is the real-time one and any other the user's.
TEST_F(AAXCallback, TheProcessLevelSaysWhetherTheHostRendersOffline) {
    init();
    // The test body runs on a thread that is not the block's thread, so the level is user; offline
    // rendering overrides that on any thread.
    EXPECT_EQ(call(audioMasterGetCurrentProcessLevel), kVstProcessLevelUser);
    controller.offline = true;
    EXPECT_EQ(call(audioMasterGetCurrentProcessLevel), kVstProcessLevelOffline);
}
