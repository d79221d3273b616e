// The plug-in state chunk: round trips, the compressed form against zlib itself, older body
// versions, and hostile chunks that must be refused with the old state intact.
#include <zlib.h>

#include <random>

#include "T2StateBody.h"
#include "state_test_support.h"

namespace {

// Fixture whose clients are built once for the whole suite. Tests only read rich, and they hand
// fresh only loads that must be refused. Sharing the two clients across tests stays sound only
// while both rules hold.
class StateChunk : public ::testing::Test {
protected:
    // The home and the recording host are created, and the host's transport set, before any client
    // is made. Each client's unique_ptr is released, so these raw statics own the clients until
    // TearDownTestSuite.
    static void SetUpTestSuite() {
        home = new PluginTestHome;
        host = new RecordingHost;
        host->setTransport(true, 0.0);
        rich = makeClient().release();
        populate(*rich);
        fresh = makeClient().release();
    }
    // Clients are deleted before the host and home they were made under, the reverse of the
    // creation order.
    static void TearDownTestSuite() {
        delete rich;
        delete fresh;
        delete host;
        delete home;
    }
    static PluginTestHome* home;
    static RecordingHost* host;
    static QxUniClient* rich;  // populated, never changed by the tests
    static QxUniClient* fresh; // the target of refused loads: it must never change
};
PluginTestHome* StateChunk::home = nullptr;
RecordingHost* StateChunk::host = nullptr;
QxUniClient* StateChunk::rich = nullptr;
QxUniClient* StateChunk::fresh = nullptr;

// Feeds blocks of 256 stereo samples through the client and appends each block's left, then right,
// output to out. The input depends only on block and sample index; for example, block 1, sample 0
// uses phase 256 on both channels. Two clients with equal state should therefore give equal
// vectors.
void render(QxUniClient& c, std::vector<float>& out, int blocks) {
    std::vector<float> l(256), r(256);
    for (int b = 0; b < blocks; ++b) {
        for (int i = 0; i < 256; ++i) {
            l[i] = 0.5f * std::sin(0.01f * static_cast<float>(b * 256 + i));
            r[i] = 0.25f * std::cos(0.013f * static_cast<float>(b * 256 + i));
        }
        float* in[2] = {l.data(), r.data()};
        // The same arrays serve as input and output, so the client processes in place and l and r
        // hold the result afterwards.
        c.processReplacing(in, in, 256);
        out.insert(out.end(), l.begin(), l.end());
        out.insert(out.end(), r.begin(), r.end());
    }
}

TEST_F(StateChunk, RoundTripRestoresEverythingAndGivesTheSameBytesAndAudio) {
    // The host chunk's word 0 holds its own length in words, and word 4 marks the compressed form.
    // More than seven words are required before those header indexes are read.
    const std::vector<uint32_t> saved = hostState(*rich);
    ASSERT_GT(saved.size(), 7u);
    EXPECT_EQ(saved[0], saved.size());
    EXPECT_EQ(saved[4], kQxMagicCompressed);

    auto copy = makeClient();
    ASSERT_TRUE(loadWords(*copy, saved));
    // Saving the loaded copy must reproduce the exact word sequence, not just equal fields.
    EXPECT_EQ(hostState(*copy), saved);
    {
        // The plain forms are compared word by word so that a mismatch is reported at its word
        // index. A difference inside the compressed stream could not be located that way.
        const auto p1 = savedState(*rich, true, false);
        const auto p2 = savedState(*copy, true, false);
        for (size_t i = 0; i < std::min(p1.size(), p2.size()); ++i)
            if (p1[i] != p2[i])
                ADD_FAILURE() << "word " << i << " of " << p1.size() << ": " << p1[i] << " vs " << p2[i];
    }

    // zones land in slots 0, 1, ... in the order written, keeping their ids
    const T2ZoneContainer& k = copy->engine.patterns[0][2];
    // populate gave pattern 0, lane 2, (0 + 2 + 0) % 3 = 2 zones. The second zone starts at 1 * 4
    // = 4, and nextId reached 3 after two increments.
    ASSERT_EQ(k.getNumZones(), 2);
    EXPECT_EQ(k.zones[0].id, rich->engine.patterns[0][2].zones[0].id);
    EXPECT_EQ(k.zones[1].start, 4u);
    EXPECT_EQ(k.zones[1].params[3].steps[5], rich->engine.patterns[0][2].zones[1].params[3].steps[5]);
    EXPECT_EQ(k.nextId, 3u);
    // populate reverses the effect order, so the first slot holds the last lane, 13.
    EXPECT_EQ(copy->engine.fxOrder[0], 13);
    EXPECT_EQ(copy->engine.fxEnable[3].load(), 0.0f);
    EXPECT_EQ(copy->engine.playingPattern(), 2);
    // Pattern 2 reads back as 2/12 + 1/24, the middle of its twelfth of the parameter range.
    EXPECT_FLOAT_EQ(copy->getParameter(kT2Pattern), 2 * 0.083333336f + 0.041666668f);
    // populate set loopEnd[p] = 8 + p, so pattern 11 ends at 19.
    EXPECT_EQ(copy->engine.loopEnd[11], 19);
    EXPECT_FLOAT_EQ(copy->getParameter(kT2DryWet), 0.8f);
    EXPECT_FLOAT_EQ(copy->engine.swing.load(), 0.25f);
    EXPECT_EQ(copy->globalMixer.mode.load(), 2);
    EXPECT_EQ(copy->currentPresetName, "Rich State");
    EXPECT_EQ(copy->patternTrig, 3);
    EXPECT_EQ(copy->midiPerZone, 1);
    EXPECT_EQ(copy->automationValues[98], 1.0f);
    EXPECT_TRUE(copy->getClientEditor()->guiHelper.getEffectColor(4) == s_T2AllColors[17]);
    EXPECT_EQ(copy->getClientEditor()->guiHelper.currentLane, 5);
    EXPECT_EQ(copy->getClientEditor()->guiHelper.selectedParam[5], 3);
    ASSERT_EQ(copy->midiRemotes[7].size(), 2u);
    // The second assignment pushed onto controller 7 must come back in second place, with all five
    // fields intact.
    EXPECT_EQ(copy->midiRemotes[7][1], (T2RemoteConnection{2, 4, 1, 2, 3}));
    EXPECT_EQ(copy->midiRemotes[1].size(), 1u);

    // the same state in a third object plays the same sound as the copy
    auto other = makeClient();
    // A third client loaded from the same words must produce the same audio as the copy. This
    // shows that the state alone fixes the sound.
    ASSERT_TRUE(loadWords(*other, saved));
    std::vector<float> a, b;
    render(*copy, a, 40);
    render(*other, b, 40);
    // Each vector holds 40 * 256 * 2 = 20480 samples, and every one must match exactly.
    EXPECT_EQ(a, b);
}

TEST_F(StateChunk, CompressedBodyInflatesWithZlibToThePlainBody) {
    const std::vector<uint32_t> packed = savedState(*rich, true, true);
    const std::vector<uint32_t> plain = savedState(*rich, true, false);
    ASSERT_EQ(packed[4], kQxMagicCompressed);
    ASSERT_EQ(plain[4], kQxMagicPlain);
    EXPECT_EQ(plain[0], plain.size());
    // In the compressed form, word 5 holds the plain body's length in bytes: every word after the
    // 5-word header, times 4.
    EXPECT_EQ(packed[5], (plain.size() - 5) * 4);

    std::vector<uint32_t> body(plain.size() - 5);
    uLongf length = static_cast<uLongf>(body.size() * 4);
    // The zlib stream begins at word 6, after the header and the length word.
    const auto* stream = reinterpret_cast<const Bytef*>(packed.data() + 6);
    // The output buffer is exactly the plain body's size, so a stream that inflates to more fails
    // here rather than passing.
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(body.data()), &length, stream, (packed.size() - 6) * 4),
              Z_OK);
    EXPECT_EQ(length, body.size() * 4);
    EXPECT_TRUE(std::equal(body.begin(), body.end(), plain.begin() + 5));
    // The inflated body must begin with the same head that bodyOfVersion writes: 5, body version
    // 24, 0, and the product id.
    EXPECT_EQ(body[0], 5u);
    EXPECT_EQ(body[1], 24u);
    EXPECT_EQ(body[3], 554534u);

    // a plain state loads too and writes the same compressed bytes
    auto copy = makeClient();
    // A plain state is accepted, and saving it again must give byte-identical compressed words.
    // This means compression depends only on the body.
    ASSERT_TRUE(loadWords(*copy, plain));
    EXPECT_EQ(savedState(*copy, true, true), packed);
}

