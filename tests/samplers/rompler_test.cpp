// The ROM sampler: zones from note-named files, gap closing, lookups, whole-instrument edits, and ROM
// files written as stream chunks and read back (refused whole when cut short or forged).
#include "QxRompler.h"
#include "SamplersTestSupport.h"
#include "SysAlerts.h"

#include <gtest/gtest.h>
#include <memory>

using namespace samplertest;

namespace {

// Adds a zone with no file behind it and fills its sample from the buffer at 44100 Hz. The pointer
// returned is the one the rompler lists, so edits made through it show in the whole instrument.
QxSampleZone* zoneWith(QxRompler& r, int low, int high, const std::vector<short>& samples, const char* name) {
    QxSampleZone* z = r.addZone(low, high, nullptr);
    z->sample.load(samples.data(), nullptr, int(samples.size()), 44100.0f);
    z->sample.name = name;
    return z;
}

// Lists each zone's key range in the order the rompler keeps its zones, so one expectation checks
// both the ranges and the order.
std::vector<std::pair<int, int>> ranges(const QxRompler& r) {
    std::vector<std::pair<int, int>> out;
    for (const QxSampleZone* z : r.zones) out.emplace_back(z->keyLow, z->keyHigh);
    return out;
}

} // namespace

TEST(Rompler, ImportsZonesFromNoteNamedFiles) {
    AudioTempDir dir;
    const std::string folder = dir.path("");
    // Sox writes five sines of 50 samples each, one per note name. The s suffix in sox counts
    // samples.
    for (const char* name : {"piano_c3.wav", "piano_c#3.wav", "piano_h2.WAV", "bass_a-1.wav", "lead_E3.Wav"})
        ASSERT_TRUE(
            runSox("-r 44100 -n -c 1 -b 16 -t wavpcm " + shellQuoted(folder + name) + " synth 50s sine 440"));
    // Neither one-byte file may become a zone: the key map below must hold the five sox files and
    // nothing else.
    writeBytes(folder + "notes.txt", {'x'});
    writeBytes(folder + "odd_c3.wAv", {'x'}); // ends in "Av": not taken

    QxRompler r;
    r.importByRootkeyName(folder.c_str());
    std::map<std::string, int> keys;
    for (const QxSampleZone* z : r.zones) {
        EXPECT_EQ(z->keyLow, z->keyHigh);
        EXPECT_EQ(z->rootKey, z->keyLow);
        EXPECT_EQ(z->sample.length, 50) << z->sample.name;
        keys[z->sample.name] = z->keyLow;
    }
    // Each key is twelve per octave counted from octave -1, plus the letter's place. So c3 gives
    // 12 × 4 + 0 = 48, h2 gives 12 × 3 + 11 = 47, and a-1 gives 12 × 0 + 9 = 9. The sharp adds
    // one, so c#3 gives 49.
    EXPECT_EQ(keys,
              (std::map<std::string, int>{
                  {"piano_c3", 48}, {"piano_c#3", 49}, {"piano_h2", 47}, {"bass_a-1", 9}, {"lead_E3", 48}}))
        << "upper-case letters add nothing";
}

TEST(Rompler, NoteValuesOfFileNames) {
    // A name whose note lies past the keyboard still makes a zone; createMap stays inside the map.
    EXPECT_EQ(getValFor('h', nullptr, 0), 0);
    // 'x' appears twice in this table. The lookup takes the first entry, so it returns 3 rather
    // than 5. A character missing from the table gives 0, as an empty table does.
    const charToAdd t[] = {{'x', 3}, {'x', 5}};
    EXPECT_EQ(getValFor('x', t, 2), 3);
    EXPECT_EQ(getValFor('y', t, 2), 0);
}

