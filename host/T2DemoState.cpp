// tessaly2-demo-state: writes the demo's state file. It builds a plug-in object on its own,
// draws a short sequence with zones on several lanes of pattern 0 through the engine's pattern
// model, and saves the object's host state, which tessaly2-host --state then loads.
#include "QxHostStateFile.h"
#include "QxHostText.h"
#include "QxUniClient.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// The object asks its host a few things while it is built; this host has nothing to say.
VstIntPtr silentHost(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float) {
    return 0;
}

struct LaneValue {
    int lane;
    int param;
    float value;
};

// One zone of `lane` from `start` to `end` (inclusive steps) with its lane values; the slot's
// Dry/Wet (parameter lane 7) is full unless given.
T2ZoneData* addZone(T2Engine& engine, int lane, int start, int end, const std::vector<LaneValue>& values) {
    T2ZoneContainer& container = engine.patterns[0][lane];
    const int slot = container.getUnusedZoneIdx();
    if (slot < 0) return nullptr;
    T2ZoneData& zone = container.zones[slot];
    zone.start = uint64_t(start);
    zone.end = uint64_t(end);
    zone.params[7].value = 1.0f;
    for (const auto& v : values)
        if (v.lane == lane) zone.params[v.param].value = v.value;
    zone.id = ++container.nextId;
    return &zone;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::string(argv[1]) == "--help") {
        std::fprintf(stderr, "usage: tessaly2-demo-state OUT.qxt2\n");
        return argc == 2 ? 0 : 2;
    }
    qxsys::SysSafeFile::removeTemporariesOnSignals([](const std::string& line) {
        std::fprintf(stderr, "tessaly2-demo-state: %s\n", qxHostOneLine(line).c_str());
    });
    qxHostEndOnOutOfMemory("tessaly2-demo-state");
    std::string error;
    if (!qxsys::SysSafeFile::check(argv[1], error)) {
        std::fprintf(stderr, "tessaly2-demo-state: %s\n", qxHostOneLine(error).c_str());
        return 1;
    }
    auto client = std::make_unique<QxUniClient>(silentHost, 0, false);
    T2Engine& engine = client->engine;
    engine.setLoop(0, 0, 16);

    enum { kCrush = 7, kFilter = 8, kPhaser = 9, kDelay = 11, kReverb = 12 };
    const std::vector<LaneValue> values = {
        {kDelay, 0, 0.45f},  {kDelay, 1, 0.6f},   {kDelay, 2, 0.55f}, {kDelay, 5, 0.8f},  {kDelay, 7, 0.5f},
        {kFilter, 0, 0.35f}, {kFilter, 1, 0.65f}, {kCrush, 0, 0.7f},  {kCrush, 4, 0.4f},  {kCrush, 5, 0.5f},
        {kCrush, 7, 0.8f},   {kPhaser, 0, 0.5f},  {kPhaser, 1, 0.6f}, {kPhaser, 3, 0.7f}, {kPhaser, 4, 0.4f},
        {kReverb, 0, 0.7f},  {kReverb, 1, 0.4f},  {kReverb, 7, 0.4f},
    };
    bool ok = addZone(engine, kDelay, 0, 3, values) && addZone(engine, kDelay, 8, 11, values) &&
              addZone(engine, kCrush, 12, 15, values) && addZone(engine, kPhaser, 2, 9, values) &&
              addZone(engine, kReverb, 14, 15, values);
    // The filter's cutoff sweeps with a sine over its zone.
    if (T2ZoneData* filter = addZone(engine, kFilter, 4, 7, values)) {
        filter->params[0].mode = kT2ModSine;
        filter->params[0].depth = 0.8f;
        filter->params[0].rate = 0.25f;
    } else {
        ok = false;
    }
    if (!ok) {
        std::fprintf(stderr, "tessaly2-demo-state: no free zone slot\n");
        return 1;
    }
    for (int lane : {kCrush, kFilter, kPhaser, kDelay, kReverb})
        client->setParameter(client->firstParameterIndex[lane], 1.0f);
    client->setParameter(1, 1.0f); // global dry/wet: all of the sequence

    void* data = nullptr;
    const VstInt32 size = client->dispatcher(effGetChunk, 0, 0, &data, 0);
    if (size <= 0 || !data) {
        std::fprintf(stderr, "tessaly2-demo-state: the plug-in object gave no state\n");
        return 1;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    std::vector<uint8_t> state(bytes, bytes + size);
    if (!QxHostStateFile::writeBytes(argv[1], state, error)) {
        std::fprintf(stderr, "tessaly2-demo-state: %s\n", qxHostOneLine(error).c_str());
        return 1;
    }
    return 0;
}
