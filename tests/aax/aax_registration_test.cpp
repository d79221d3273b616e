// The effect description against a recorded list of calls.
#include "AAX_CHostServices.h"
#include "QxAAXWrapper.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Packs the 32-bit value back into four characters with the most significant byte first, so
// 0x41424344 comes out as "ABCD".
std::string fourCC(AAX_CPropertyValue v) {
    const auto u = uint32_t(v);
    return {char(u >> 24), char(u >> 16), char(u >> 8), char(u)};
}

// Shared ordered record that every recording stub appends to. The tests compare the whole sequence
// of calls against one expected list.
struct Log {
    std::vector<std::string> lines;
    void add(const std::string& s) { lines.push_back(s); }
};

// Logs each property as "<owner> property <number> = <value>". The owner is the component name or
// "effect", whichever created the map.
struct RecPropertyMap : AAX_IPropertyMap {
    RecPropertyMap(Log& log, std::string owner) : log(log), owner(std::move(owner)) {}
    AAX_Result AddProperty(AAX_EProperty p, AAX_CPropertyValue v) override {
        std::ostringstream s;
        s << owner << " property " << int(p) << " = ";
        // The four identifier properties are written as characters so the golden lines can hold
        // readable codes instead of hex.
        if (p == AAX_eProperty_PlugInID_Native || p == AAX_eProperty_PlugInID_AudioSuite ||
            p == AAX_eProperty_ManufacturerID || p == AAX_eProperty_ProductID)
            s << fourCC(v);
        else if (p == AAX_eProperty_SampleRateMin || p == AAX_eProperty_SampleRateMax)
            s << v << " Hz";
        else
            s << "0x" << std::hex << v;
        log.add(s.str());
        return AAX_SUCCESS;
    }
    // Always reports the property as absent, so the code under test can never read back what it
    // set.
    bool GetProperty(AAX_EProperty, AAX_CPropertyValue*) const override { return false; }
    Log& log;
    std::string owner;
};

// Prefixes each registration call with the component's name and reports success. It owns the
// property maps it hands out through unique_ptr, so their addresses stay fixed as the vector
// grows.
struct RecComponent : AAX_IComponentDescriptor {
    RecComponent(Log& log, std::string name) : log(log), name(std::move(name)) {}
    AAX_Result AddAudioIn(AAX_CFieldIndex f) override { return rec("audio in " + std::to_string(f)); }
    AAX_Result AddAudioOut(AAX_CFieldIndex f) override { return rec("audio out " + std::to_string(f)); }
    AAX_Result AddAudioBufferLength(AAX_CFieldIndex f) override {
        return rec("buffer length " + std::to_string(f));
    }
    AAX_Result AddDataInPort(AAX_CFieldIndex f, uint32_t size, AAX_EDataInPortType t) override {
        return rec("data port " + std::to_string(f) + " size " + std::to_string(size) + " type " +
                   std::to_string(int(t)));
    }
    AAX_Result AddMIDINode(AAX_CFieldIndex f, AAX_EMIDINodeType t, const char* n, uint32_t mask) override {
        return rec("midi node " + std::to_string(f) + " type " + std::to_string(int(t)) + " " + n + " mask " +
                   std::to_string(mask));
    }
    // Each call makes a new map tagged with this component's name. Only the most recent one counts
    // as "its map" in AddProcessProc_Native.
    AAX_IPropertyMap* NewPropertyMap() override {
        maps.push_back(std::make_unique<RecPropertyMap>(log, name));
        return maps.back().get();
    }
    // Keeps the process function so the first test can compare it with the expected template
    // instance.
    AAX_Result AddProcessProc_Native(AAX_CProcessProc proc, AAX_IPropertyMap* props,
                                     AAX_CInstanceInitProc init, AAX_CBackgroundProc bg,
                                     AAX_CSelector* id) override {
        process = proc;
        // Only the latest map made by this component matches. An older map, another component's
        // map or no map at all logs "with another map".
        const bool sameMap = !maps.empty() && props == maps.back().get();
        return rec(std::string("process proc") + (sameMap ? " with its map" : " with another map") +
                   (init || bg || id ? " and extras" : ""));
    }
    // Always succeeds, so no component-level call can fail here; refusals come only from the
    // effect's AddComponent.
    AAX_Result rec(const std::string& s) {
        log.add(name + " " + s);
        return AAX_SUCCESS;
    }
    Log& log;
    std::string name;
    std::vector<std::unique_ptr<RecPropertyMap>> maps;
    AAX_CProcessProc process = nullptr;
};