TEST(Rompler, ClosesAndSplitsKeyGaps) {
    struct Case {
        // The mapping method is called through this member pointer, so each method starts from the
        // same two fresh zones.
        void (QxRompler::*map)();
        std::vector<std::pair<int, int>> expected;
    };
    // Zones 36–47 and 60–71 leave keys 48–59 free. mapUp gives the gap to the zone below and runs
    // the top zone up to 127, leaving 0–35 empty. mapDown gives the gap to the zone above and runs
    // the bottom zone down to 0. mapEqual halves the twelve free keys into 48–53 and 54–59 and
    // fills both ends.
    const Case cases[] = {
        {&QxRompler::mapUp, {{36, 59}, {60, 127}}},
        {&QxRompler::mapDown, {{0, 47}, {48, 127}}},
        {&QxRompler::mapEqual, {{0, 53}, {54, 127}}},
    };
    for (const Case& c : cases) {
        QxRompler r;
        r.addZone(36, 47, nullptr);
        r.addZone(60, 71, nullptr);
        (r.*c.map)();
        EXPECT_EQ(ranges(r), c.expected);
    }
    // Three zones, the middle one listed last: every search sees the others' current ranges.
    QxRompler r;
    r.addZone(10, 20, nullptr);
    r.addZone(90, 100, nullptr);
    r.addZone(50, 60, nullptr);
    r.mapEqual();
    // The gap 21–49 holds 29 keys. Keys 21–35 go to the lower zone and 36–49 to the middle one, so
    // the odd key falls to the lower side. The gap 61–89 splits the same way, at 75/76.
    EXPECT_EQ(ranges(r), (std::vector<std::pair<int, int>>{{0, 35}, {76, 127}, {36, 75}}));
}

// Keys far outside 0..127, as a ROM file may carry them: the gaps close as a walk over every key
// would close them, without the walk.
TEST(Rompler, ClosesGapsBetweenFarKeys) {
    struct Case {
        void (QxRompler::*map)();
        std::vector<std::pair<int, int>> expected;
    };
    // mapEqual splits the free keys 71 to 1999999999 (1999999929 of them) at 1000000036, the odd
    // key again going low, yet the middle zone stays at 0–127. mapUp leaves the top zone as it
    // was, since that zone starts past 127.
    const Case cases[] = {
        {&QxRompler::mapUp, {{-2000000000, 59}, {60, 127}, {2000000000, 2000000005}}},
        {&QxRompler::mapDown, {{-2000000000, -1}, {0, 70}, {71, 2000000005}}},
        {&QxRompler::mapEqual, {{-2000000000, -1}, {0, 127}, {1000000036, 2000000005}}},
    };
    for (const Case& c : cases) {
        QxRompler r;
        r.addZone(-2000000000, -1999999990, nullptr);
        r.addZone(60, 70, nullptr);
        r.addZone(2000000000, 2000000005, nullptr);
        (r.*c.map)();
        EXPECT_EQ(ranges(r), c.expected);
    }
}

TEST(Rompler, LookupsAndTheKeyMap) {
    QxRompler r;
    QxSampleZone* a = r.addZone(50, 70, nullptr);
    QxSampleZone* b = r.addZone(60, 80, nullptr);
    // b takes only velocities 100 and up. At key 75 with velocity 50 neither zone matches, because
    // a ends at 70, so the lookup gives null. Key 81 lies above both zones.
    b->velocityLow = 100;
    EXPECT_EQ(r.getZoneByKey(60, 100), a) << "the earlier zone wins a lookup";
    EXPECT_EQ(r.getZoneByKey(75, 110), b);
    EXPECT_EQ(r.getZoneByKey(75, 50), nullptr);
    EXPECT_EQ(r.getZoneByKey(81), nullptr);

    // A table of zone pointers indexed by key, then velocity, held on the heap. It is set to null
    // first so that map[49][0], below both zones, can be checked as holding no zone.
    auto map = std::make_unique<QxSampleZone*[][QxRompler::kKeys]>(QxRompler::kKeys);
    for (int k = 0; k < 128; ++k)
        for (int v = 0; v < 128; ++v) map[k][v] = nullptr;
    // Where a and b overlap, the later zone ends up in the cells both cover. So key 60 holds b
    // from velocity 100 up and a at velocity 99.
    r.createMap(map.get());
    EXPECT_EQ(map[60][100], b) << "the later zone wins the map";
    EXPECT_EQ(map[60][99], a);
    EXPECT_EQ(map[49][0], nullptr);

    // Ranges past the keyboard are cut to it.
    QxRompler wide;
    wide.addZone(0, 127, nullptr);
    // The second zone reaches key 131 and velocity 200, and addZoneRange(-1) takes the first
    // zone's low key to -1. After createMap, key 127 at velocity 127 holds the second zone and key
    // 0 at velocity 0 holds the first.
    wide.addZone(120, 131, nullptr)->velocityHigh = 200;
    wide.addZoneRange(-1);
    EXPECT_EQ(wide.zones[0]->keyLow, -1);
    wide.createMap(map.get());
    EXPECT_EQ(map[127][127], wide.zones[1]);
    EXPECT_EQ(map[0][0], wide.zones[0]);

    r.delZone(a);
    EXPECT_EQ(r.zones.size(), 1u);
    // This zone was never added, so delZone finds it nowhere in the list and removes nothing.
    QxSampleZone stranger;
    r.delZone(&stranger);
    EXPECT_EQ(r.zones.size(), 1u);
}