// A body of an older version, written piece by piece as that version did.
std::vector<uint32_t> bodyOfVersion(QxUniClient& source, int32_t version, int32_t settingsFlag) {
    // Writes the body twice: first in counting mode, to learn the length n, then into a buffer of
    // n words behind a 5-word header. Every field is fixed except those chosen by version and
    // settingsFlag.
    QxChunk chunk;
    auto write = [&](QxChunk& c) {
        c.addInt(5);
        c.addInt(version);
        c.addInt(0);
        c.addInt(kT2StateProductId);
        source.engine.write(c);
        for (int i = 0; i < 14; ++i) {
            c.addInt(1);
            c.addInt(-1);
        }
        c.addInt(2);
        c.addInt(3);
        c.addFloat(0.5f);
        c.addFloat(0.125f);
        c.addFloat(1.0f);
        c.addFloat(2.0f);
        c.addString("Old One");
        // Versions below 19 end after the preset name, with no settings, automation or map.
        if (version < 19) return;
        c.addInt(settingsFlag);
        if (settingsFlag) {
            for (int v : {5, 0, 1, 0, 0, 4, 1}) c.addInt(v);
            if (version >= 22) c.addInt(1);
            c.addFloat(1.0f);
            if (version >= 20)
                for (int i = 0; i < 14; ++i) c.addInt(i == 0 ? 45 : 9);
            // The number of automation floats depends on version: 103 for 22, 117 for 23, 119 from
            // 24 on, and none before 22.
            const int n = version == 22 ? 103 : version == 23 ? 117 : version >= 24 ? 119 : 0;
            for (int i = 0; i < n; ++i) c.addFloat(0.5f);
        }
        // Only version 21 carries these 115 extra words, and the loader must skip past them.
        if (version == 21)
            for (int i = 0; i < 115; ++i) c.addInt(77);
        // The map record is 101, 0, one six-word assignment on controller 9, then -2 as its end
        // mark.
        c.addInt(101);
        c.addInt(0);
        for (int v : {9, -1, -1, -1, 50, -1}) c.addInt(v);
        c.addInt(-2);
    };
    // The counting pass starts at word 5, so the cursor afterwards is the total length, header
    // included.
    chunk.setCursor(5);
    write(chunk);
    // A new chunk counts by default. Switching it off makes the second pass store words into the
    // adopted buffer.
    chunk.setCounting(false);
    const uint32_t n = chunk.getCursor();
    chunk.adoptBuffer(QxChunk::allocateWords(n), n);
    chunk.setCursor(0);
    chunk.addInt(static_cast<int>(n));
    // The header's second word is always 24. The body's own version word is written inside
    // write(), at word 6.
    chunk.addInt(24);
    chunk.addFloat(120.0f);
    chunk.addFloat(44100.0f);
    chunk.addInt(static_cast<int>(kQxMagicPlain));
    write(chunk);
    return std::vector<uint32_t>(chunk.getBuffer(), chunk.getBuffer() + n);
}