struct RecEffect : AAX_IEffectDescriptor {
    explicit RecEffect(Log& log) : log(log) {}
    AAX_IComponentDescriptor* NewComponentDescriptor() override {
        // Names alternate with the creation count: the first component is "mono", the second
        // "stereo", the third "mono" again. The golden list therefore requires mono to be created
        // before stereo.
        const char* names[] = {"mono", "stereo"};
        components.push_back(std::make_unique<RecComponent>(log, names[components.size() % 2]));
        return components.back().get();
    }
    // Logs "<name> added" before deciding, so the log is the same whether or not the component is
    // refused.
    AAX_Result AddComponent(AAX_IComponentDescriptor* c) override {
        log.add(static_cast<RecComponent*>(c)->name + " added");
        // Returns -1 only for the component whose name equals refuseComponent.
        return refuseComponent == static_cast<RecComponent*>(c)->name ? -1 : AAX_SUCCESS;
    }
    AAX_IPropertyMap* NewPropertyMap() override {
        maps.push_back(std::make_unique<RecPropertyMap>(log, "effect"));
        return maps.back().get();
    }
    AAX_Result SetProperties(AAX_IPropertyMap* p) override {
        // Notes "(other map)" when the map passed is not the last one made by this effect's
        // NewPropertyMap.
        log.add(std::string("effect properties set") + (p == maps.back().get() ? "" : " (other map)"));
        return AAX_SUCCESS;
    }
    // Stores each pointer by ID so the first test can check which function sits under each ID. A
    // repeated ID overwrites the pointer but is logged twice.
    AAX_Result AddProcPtr(void* proc, AAX_CProcPtrID id) override {
        procs[id] = proc;
        log.add("proc ptr " + std::to_string(id));
        return AAX_SUCCESS;
    }
    AAX_Result AddCategory(uint32_t c) override {
        std::ostringstream s;
        s << "category 0x" << std::hex << c;
        log.add(s.str());
        return AAX_SUCCESS;
    }
    AAX_Result AddName(const char* n) override {
        log.add(std::string("name ") + n);
        return AAX_SUCCESS;
    }
    Log& log;
    std::string refuseComponent;
    std::vector<std::unique_ptr<RecComponent>> components;
    std::vector<std::unique_ptr<RecPropertyMap>> maps;
    std::map<AAX_CProcPtrID, void*> procs;
};

// Root of the recording tree. It owns the Log that every descriptor below it writes to.
struct RecCollection : AAX_ICollection {
    Log log;
    bool giveDescriptor = true;
    std::unique_ptr<RecEffect> effect;
    AAX_IEffectDescriptor* NewDescriptor() override {
        // With giveDescriptor false there is no effect descriptor, which the second test expects
        // to end in AAX_ERROR_NULL_OBJECT with nothing logged.
        if (!giveDescriptor) return nullptr;
        // A second call replaces and destroys the previous effect, so `effect` points only at the
        // latest descriptor.
        effect = std::make_unique<RecEffect>(log);
        return effect.get();
    }
    // The descriptor pointer is ignored; only the identifier string is logged.
    AAX_Result AddEffect(const char* id, AAX_IEffectDescriptor*) override {
        log.add(std::string("effect ") + id);
        return AAX_SUCCESS;
    }
    AAX_Result SetManufacturerName(const char* n) override {
        log.add(std::string("manufacturer ") + n);
        return AAX_SUCCESS;
    }
    AAX_Result AddPackageName(const char* n) override {
        log.add(std::string("package ") + n);
        return AAX_SUCCESS;
    }
};

struct RecHostServices : AAX_IHostServices {
    struct Failure {
        std::string file;
        int32_t line;
        std::string note;
    };
    std::vector<Failure> failures;
    // Keeps the file, line and note of each reported assertion failure and reports success.
    AAX_Result HandleAssertFailure(const char* file, int32_t line, const char* note) override {
        failures.push_back({file, line, note});
        return AAX_SUCCESS;
    }
};

// Expected lines for one component, in the order the wrapper must make its calls: audio ports,
// buffer length, two data ports, the MIDI node, the properties, the process function and finally
// the add. The last three parameters fill the values of properties 51/52, 13 and 14.
std::vector<std::string> componentLines(const std::string& c, const std::string& stem,
                                        const std::string& native, const std::string& suite) {
    return {c + " audio in 1",
            c + " audio out 2",
            c + " buffer length 3",
            c + " data port 0 size 4 type 1",
            c + " data port 6 size 8 type 1",
            c + " midi node 4 type 0 Tessaly2 mask 1",
            c + " property 60 = 0x1",
            c + " property 51 = " + stem,
            c + " property 52 = " + stem,
            c + " property 13 = " + native,
            c + " property 14 = " + suite,
            c + " property 300 = 11050 Hz",
            c + " property 301 = 196000 Hz",
            c + " process proc with its map",
            c + " added"};
}