TEST(Rompler, EditsAllZones) {
    QxRompler r;
    QxSampleZone* loud = zoneWith(r, 0, 10, {16000, -8000, 0, 100}, "kick one");
    QxSampleZone* quiet = zoneWith(r, 11, 20, {4000, -100, 50, 0}, "snare");
    r.multiNormalize();
    // The loudest sample across all zones, 16000, sets one factor for every zone. In the quiet
    // zone 4000 × (32439.33 / 16000) truncates to 8109.
    const double f = 32439.33 / 16000.0;
    EXPECT_EQ(loud->sample.left[0], short(std::trunc(16000 * f)));
    EXPECT_EQ(quiet->sample.left[0], short(std::trunc(4000 * f))) << "relative levels stay";
    EXPECT_EQ(quiet->sample.left[4], quiet->sample.left[0]) << "the guard is scaled along";

    // The text is matched against zone names: "kick" picks only "kick one", and empty text picks
    // every zone.
    r.selectByText("kick");
    EXPECT_EQ(loud->selected, 1);
    EXPECT_EQ(quiet->selected, 0);
    r.selectByText("");
    EXPECT_EQ(quiet->selected, 1);

    // moveZones shifts both ends of each range by 12, so 0–10 becomes 12–22 and 11–20 becomes
    // 23–32. The root key moves along to 23, and moveRootNotes then takes it to 22.
    r.moveZones(12);
    EXPECT_EQ(ranges(r), (std::vector<std::pair<int, int>>{{12, 22}, {23, 32}}));
    EXPECT_EQ(quiet->rootKey, 23);
    r.moveRootNotes(-1);
    EXPECT_EQ(quiet->rootKey, 22);
    r.setTuneAll(0.25f);
    r.setLoop(true);
    EXPECT_EQ(loud->tune, 0.25f);
    EXPECT_EQ(quiet->sample.loopOn, 1);

    loud->sample.loopEnd = 2;
    quiet->sample.loopEnd = 400; // past the sample: crop must not lengthen it
    // crop cuts each sample to its loop end, so the loud zone goes from four samples to two.
    r.crop();
    EXPECT_EQ(loud->sample.length, 2);
    EXPECT_EQ(quiet->sample.length, 4);

    // setLoopAll moves every other zone to its own next rising crossing after the model's points.
    QxRompler z;
    // The other zone rises from -1 to 2 between indices 2 and 3, and from -1 to 3 between 4 and 5.
    // Searching after the model's points 1 and 4 gives loop start 3 and loop end 5, each the first
    // sample past its crossing.
    QxSampleZone* model = zoneWith(z, 0, 0, {0, 0, 0, 0, 0, 0}, "m");
    QxSampleZone* other = zoneWith(z, 1, 1, {-1, -1, -1, 2, -1, 3, 3}, "o");
    model->sample.loopStart = 1;
    model->sample.loopEnd = 4;
    other->sample.loopEnd = 7;
    z.setLoopAll(model);
    EXPECT_EQ(other->sample.loopStart, 3);
    EXPECT_EQ(other->sample.loopEnd, 5);
    EXPECT_EQ(model->sample.loopStart, 1);
}