// Each row states what a body of that version must yield. 16 is refused, 17 and 18 load without
// settings or map, 19 adds settings and map, 20 adds colours, and 22 to 24 add prioritize and 103,
// 117 or 119 automation values.
TEST_F(StateChunk, OlderBodyVersionsReadWhatTheyHold) {
    struct Case {
        int32_t version;
        int32_t settingsFlag;
        bool loads;
        bool settingsRead;
        bool prioritizeRead;
        bool coloursRead;
        int automationRead;
        bool mapRead;
    };
    const Case cases[] = {
        {16, 1, false, false, false, false, 0, false}, {17, 1, true, false, false, false, 0, false},
        {18, 1, true, false, false, false, 0, false},  {19, 1, true, true, false, false, 0, true},
        {20, 1, true, true, false, true, 0, true},     {21, 1, true, true, false, true, 0, true},
        {21, 0, true, false, false, false, 0, true},   {22, 1, true, true, true, true, 103, true},
        {23, 1, true, true, true, true, 117, true},    {24, 1, true, true, true, true, 119, true},
    };
    auto target = makeClient();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " settings " << c.settingsFlag);
        // Sentinels are reset before every case so that each expectation sees only what that
        // case's load wrote.
        target->currentPresetName = "Before";
        target->patternTrig = 1;
        target->prioritizeAutomation = 0;
        target->ccRecallLock = 0;
        for (auto& a : target->automationValues) a = -1.0f;
        for (auto& list : target->midiRemotes) list.clear();
        target->midiRemotes[3].push_back({-1, -1, -1, 20, -1});
        target->getClientEditor()->guiHelper.setEffectColor(0, s_T2AllColors[5]);

        // takeHostValues is false here. A refused load must leave every sentinel below untouched.
        EXPECT_EQ(loadWords(*target, bodyOfVersion(*rich, c.version, c.settingsFlag), false), c.loads);
        EXPECT_EQ(target->currentPresetName, c.loads ? "Old One" : "Before");
        EXPECT_EQ(target->patternTrig, c.settingsRead ? 4 : 1);
        EXPECT_EQ(target->prioritizeAutomation, c.prioritizeRead ? 1 : 0);
        // index 45 lies outside the table and gives its first colour
        EXPECT_EQ(target->getClientEditor()->guiHelper.getEffectColor(0) == s_T2AllColors[0], c.coloursRead);
        int read = 0;
        // Counts slots 4 to 122 that hold 0.5, the value of every written automation float. That
        // is 119 slots, enough for the largest count.
        for (int i = 4; i < 123; ++i) read += target->automationValues[i] == 0.5f ? 1 : 0;
        EXPECT_EQ(read, c.automationRead);
        EXPECT_EQ(target->midiRemotes[9].size(), c.mapRead ? 1u : 0u);
        // A loaded map replaces the old one rather than merging, so controller 3's sentinel entry
        // disappears.
        EXPECT_EQ(target->midiRemotes[3].size(), c.mapRead ? 0u : 1u);
        if (c.loads) {
            // These come from fields that every version writes before the name: 3 for the mixer
            // mode and 0.125 for swing.
            EXPECT_EQ(target->globalMixer.mode.load(), 3);
            EXPECT_FLOAT_EQ(target->engine.swing.load(), 0.125f);
        }
    }
}

