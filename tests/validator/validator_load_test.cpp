// Loading from the host's side: instances made and destroyed many times and the bundle reloaded
// leave no thread or file descriptor behind; calls a host should never make, or makes with
// nonsense, are answered without harm.
#include "QxUniClient.h"
#include "ValidatorSupport.h"

#include <climits>
#include <cstring>
#include <filesystem>

using namespace validator;

namespace {

int countEntries(const char* folder) {
    int n = 0;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(folder, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++n;
    return n;
}

int threadCount() {
    return countEntries("/proc/self/task");
}
int descriptorCount() {
    return countEntries("/proc/self/fd");
}

// A host that answers nothing: the plug-in object must cope with silence from its host.
VstIntPtr silentHost(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float) {
    return 0;
}

void createProcessDestroy(BundleHost& bundle, int channels) {
    auto instance = bundle.make(channels);
    ASSERT_TRUE(instance);
    QxHostValidator v(bundle.host, *instance, 256);
    std::mt19937 rng(1);
    bundle.onAudio([&] {
        for (int i = 0; i < 4; ++i) {
            fillSignal(v, 256, i * 256, 44100, 0.5f, rng);
            v.process(256);
        }
    });
    EXPECT_EQ(v.failureCount(), 0) << joined(v.failures());
}

} // namespace

TEST(ValidatorLoad, SixteenInstancesAndReloadsLeaveNoThreadOrDescriptorBehind) {
    BundleHost bundle;
    ASSERT_TRUE(bundle.loaded);
    // Warm up: whatever is made once per process (runtime pools, sanitizer threads) exists now.
    createProcessDestroy(bundle, 2);
    const int threads = threadCount();
    const int descriptors = descriptorCount();

    for (int round = 0; round < 16; ++round) {
        createProcessDestroy(bundle, round % 2 ? 1 : 2);
        if (round % 4 == 3) {
            bundle.host.unload();
            std::string error;
            ASSERT_TRUE(bundle.host.load(QX_TEST_BUNDLE, error)) << error;
        }
    }
    // Several instances alive at once, destroyed in another order than made.
    {
        std::vector<std::unique_ptr<QxHostInstance>> alive;
        for (int i = 0; i < 6; ++i) alive.push_back(bundle.make(1 + i % 2));
        std::swap(alive[0], alive[4]);
        alive.clear();
    }
    EXPECT_EQ(threadCount(), threads);
    EXPECT_EQ(descriptorCount(), descriptors);
}

TEST(ValidatorLoad, NonsenseCallsThroughTheAdapterAreRefusedWithoutHarm) {
    BundleHost bundle;
    ASSERT_TRUE(bundle.loaded);
    auto instance = bundle.make(2);
    ASSERT_TRUE(instance);
    AAX_IEffectParameters* p = instance->parameters();
    double value = -1;
    std::string text;
    for (const char* id : {"124", "-1", "01", "1e2", "99999999999999999999", " 5", "5 ", "bypass", "\xff"}) {
        SCOPED_TRACE(std::string("id '") + id + "'");
        EXPECT_NE(p->GetParameterNormalizedValue(id, &value), AAX_SUCCESS);
        p->SetParameterNormalizedValue(id, 0.5);
        p->UpdateParameterNormalizedValue(id, 0.5, AAX_eUpdateSource_Parameter);
        p->GetParameterName(id, &text);
        p->GetParameterValueString(id, &text, 64);
    }
    EXPECT_EQ(p->GetParameterNormalizedValue("5", nullptr) == AAX_SUCCESS, false);
    EXPECT_NE(p->GetNumberOfChunks(nullptr), AAX_SUCCESS);
    EXPECT_NE(p->GetChunkIDFromIndex(0, nullptr), AAX_SUCCESS);
    uint32_t size = 0;
    EXPECT_NE(p->GetChunkSize(AAX_FourCC('n', 'o', 'p', 'e'), &size), AAX_SUCCESS);
    EXPECT_NE(p->GetChunkSize(AAX_FourCC('q', 'x', 't', '2'), nullptr), AAX_SUCCESS);
    EXPECT_NE(p->GetChunk(AAX_FourCC('q', 'x', 't', '2'), nullptr), AAX_SUCCESS);
    EXPECT_NE(p->SetChunk(AAX_FourCC('q', 'x', 't', '2'), nullptr), AAX_SUCCESS);
    int32_t count = 0;
    ASSERT_EQ(p->GetNumberOfParameters(&count), AAX_SUCCESS);
    for (int32_t index : {-1, count, count + 1, INT_MIN, INT_MAX}) {
        std::string id = "unchanged";
        EXPECT_NE(p->GetParameterIDFromIndex(index, &id), AAX_SUCCESS) << index;
    }
    // Still a working instance afterwards.
    QxHostValidator v(bundle.host, *instance, 128);
    std::mt19937 rng(2);
    bundle.onAudio([&] {
        fillSignal(v, 128, 0, 44100, 0.5f, rng);
        v.process(128);
    });
    EXPECT_EQ(v.failureCount(), 0) << joined(v.failures());
}

TEST(ValidatorLoad, UnknownOpcodesAndCanDoTextsAnswerZeroWithNullOrGarbageArguments) {
    auto client = std::make_unique<QxUniClient>(silentHost, 0, false);
    AEffect* e = client->getAeffect();
    ASSERT_TRUE(e && e->dispatcher);
    char garbage[512];
    for (size_t i = 0; i < sizeof garbage; ++i) garbage[i] = char(0xA5 ^ i);
    void* pointers[] = {nullptr, garbage, reinterpret_cast<void*>(uintptr_t(0xdeadbeef))};
    // Opcodes this interface does not define (numbers between and after the known ones, negative,
    // private ones of other hosts).
    std::vector<VstInt32> unknown = {-1, -1000, INT_MIN, INT_MAX, 1234568, 61, 62, 70, 73, 80, 99, 255, 4096};
    for (VstInt32 opcode : unknown)
        for (void* ptr : pointers)
            for (VstIntPtr value : {VstIntPtr(0), VstIntPtr(-1), VstIntPtr(1) << 40})
                EXPECT_EQ(e->dispatcher(e, opcode, 0x7fff, value, ptr, NAN), 0)
                    << "opcode " << opcode << " ptr " << ptr;
    for (const char* text : {"", "bogus", "receiveVstEventsX", "RECEIVEVSTEVENTS", "sendVstMidiEvent ",
                             "hasCockosExtensions", "midiProgramNames", "offline"})
        EXPECT_EQ(e->dispatcher(e, effCanDo, 0, 0, const_cast<char*>(text), 0), 0) << "'" << text << "'";
    EXPECT_EQ(e->dispatcher(e, effCanDo, 0, 0, nullptr, 0), 0);
    // Queries with indices out of range leave a written terminator at most and never crash.
    char text[kT2ParameterTextSize];
    for (VstInt32 index : {-1, kT2NumHostParameters, 1000, INT_MAX, INT_MIN}) {
        std::memset(text, 'x', sizeof text);
        e->dispatcher(e, effGetParamName, index, 0, text, 0);
        e->dispatcher(e, effGetParamDisplay, index, 0, text, 0);
        e->dispatcher(e, effGetParamLabel, index, 0, text, 0);
        EXPECT_EQ(e->dispatcher(e, effCanBeAutomated, index, 0, nullptr, 0), 0) << index;
        VstParameterProperties props{};
        e->dispatcher(e, effGetParameterProperties, index, 0, &props, 0);
        e->setParameter(e, index, 0.5f);
        EXPECT_FALSE(std::isnan(e->getParameter(e, index)));
    }
    client->close();
}