TEST(Rompler, RomFilesRoundTripWithEmbeddedSamples) {
    PrefsScope prefs;
    AudioTempDir dir;
    QxRompler r;
    QxSampleZone* z = zoneWith(r, 30, 40, {1, -2, 3, -4, 5, -6, 7}, "first");
    z->velocityLow = 5;
    z->rootKey = 35;
    z->zoneValue = 9;
    z->tune = -0.5f;
    z->sample.loopStart = 2;
    z->sample.loopEnd = 6;
    z->sample.loopOn = 1;
    zoneWith(r, 41, 60, {100, 200}, "second")->sample.sampleRate = 48000.0f;
    r.romFlag = 1;
    const std::string path = dir.path("Grand Piano.qxr");
    // The samples are embedded in the file during the save, since the zones have no files to refer
    // to. Each zone's embed flag is put back afterwards.
    ASSERT_TRUE(r.saveQxRom(path.c_str()));
    EXPECT_EQ(z->sample.embedSamples, 0) << "the flags go back after saving";

    const std::vector<uint8_t> bytes = readBytes(path);
    ASSERT_EQ(bytes.size() % 4, 0u);
    // The file is a whole number of 32-bit words, and its first word counts all of them.
    uint32_t header[5];
    std::memcpy(header, bytes.data(), sizeof header);
    EXPECT_EQ(header[0], bytes.size() / 4);
    EXPECT_EQ(header[2], std::bit_cast<uint32_t>(1.0f)) << "the tempo word carries the ROM flag";
    EXPECT_EQ(header[3], std::bit_cast<uint32_t>(44100.0f));
    EXPECT_EQ(header[4], kQxMagicPlain);

    QxRompler back;
    ASSERT_TRUE(back.loadQxRom(path.c_str()));
    // The preset name comes from the file name without its extension. velocityHigh, never set,
    // reads back as 127.
    EXPECT_EQ(back.presetName, "Grand Piano");
    EXPECT_EQ(back.romFlag, 1);
    ASSERT_EQ(back.zones.size(), 2u);
    const QxSampleZone* b = back.zones[0];
    EXPECT_EQ(std::tie(b->keyLow, b->keyHigh, b->velocityLow, b->velocityHigh, b->rootKey, b->zoneValue),
              std::make_tuple(30, 40, 5, 127, 35, 9));
    EXPECT_EQ(b->tune, -0.5f);
    EXPECT_EQ(b->sample.length, 7);
    EXPECT_EQ(std::vector<short>(b->sample.left, b->sample.left + 7),
              (std::vector<short>{1, -2, 3, -4, 5, -6, 7}));
    EXPECT_EQ(b->sample.name, "first");
    EXPECT_EQ(b->sample.loopEnd, 6);
    EXPECT_EQ(back.zones[1]->sample.sampleRate, 48000.0f);

    // The same body inside a memory chunk.
    const std::vector<uint32_t> words = writeWords(r);
    QxRompler fromChunk;
    WordChunk in(words);
    EXPECT_EQ(fromChunk.read(in.chunk, false), 1);
    EXPECT_EQ(fromChunk.zones.size(), 2u);
    EXPECT_EQ(fromChunk.romFlag, 0) << "a memory chunk's tempo is not 1.0";
}