TEST_F(StateChunk, RecallLockKeepsTheAssignmentsUnlessTheHostLoads) {
    std::vector<uint32_t> words = bodyOfVersion(*rich, 24, 1);
    auto c = makeClient();
    c->ccRecallLock = 1;
    c->midiRemotes[3].push_back({-1, -1, -1, 20, -1});
    // in this body ccRecallLock is 0: the map is always replaced
    ASSERT_TRUE(loadWords(*c, words, false));
    EXPECT_TRUE(c->midiRemotes[3].empty());

    // a state without settings keeps the object's lock
    auto noSettings = bodyOfVersion(*rich, 24, 0);
    c->ccRecallLock = 1;
    c->midiRemotes[3].push_back({-1, -1, -1, 20, -1});
    // With no settings in the body, the object's own lock 1 stays in force and the map survives
    // while host values are not taken.
    ASSERT_TRUE(loadWords(*c, noSettings, false));
    EXPECT_EQ(c->midiRemotes[3].size(), 1u);
    // Passing takeHostValues true replaces the map despite the lock.
    ASSERT_TRUE(loadWords(*c, noSettings, true));
    EXPECT_TRUE(c->midiRemotes[3].empty());
}

TEST_F(StateChunk, ZonesAreCompactedAndOldModulationAttributesExchanged) {
    auto source = makeClient();
    T2ZoneContainer& k = source->engine.patterns[0][10];
    // Zones sit in slots 5 and 9 with ids 3 and 7, and attributes 1 and 2 set to 4 and 6 on the
    // first.
    k.zones[5] = T2ZoneData(0, 1, 3);
    k.zones[9] = T2ZoneData(2, 3, 7);
    k.zones[5].attributes[1] = 4;
    k.zones[5].attributes[2] = 6;
    // A plain state without settings, so word 9 is the engine section's first word: header 5 plus
    // body head 4.
    std::vector<uint32_t> words = savedState(*source, false, false);

    auto target = makeClient();
    ASSERT_TRUE(loadWords(*target, words));
    const T2ZoneContainer& r = target->engine.patterns[0][10];
    // The zones move to slots 0 and 1 in the order they were written, keeping their ids. nextId
    // becomes 8, one above the highest id.
    EXPECT_EQ(r.zones[0].id, 3u);
    EXPECT_EQ(r.zones[1].id, 7u);
    EXPECT_EQ(r.nextId, 8u);
    EXPECT_EQ(r.zones[0].attributes[1], 4);

    words[9] = 11; // the engine section's version word: an older engine
    ASSERT_TRUE(loadWords(*target, words));
    // Under engine version 11, attributes 1 and 2 are read swapped: 6 and 4 instead of 4 and 6.
    EXPECT_EQ(target->engine.patterns[0][10].zones[0].attributes[1], 6);
    EXPECT_EQ(target->engine.patterns[0][10].zones[0].attributes[2], 4);
}