// Mono block, then stereo block, then effect-level lines, then collection-level lines. Vector
// equality compares position by position, so any reordering fails.
std::vector<std::string> goldenDescription() {
    std::vector<std::string> golden = componentLines("mono", "0x1", "HMRF", "HMRA");
    for (auto& l : componentLines("stereo", "0x10002", "HSRF", "HSRA")) golden.push_back(l);
    for (const char* l : {"effect property 11 = QrVx", "effect property 12 = qxt2",
                          "effect property 60 = 0x1", "effect property 151 = 0x0", "proc ptr 0", "proc ptr 1",
                          "category 0x2000", "name Tessaly2", "effect properties set",
                          "effect com.quorvix.aax.Tessaly2", "manufacturer Quorvix", "package Tessaly2"})
        golden.push_back(l);
    return golden;
}

} // namespace

TEST(AAXRegistration, DescribesOneEffectWithMonoAndStereoComponents) {
    RecCollection collection;
    ASSERT_EQ(GetEffectDescriptions(&collection), AAX_SUCCESS);
    EXPECT_EQ(collection.log.lines, goldenDescription());

    RecEffect& effect = *collection.effect;
    // operator[] inserts a null entry for a missing ID, so an absent registration shows up as a
    // mismatch rather than a crash.
    EXPECT_EQ(effect.procs[kAAX_ProcPtrID_Create_EffectParameters],
              reinterpret_cast<void*>(&QxAAXWrapperParameters::Create));
    EXPECT_EQ(effect.procs[kAAX_ProcPtrID_Create_EffectGUI],
              reinterpret_cast<void*>(&QxAAXWrapperParameters::QxAAXWrapperCustomView::Create));
    // ASSERT stops the test before the indexing below if fewer than two components were made.
    ASSERT_EQ(effect.components.size(), 2u);
    // The first (mono) component must use the 1-in/1-out instance and the second (stereo) the
    // 2-in/2-out one.
    EXPECT_EQ(effect.components[0]->process, (&QxAAXWrapper_ProcessFunction<1, 1>));
    EXPECT_EQ(effect.components[1]->process, (&QxAAXWrapper_ProcessFunction<2, 2>));
}

TEST(AAXRegistration, NoDescriptorGivesNullObjectAndNoEffect) {
    RecCollection collection;
    collection.giveDescriptor = false;
    EXPECT_EQ(GetEffectDescriptions(&collection), AAX_ERROR_NULL_OBJECT);
    EXPECT_TRUE(collection.log.lines.empty());
    // A null collection gives the same error as a missing descriptor.
    EXPECT_EQ(GetEffectDescriptions(nullptr), AAX_ERROR_NULL_OBJECT);
}

TEST(AAXRegistration, RefusedComponentIsReportedAndTheDescriptionGoesOn) {
    RecHostServices services;
    // The recorder is installed once for both rounds and removed at the end, so later tests do not
    // report into this object.
    AAX_CHostServices::Set(&services);
    for (const char* refused : {"mono", "stereo"}) {
        // Each round must see exactly its own failure.
        services.failures.clear();
        RecCollection collection;
        collection.giveDescriptor = true;
        // The refusal is decided when the descriptor exists; install it through a first call.
        struct Refusing : RecCollection {
            std::string refuse;
            AAX_IEffectDescriptor* NewDescriptor() override {
                // The base call creates and keeps the effect; the refusal is set on it before the
                // wrapper receives it.
                auto* d = static_cast<RecEffect*>(RecCollection::NewDescriptor());
                d->refuseComponent = refuse;
                return d;
            }
        } refusing;
        refusing.refuse = refused;
        EXPECT_EQ(GetEffectDescriptions(&refusing), AAX_SUCCESS) << refused;
        // The log still matches the golden list because AddComponent logs before refusing and the
        // wrapper carries on with the remaining calls.
        EXPECT_EQ(refusing.log.lines, goldenDescription()) << refused;
        ASSERT_EQ(services.failures.size(), 1u) << refused;
        EXPECT_EQ(services.failures[0].note, "err == 0");
        EXPECT_EQ(services.failures[0].file, "Shared/AAXWrapper/QxAAXWrapper");
        EXPECT_GT(services.failures[0].line, 0);
    }
    AAX_CHostServices::Set(nullptr);
}

TEST(AAXRegistration, FourCharacterCodesPutTheFirstCharacterOnTop) {
    // The first character lands in the top byte: 'q' is 0x71, followed by 'x', 't' and '2'.
    EXPECT_EQ(AAX_FourCC('q', 'x', 't', '2'), 0x71787432u);
    EXPECT_EQ(kQxAAXChunkID, 0x71787432u);
}