TEST(Rompler, RefusedRomFilesLeaveTheZones) {
    PrefsScope prefs;
    AudioTempDir dir;
    QxRompler source;
    zoneWith(source, 0, 10, std::vector<short>(300, 7), "a");
    zoneWith(source, 11, 20, std::vector<short>(300, 8), "b");
    // A good file with two 300-sample zones; each broken file below is cut from it or patched.
    const std::string good = dir.path("good.qxr");
    ASSERT_TRUE(source.saveQxRom(good.c_str()));
    const std::vector<uint8_t> bytes = readBytes(good);

    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    files.push_back({"missing", {}});
    files.push_back(
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', 0, 0, 0, 0, 0, 0, 0, 0}});
    // Cuts at one word short, at half, and at 28 bytes, which is the five header words and two
    // more. Word 0 is rewritten to the cut length, so the header by itself agrees with the
    // shortened file.
    for (size_t cut : {bytes.size() - 4, bytes.size() / 2, size_t(28)}) {
        std::vector<uint8_t> b(bytes.begin(), bytes.begin() + long(cut));
        const uint32_t words = uint32_t(b.size() / 4);
        std::memcpy(b.data(), &words, 4); // a consistent header over a body cut short
        files.push_back({"cut at " + std::to_string(cut), b});
    }
    std::vector<uint8_t> forged = bytes;
    // Byte 20 is the word right after the five header words. It becomes 268435456, a zone count
    // far beyond what this file holds.
    const uint32_t count = 0x10000000u;
    std::memcpy(forged.data() + 20, &count, 4);
    files.push_back({"zone count", forged});

    for (const auto& [what, content] : files) {
        const std::string path = dir.path("bad.qxr");
        // The previous case's file is removed first. That way the missing case really has no file,
        // and every other case reads only its own bytes.
        std::filesystem::remove(path);
        if (!content.empty()) writeBytes(path, content);
        qxsys::ScriptedAlerts alerts;
        QxRompler r;
        zoneWith(r, 1, 2, {5, 5}, "kept");
        r.presetName = "Mine";
        EXPECT_FALSE(r.loadQxRom(path.c_str())) << what;
        ASSERT_EQ(r.zones.size(), 1u) << what;
        EXPECT_EQ(r.zones[0]->sample.name, "kept");
        EXPECT_EQ(r.presetName, "Mine");
        bool named = false;
        for (const auto& req : alerts.requests())
            named |= req.message == "loading ROM file from " + path + " failed";
        EXPECT_TRUE(named) << what;
    }
}

TEST(Rompler, ZonesWhoseSampleFileIsMissingStay) {
    AudioTempDir dir;
    const std::string path = dir.path("there.wav");
    ASSERT_TRUE(writeSignal(path, {sine(100, 10, 0.5f)}, 44100));
    QxRompler r;
    // Both zones refer to the same file by path. The chunk records the path, then the file is
    // removed before reading.
    r.addZone(0, 10, path.c_str());
    r.addZone(11, 20, path.c_str());
    const std::vector<uint32_t> words = writeWords(r);
    std::filesystem::remove(path);

    qxsys::ScriptedAlerts alerts;
    QxRompler back;
    WordChunk in(words);
    // The read still succeeds with both zones, each keeping its path and coming back with length
    // 0. Two alerts are raised for the two zones.
    EXPECT_EQ(back.read(in.chunk, false), 1);
    ASSERT_EQ(back.zones.size(), 2u);
    EXPECT_EQ(back.zones[1]->sample.path, path);
    EXPECT_EQ(back.zones[1]->sample.length, 0);
    ASSERT_EQ(alerts.count(), 2u);
    EXPECT_EQ(alerts.requests()[0].message, "TODO CHUNK ERROR");

    // Reloading from another folder finds the samples by name; the missing ones are listed.
    AudioTempDir other;
    ASSERT_TRUE(writeSignal(other.path("there.WAV"), {sine(80, 10, 0.5f)}, 44100));
    // A zone with no file at all, named gone, is added to see how reaload reports what it cannot
    // find.
    QxSampleZone* lost = back.addZone(30, 30, nullptr);
    lost->sample.name = "gone";
    std::string missing;
    // reaload looks in the folder for each zone's name with .WAV added. there.WAV serves both
    // zones at 80 samples, and the name not found is listed as a full path followed by a newline.
    back.reaload(other.path("").c_str(), missing);
    EXPECT_EQ(back.zones[0]->sample.length, 80);
    EXPECT_EQ(back.zones[1]->sample.length, 80);
    EXPECT_EQ(missing, other.path("gone.WAV") + "\n");
}

TEST(Rompler, ExtractsEverySampleAsAWavFile) {
    AudioTempDir dir;
    QxRompler r;
    zoneWith(r, 0, 0, {100, 200, 300}, "one");
    zoneWith(r, 1, 1, {-100, -200}, "two");
    // Each zone's sample is written into the folder under its name plus .wav, one frame per
    // sample.
    r.extractFiles(dir.path("").c_str());
    EXPECT_EQ(readWithSndfile(dir.path("one.wav")).frames, 3);
    EXPECT_EQ(readWithSndfile(dir.path("two.wav")).frames, 2);
}