TEST_F(StateChunk, PresetVersion17ReadsShortLanesAndKeepsTheSlopeFields) {
    // one lane with one zone; every lane record shrinks by two words per parameter lane
    auto source = makeClient();
    T2ZoneData& z = source->engine.patterns[0][0].zones[0];
    z = T2ZoneData(0, 3, 1);
    z.params[0].value = 0.7f;
    QxChunk chunk;
    chunk.setPresetVersion(17);
    chunk.setCursor(0);
    // A new chunk counts, so this pass only measures the lane record and leaves the cursor at its
    // length.
    source->engine.patterns[0][0].write(chunk); // counting
    std::vector<uint32_t> lane;
    {
        QxChunk w;
        w.setCounting(false);
        w.adoptBuffer(QxChunk::allocateWords(chunk.getCursor()), chunk.getCursor());
        source->engine.patterns[0][0].write(w);
        lane.assign(w.getBuffer(), w.getBuffer() + w.getCursor());
    }
    // drop words 11 and 12 of each 45-word lane record: count, start, end, flag, then 8 x (45 + 1)
    std::vector<uint32_t> old(lane.begin(), lane.begin() + 4);
    // Each of 8 records is 46 words, starting after 4 head words. Words 11 and 12 of each are
    // dropped; for k = 1, the record spans lane[50..95] and lane[61] and lane[62] go.
    for (int k = 0; k < 8; ++k) {
        const auto first = lane.begin() + 4 + k * 46;
        old.insert(old.end(), first, first + 11);
        old.insert(old.end(), first + 13, first + 46);
    }
    // The container's closing word is copied after the shortened records.
    old.push_back(lane.back()); // id
    auto target = makeClient();
    T2ZoneContainer& k = target->engine.patterns[0][0];
    // This value is set before the read. The version 17 record has no slope words, so the read
    // must leave it alone.
    k.zones[0].params[0].slopeTarget = 0.9f;
    QxChunk r(old.data(), old.size() * 4);
    r.setPresetVersion(17);
    ASSERT_TRUE(k.read(r, false));
    // The reader must consume exactly the shortened words, neither running past the end nor
    // stopping early.
    EXPECT_FALSE(r.hasOverrun());
    EXPECT_EQ(r.getCursor(), old.size());
    EXPECT_FLOAT_EQ(k.zones[0].params[0].value, 0.7f);
    EXPECT_FLOAT_EQ(k.zones[0].params[0].slopeTarget, 0.9f);
}

// ---- hostile input ----

TEST_F(StateChunk, TruncatedStatesAreRefusedWithTheOldStateIntact) {
    const std::vector<uint32_t> before = hostState(*fresh);
    const std::vector<uint32_t> packed = savedState(*rich, true, true);
    const std::vector<uint32_t> plain = savedState(*rich, true, false);
    // Truncates to n words. With patchSize, word 0 is rewritten to n so that the header's length
    // check passes and the body's own checks must catch the cut.
    auto check = [&](std::vector<uint32_t> words, size_t n, bool patchSize) {
        words.resize(n);
        if (patchSize && n > 0) words[0] = static_cast<uint32_t>(n);
        EXPECT_FALSE(loadWords(*fresh, words)) << n;
    };
    // every word boundary near both ends, a sample in between; the last word may only hold
    // the stream's padding
    auto next = [](size_t n, size_t size, size_t stride) {
        // Steps one word at a time within 64 words of either end, and by stride elsewhere. For a
        // size of 1000 that gives n = 0 to 63, then 64, 81, 98 and so on.
        return n < 64 || n + 64 > size ? n + 1 : n + stride;
    };
    // Stops one short of the last packed word, since cutting only that word may remove nothing but
    // padding.
    for (size_t n = 0; n + 1 < packed.size(); n = next(n, packed.size(), 17)) {
        check(packed, n, false);
        check(packed, n, true);
    }
    for (size_t n = 0; n < plain.size(); n = next(n, plain.size(), 1499)) check(plain, n, true);
    // After every refused load, fresh must still save exactly as before.
    EXPECT_EQ(hostState(*fresh), before);
}

// A program number past the banks (setProgram without presets) and a large "Random" setting are
// values the object itself holds; refusing them lost the whole project state on restore.
TEST_F(StateChunk, UnusualSettingsTheObjectHoldsRoundTrip) {
    auto source = makeClient();
    // Program 200 lies past the banks and -2 below them; runs of 5000 and -1 are equally unusual.
    // Both values must survive a save and a load.
    for (auto [program, runs] : {std::pair{200, 5000}, {-2, -1}}) {
        source->setProgramVar(program);
        source->randomRuns = runs;
        const std::vector<uint32_t> saved = hostState(*source);
        auto copy = makeClient();
        ASSERT_TRUE(loadWords(*copy, saved)) << program;
        EXPECT_EQ(copy->getProgram(), program);
        EXPECT_EQ(copy->randomRuns, runs);
        EXPECT_EQ(hostState(*copy), saved);
    }
}

// Host changes wait for the next block; a host that saves before any block ran (an offline save,
// a stopped engine) still gets them in the state.
TEST_F(StateChunk, ChangesNotYetPlayedAreInTheSavedState) {
    auto source = makeClient();
    // The change is only queued for the next block. No block runs before the save, so the saved
    // state must already include it.
    source->setParameter(kT2Pattern, 5.0f / 11.0f);
    const std::vector<uint32_t> saved = hostState(*source);
    auto copy = makeClient();
    ASSERT_TRUE(loadWords(*copy, saved));
    EXPECT_EQ(copy->engine.playingPattern(), 5);
}

TEST_F(StateChunk, OutOfRangeFieldsAreRefused) {
    const std::vector<uint32_t> before = hostState(*fresh);
    const std::vector<uint32_t> plain = savedState(*rich, true, false);
    // find the sections from the end: map record, then settings, then the name
    const size_t n = plain.size();
    // The engine section starts after the 5 header words and the 4 words of body head.
    const size_t engineStart = 9; // header 5, body head 4
    struct Patch {
        const char* what;
        size_t index;
        uint32_t value;
    };
    // Three words of map framing plus six per assignment. rich has three assignments, two on
    // controller 7 and one on controller 1.
    const size_t mapStart = n - (3 + 3 * 6); // three assignments
    const Patch patches[] = {
        {"lane count above 32", engineStart + 1, 33},
        {"lane count below -1", engineStart + 1, static_cast<uint32_t>(-7)},
        {"huge lane count", engineStart + 1, 0x7FFFFFFF},
        {"map controller above 127", mapStart + 2, 128},
        {"map controller negative", mapStart + 2, static_cast<uint32_t>(-5)},
        {"map lane above 13", mapStart + 2 + 2, 14},
        {"map kind above 10", mapStart + 2 + 5, 11},
        {"map without end", n - 1, 7},
        {"body version below 17", 6, 16},
        {"other product", 8, 554535},
    };
    // Each patch is applied to its own copy, so every load fails for exactly one reason.
    for (const Patch& p : patches) {
        std::vector<uint32_t> words = plain;
        words[p.index] = p.value;
        EXPECT_FALSE(loadWords(*fresh, words)) << p.what;
    }
    EXPECT_EQ(hostState(*fresh), before);
}

TEST_F(StateChunk, FlippedBytesNeverCrashAndRefusalsChangeNothing) {
    const std::vector<uint32_t> packed = savedState(*rich, true, true);
    const std::vector<uint32_t> plain = savedState(*rich, true, false);
    // A fixed seed makes the same flips happen on every run, so a failing round can be reproduced.
    std::mt19937 random(1234);
    auto target = makeClient();
    for (int round = 0; round < 24; ++round) {
        std::vector<uint32_t> words = round % 2 ? packed : plain;
        auto* bytes = reinterpret_cast<uint8_t*>(words.data());
        const size_t size = words.size() * 4;
        // leave the header alone half the time, so the body's own checks are reached
        const size_t from = round % 4 < 2 ? 20 : 0;
        for (int flip = 0; flip < 4; ++flip) {
            // Flips one random bit in a byte chosen from [from, size). Four flips are made per
            // round.
            const size_t at = from + random() % (size - from);
            bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8));
        }
        const std::vector<uint32_t> before = hostState(*target);
        // Only refused loads are checked for an unchanged state. An accepted corrupted load may
        // change the target, and it must simply not crash.
        if (!loadWords(*target, words)) {
            EXPECT_EQ(hostState(*target), before) << round;
        }
    }
}

TEST_F(StateChunk, ByteReaderRefusesGarbageAndOversizedInflation) {
    auto body = std::make_unique<T2StateBody>();
    const uint8_t junk[] = {1, 2, 3};
    // Three bytes cannot hold a header, so parsing stops with invalidHeader.
    EXPECT_EQ(t2ParseStateBytes(junk, sizeof(junk), *body), T2StateResult::invalidHeader);
    std::vector<uint32_t> packed = savedState(*rich, true, true);
    // The declared body length is far beyond what the stream can inflate to, so parsing must fail
    // as badCompression rather than allocate or read past the data.
    packed[5] = 0x7FFFFFF0; // claims a huge body
    EXPECT_EQ(t2ParseStateBytes(packed.data(), packed.size() * 4, *body), T2StateResult::badCompression);
    std::vector<uint32_t> plain = savedState(*rich, true, false);
    auto parsed = std::make_unique<T2StateBody>();
    // The same parser accepts an uncompressed state and fills the body, including the preset name.
    EXPECT_EQ(t2ParseStateBytes(plain.data(), plain.size() * 4, *parsed), T2StateResult::ok);
    EXPECT_EQ(parsed->name, "Rich State");
}

} // namespace
