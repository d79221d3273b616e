/*
 * Tests QxChunk, QxStreamChunk and the zlib helpers. A Recorder implementing QxChunkableClass is
 * saved with saveClass or saveClassWithPath and read back with loadClass or loadClassWithPath; raw
 * word arrays are also wrapped in chunks to check readHeader, the get readers, the overrun flag
 * and decompression. The fixture sets preset version 24 and the application name, makes a
 * per-process temporary folder, and holds a qxsys::ScriptedAlerts whose count and requests show
 * which messages a failure raised. Some tests compare against files under chunk/, taken from the
 * working directory.
 */
#include "QxChunk.h"
#include "QxLIB.h"
#include "SysAlerts.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<unsigned char> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& path, const void* data, size_t n) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
}

uint32_t floatBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// Records every call; writes what its function writes and reads two ints back.
class Recorder : public QxChunkableClass {
public:
    // By default two ints are written, 17 and -2, which is what chunk/two_ints.qxc holds.
    std::function<void(QxChunk&)> writer = [](QxChunk& c) {
        c.addInt(17);
        c.addInt(-2);
    };
    int readCalls = 0;
    int a = 0, b = 0;
    std::string presetName;

    // Reads two ints and reports failure (0) when either read went past the end; the bool argument
    // is ignored.
    int read(QxChunk& chunk, bool) override {
        ++readCalls;
        a = chunk.getInt();
        b = chunk.getInt();
        return chunk.hasOverrun() ? 0 : 1;
    }
    void write(QxChunk& chunk) override { writer(chunk); }
    // Records the name that path-based loading and saving pass in.
    void setPresetName(const char* name) override { presetName = name; }
};

class ChunkTest : public ::testing::Test {
protected:
    void SetUp() override {
        // 24 is the version word these tests write in word 1 and expect to find there.
        QxLIB::setPresetVersion(24);
        QxLIB::setApplicationName("Tessaly2");
        dir = fs::temp_directory_path() / ("qx_chunk_test_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
    // Collects the alert messages, so tests can count them instead of having a dialog shown.
    qxsys::ScriptedAlerts alerts;
};

std::vector<unsigned char> bodyBytes(const QxChunk& chunk) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(chunk.getBuffer());
    // Skips the five header words (20 bytes) and stops at the cursor, which after saveClass marks
    // the end of what was written.
    return {bytes + 20, bytes + size_t(chunk.getCursor()) * 4};
}

} // namespace

TEST_F(ChunkTest, TwoIntObjectMatchesTheFixtureByteForByte) {
    Recorder object;
    QxChunk chunk;
    ASSERT_TRUE(saveClass(&object, chunk));
    // 5 header words plus two ints put the cursor at 7, so 28 bytes are compared with the fixture.
    ASSERT_EQ(chunk.getCursor(), 7u);
    const auto* bytes = reinterpret_cast<const unsigned char*>(chunk.getBuffer());
    EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 28), readFile("chunk/two_ints.qxc"));

    Recorder reader;
    ASSERT_TRUE(loadClassWithPath(&reader, "chunk/two_ints.qxc"));
    EXPECT_EQ(reader.a, 17);
    EXPECT_EQ(reader.b, -2);
    // The preset name is the file name without its folder and extension.
    EXPECT_EQ(reader.presetName, "two_ints");
}

// A null text is written like "": a zero length word and no text words.
TEST_F(ChunkTest, TextsAreLengthPrefixedAndZeroPaddedToWords) {
    struct Case {
        const char* text;
        std::vector<unsigned char> body;
        std::string back;
    };
    const Case cases[] = {
        {"abc", {3, 0, 0, 0, 'a', 'b', 'c', 0}, "abc"},
        {"abcd", {4, 0, 0, 0, 'a', 'b', 'c', 'd'}, "abcd"},
        {"", {0, 0, 0, 0}, ""},
        {nullptr, {0, 0, 0, 0}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.back);
        Recorder object;
        object.writer = [&](QxChunk& chunk) { chunk.addString(c.text); };
        QxChunk chunk;
        ASSERT_TRUE(saveClass(&object, chunk));
        EXPECT_EQ(bodyBytes(chunk), c.body);
        ASSERT_TRUE(chunk.readHeader(true));
        std::string back = "previous";
        // Reading into a std::string replaces its earlier content, including "previous" with an
        // empty text.
        EXPECT_TRUE(chunk.getString(back));
        EXPECT_EQ(back, c.back);
        EXPECT_EQ(chunk.getCursor(), chunk.getSize());
        EXPECT_FALSE(chunk.hasOverrun());
    }
}

TEST_F(ChunkTest, MixedValuesRoundTripAndCursorsAdvanceByWords) {
    Recorder object;
    // The 128-bit value uses both extreme words, so a sign or byte-order slip would change it.
    const QxBitfield128 bits{{1, 0x80000000u, 3, 0xffffffffu}};
    const unsigned char block[5] = {9, 8, 7, 6, 5};
    object.writer = [&](QxChunk& c) {
        c.addFloat(0.25f);
        c.add128Bit(bits);
        c.addBytes(block, 5);
        c.writeBytes("wxyz1234", 8);
        c.addString("tail");
    };
    QxChunk chunk;
    ASSERT_TRUE(saveClass(&object, chunk));
    ASSERT_TRUE(chunk.readHeader(true));
    EXPECT_EQ(chunk.getFloat(), 0.25f);
    EXPECT_EQ(chunk.get128Bit(), bits);
    // Reading 5 as an int shows that addBytes writes a byte count before the bytes.
    EXPECT_EQ(chunk.getInt(), 5);
    unsigned char back[5] = {};
    const uint32_t before = chunk.getCursor();
    EXPECT_EQ(chunk.getBytes(back, 5), 1u);
    // The 5 bytes take 2 words on the way back.
    EXPECT_EQ(chunk.getCursor(), before + 2);
    EXPECT_EQ(std::memcmp(back, block, 5), 0);
    char raw[8];
    // writeBytes adds no length word, so the 8 raw bytes are read back as they are.
    EXPECT_EQ(chunk.getString(raw, 8), 2);
    EXPECT_EQ(std::memcmp(raw, "wxyz1234", 8), 0);
    char text[16];
    EXPECT_EQ(chunk.getString(text), 1);
    EXPECT_STREQ(text, "tail");
    EXPECT_FALSE(chunk.hasOverrun());
}

// The stream chunk writes to its file when it goes out of scope, and patches the word count then.
// 15 = 5 header + 2 for "abc" + 2 for "a" + 6 ints.
TEST_F(ChunkTest, StreamChunkPadsFromTheTextStartAndPatchesItsWordCount) {
    const fs::path path = dir / "stream.qxc";
    {
        QxStreamChunk stream;
        ASSERT_TRUE(stream.WriteToFile(path.c_str(), false));
        stream.addString("abc");
        stream.addString("a"); // shorter than its padding: zeros, never bytes past the text
        for (int i = 0; i < 6; ++i) stream.addInt(100 + i);
    }
    const std::vector<unsigned char> file = readFile(path);
    ASSERT_EQ(file.size(), 15u * 4);
    const unsigned char expectedHead[] = {15, 0, 0, 0, 24, 0, 0, 0};
    EXPECT_EQ(std::memcmp(file.data(), expectedHead, 8), 0);
    // Padding repeats the text from its start as far as the text reaches, then uses zeros: "abc"
    // is padded with 'a', and "a" is padded with 'a', 0, 0.
    const unsigned char expectedTexts[] = {3, 0, 0, 0, 'a', 'b', 'c', 'a', 1, 0, 0, 0, 'a', 'a', 0, 0};
    EXPECT_EQ(std::memcmp(file.data() + 20, expectedTexts, sizeof expectedTexts), 0);

    QxStreamChunk reader;
    ASSERT_TRUE(reader.LoadFromFile(path.c_str()));
    char text[8];
    EXPECT_EQ(reader.getString(text), 3);
    EXPECT_STREQ(text, "abc");
    std::string second;
    EXPECT_TRUE(reader.getString(second));
    EXPECT_EQ(second, "a");
    for (int i = 0; i < 6; ++i) EXPECT_EQ(reader.getInt(), 100 + i);
    EXPECT_FALSE(reader.hasOverrun());
    // After the six ints the next read runs past the end, gives 0 and sets the flag.
    EXPECT_EQ(reader.getInt(), 0);
    EXPECT_TRUE(reader.hasOverrun());
}

TEST_F(ChunkTest, StreamChunkRefusesDescribedAndCompressedFiles) {
    const fs::path path = dir / "described.qxc";
    {
        QxStreamChunk stream;
        // The true argument writes the described form, which the stream reader must refuse.
        ASSERT_TRUE(stream.WriteToFile(path.c_str(), true));
        stream.addInt(1);
    }
    QxStreamChunk reader;
    EXPECT_FALSE(reader.LoadFromFile(path.c_str()));
    EXPECT_FALSE(reader.LoadFromFile("chunk/compressed_state.qxc"));
    // Refusing these forms raises no alert.
    EXPECT_EQ(alerts.count(), 0u);
}

// Each case runs both LoadFromFile and loadClassWithPath, so a case that raises an alert raises
// two. A file that is too short or empty is refused without a message.
TEST_F(ChunkTest, HostileFilesAreRefusedAndLeaveTheChunkAsItWas) {
    const uint32_t tooShort[3] = {3, 24, 0};
    const uint32_t wrongMagic[7] = {7, 24, floatBits(120), floatBits(44100), kQxMagicUnset, 1, 2};
    // The size word claims 9 words while the file holds 7; in the next case 2 words is less than
    // the header.
    const uint32_t sizeBeyondFile[7] = {9, 24, floatBits(120), floatBits(44100), kQxMagicPlain, 1, 2};
    const uint32_t sizeBelowHeader[7] = {2, 24, floatBits(120), floatBits(44100), kQxMagicPlain, 1, 2};
    struct Case {
        const char* name;
        const void* data;
        size_t bytes;
        size_t messages;
    };
    const Case cases[] = {
        {"short", tooShort, sizeof tooShort, 0},
        {"magic", wrongMagic, sizeof wrongMagic, 1},
        {"beyond", sizeBeyondFile, sizeof sizeBeyondFile, 1},
        {"below", sizeBelowHeader, sizeof sizeBelowHeader, 1},
        {"empty", "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir / c.name;
        writeFile(path, c.data, c.bytes);
        const size_t messagesBefore = alerts.count();

        Recorder previous;
        QxChunk chunk;
        ASSERT_TRUE(saveClass(&previous, chunk));
        const uint32_t* buffer = chunk.getBuffer();
        EXPECT_FALSE(chunk.LoadFromFile(path.c_str(), false));
        // A refused load leaves the chunk's earlier buffer and magic in place.
        EXPECT_EQ(chunk.getBuffer(), buffer);
        EXPECT_EQ(chunk.getMagic(), kQxMagicPlain);

        Recorder reader;
        EXPECT_FALSE(loadClassWithPath(&reader, path.c_str()));
        EXPECT_EQ(reader.readCalls, 0);
        EXPECT_EQ(alerts.count() - messagesBefore, 2 * c.messages);
    }
    ASSERT_GE(alerts.count(), 1u);
    // The message names the application set in SetUp, which is also used as the alert header.
    EXPECT_EQ(alerts.requests()[0].message, "\t This is no valid Tessaly2 format!");
    EXPECT_EQ(alerts.requests()[0].header, "Tessaly2");
}

TEST_F(ChunkTest, LoadClassDoesNotLetTheObjectReadABadOrEmptyChunk) {
    uint32_t words[7] = {7, 24, floatBits(120), floatBits(44100), 12345, 1, 2};
    Recorder object;
    // This chunk wraps the caller's array (the size is given in bytes) without owning it, as
    // isBorrowed confirms below.
    QxChunk wrong(words, sizeof words);
    EXPECT_FALSE(loadClass(&object, wrong));
    // A wrong magic raises one alert; an empty chunk is refused silently, and the object's read is
    // never called.
    EXPECT_EQ(alerts.count(), 1u);

    QxChunk empty;
    EXPECT_FALSE(loadClass(&object, empty));
    EXPECT_EQ(object.readCalls, 0);

    words[4] = kQxMagicPlain;
    QxChunk good(words, sizeof words);
    EXPECT_TRUE(loadClass(&object, good));
    EXPECT_EQ(object.a, 1);
    EXPECT_EQ(object.b, 2);
    EXPECT_TRUE(good.isBorrowed());
}

TEST_F(ChunkTest, HostileLengthsReadAsEmptyWithoutOverrun) {
    // After the length in word 5 only 8 bytes remain, so each length is refused: a huge one, a
    // negative one and 9.
    for (uint32_t length : {0x7fffffffu, uint32_t(-5), 9u}) {
        SCOPED_TRACE(length);
        uint32_t words[8] = {8, 24, floatBits(120), floatBits(44100), kQxMagicPlain, length, 0x64636261, 42};
        using Reader = std::function<bool(QxChunk&)>;
        const Reader readers[] = {
            [](QxChunk& c) {
                std::string s = "x";
                c.getString(s);
                return s.empty();
            },
            [](QxChunk& c) {
                char text[4] = "xyz";
                c.getString(text);
                return text[0] == 0;
            },
            [](QxChunk& c) { return c.getString() == nullptr; },
            [](QxChunk& c) {
                char text[4] = "xyz";
                return !c.getStringBounded(text, sizeof text) && text[0] == 0;
            },
        };
        for (const Reader& reader : readers) {
            QxChunk chunk(words, sizeof words);
            ASSERT_TRUE(chunk.readHeader(true));
            EXPECT_TRUE(reader(chunk));
            EXPECT_TRUE(chunk.hasOverrun());
            // Word 7 holds 42, so reading 0 shows that the overrun stops all later reads from
            // returning data.
            EXPECT_EQ(chunk.getInt(), 0); // nothing after a refused length is taken as a value
        }
    }
}

TEST_F(ChunkTest, ReadsPastTheEndGiveZerosAndSetTheOverrunFlag) {
    uint32_t words[6] = {6, 24, floatBits(120), floatBits(44100), kQxMagicPlain, 77};
    QxChunk chunk(words, sizeof words);
    ASSERT_TRUE(chunk.readHeader(true));
    int value = 0;
    EXPECT_TRUE(chunk.getInt(value));
    EXPECT_EQ(value, 77);
    EXPECT_FALSE(chunk.hasOverrun());
    EXPECT_FALSE(chunk.getInt(value));
    EXPECT_EQ(value, 0);
    EXPECT_EQ(chunk.getFloat(), 0.0f);
    unsigned char bytes[6] = {1, 1, 1, 1, 1, 1};
    chunk.getBytes(bytes, 6);
    // The bytes past the end are zeroed in the destination rather than left as they were.
    EXPECT_EQ(bytes[5], 0);
    EXPECT_TRUE(chunk.hasOverrun());

    // 16 bytes are four words, one short of the header.
    QxChunk shortChunk(words, 16);
    EXPECT_FALSE(shortChunk.readHeader(true));
}

TEST_F(ChunkTest, BoundedTextIsCutToTheBufferButConsumedWhole) {
    Recorder object;
    object.writer = [](QxChunk& c) {
        c.addString("a long program name");
        c.addInt(99);
    };
    QxChunk chunk;
    ASSERT_TRUE(saveClass(&object, chunk));
    ASSERT_TRUE(chunk.readHeader(true));
    char text[7];
    // A 7-byte buffer takes "a long" plus its terminator; false reports the cut, but the cursor
    // moves past the whole text, so 99 is read next.
    EXPECT_FALSE(chunk.getStringBounded(text, sizeof text));
    EXPECT_STREQ(text, "a long");
    EXPECT_EQ(chunk.getInt(), 99);
    EXPECT_FALSE(chunk.hasOverrun());
}

TEST_F(ChunkTest, AnObjectThatWritesMoreThanItCountedCannotOverrunTheBuffer) {
    Recorder object;
    int pass = 0;
    // The writer adds 2 strings on its first call and 40 on later ones; saveClass fails with the
    // overrun flag set rather than writing past its buffer.
    object.writer = [&](QxChunk& c) {
        ++pass;
        for (int i = 0; i < (pass == 1 ? 2 : 40); ++i) c.addString("grows in the second pass");
    };
    QxChunk chunk;
    EXPECT_FALSE(saveClass(&object, chunk));
    EXPECT_TRUE(chunk.hasOverrun());
}

TEST_F(ChunkTest, SaveToAnUnwritablePathReportsFailure) {
    Recorder object;
    const std::string path = (dir / "missing" / "x.qxc").string();
    // A missing folder makes saving fail with one alert, whose wording follows.
    EXPECT_FALSE(saveClassWithPath(&object, path.c_str()));
    ASSERT_EQ(alerts.count(), 1u);
    // the writer's reason follows the path, which is not told twice
    EXPECT_EQ(alerts.requests()[0].message, "saving preset to '" + path + "' failed: its folder '" +
                                                (dir / "missing").string() + "' does not exist");

    const std::string good = (dir / "Deep Bass.qxc").string();
    EXPECT_TRUE(saveClassWithPath(&object, good.c_str()));
    EXPECT_EQ(object.presetName, "Deep Bass");
    // Saving a Recorder through a path produces the same bytes as the fixture and passes the name
    // without its extension.
    EXPECT_EQ(readFile(good), readFile("chunk/two_ints.qxc"));
}

// --- zlib ------------------------------------------------------------------------------------

TEST(ChunkZlib, DeflatedDataInflatesWithZlibItself) {
    // A fixed seed keeps the data the same on every run. Every seventh byte is random and the rest
    // follow the index, giving data that compresses but not trivially.
    std::mt19937 random(7);
    for (size_t size : {size_t(0), size_t(1), size_t(8192), size_t(70000)}) {
        SCOPED_TRACE(size);
        std::vector<unsigned char> data(size);
        for (size_t i = 0; i < size; ++i) data[i] = static_cast<unsigned char>(i % 7 == 0 ? random() : i);
        std::vector<unsigned char> packed;
        ASSERT_TRUE(compress_memory(data.data(), data.size(), packed));
        // One spare byte lets an output longer than size show up in backSize.
        std::vector<unsigned char> back(size + 1);
        uLongf backSize = back.size();
        ASSERT_EQ(::uncompress(back.data(), &backSize, packed.data(), packed.size()), Z_OK);
        back.resize(backSize);
        EXPECT_EQ(back, data);
        EXPECT_EQ(uncompress_Memory(packed, back.data(), static_cast<unsigned int>(size)), size);
    }
}

TEST(ChunkZlib, InflateNeedsRoomForTheWholeStream) {
    std::vector<unsigned char> data(1000, 'q');
    uLongf packedSize = compressBound(data.size());
    std::vector<unsigned char> packed(packedSize);
    ASSERT_EQ(compress2(packed.data(), &packedSize, data.data(), data.size(), 9), Z_OK);
    packed.resize(packedSize);

    std::vector<unsigned char> out(1000);
    // Exact room for 1000 bytes inflates; 999 fails with kQxInflateFailed, as do empty input and
    // an empty vector.
    EXPECT_EQ(uncompress_MemoryArray(packed.data(), packedSize, out.data(), 1000), 1000u);
    EXPECT_EQ(uncompress_MemoryArray(packed.data(), packedSize, out.data(), 999), kQxInflateFailed);
    EXPECT_EQ(uncompress_MemoryArray(packed.data(), 0, out.data(), 1000), kQxInflateFailed);
    EXPECT_EQ(uncompress_Memory({}, out.data(), 1000), kQxInflateFailed);

    std::vector<unsigned char> corrupt = packed;
    corrupt[corrupt.size() / 2] ^= 0x5a;
    corrupt[corrupt.size() - 1] ^= 0xff;
    EXPECT_EQ(uncompress_MemoryArray(corrupt.data(), corrupt.size(), out.data(), 1000), kQxInflateFailed);
    // A stream cut by three bytes also fails.
    EXPECT_EQ(uncompress_MemoryArray(packed.data(), packedSize - 3, out.data(), 1000), kQxInflateFailed);

    std::vector<unsigned char> grown;
    // The last argument caps the grown output: 4096 is enough, 999 is not.
    EXPECT_TRUE(uncompress_ToVector(packed.data(), packed.size(), grown, 4096));
    EXPECT_EQ(grown, data);
    EXPECT_FALSE(uncompress_ToVector(packed.data(), packed.size(), grown, 999));
    EXPECT_FALSE(uncompress_ToVector(packed.data(), packed.size() - 3, grown, 4096));
}

namespace {

// Words of a compressed chunk around a zlib stream made by compress2 at level 9.
// `bytes` packs only the body's first bytes (a stream that is no whole number of words).
std::vector<uint32_t> compressedChunk(const std::vector<uint32_t>& body, uint32_t magic,
                                      size_t bytes = SIZE_MAX) {
    // The default SIZE_MAX means the whole body; a smaller count packs only its first bytes.
    bytes = std::min(bytes, body.size() * 4);
    uLongf packedSize = compressBound(bytes);
    std::vector<unsigned char> packed(packedSize);
    EXPECT_EQ(compress2(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(body.data()), bytes, 9),
              Z_OK);
    // The same layout as the bank helper: one word past 6 + packedSize / 4 makes room for the
    // stream and its zero padding.
    const uint32_t size = 7 + static_cast<uint32_t>(packedSize / 4);
    std::vector<uint32_t> words(size, 0);
    words[0] = size;
    words[1] = 24;
    words[2] = floatBits(120);
    words[3] = floatBits(44100);
    words[4] = magic;
    // Word 5 holds the byte count the stream inflates to.
    words[5] = static_cast<uint32_t>(bytes);
    std::memcpy(&words[6], packed.data(), packedSize);
    return words;
}

} // namespace

// 8 body words are 32 bytes; once inflated, the chunk is 5 + 8 = 13 words with a plain magic, now
// in a buffer it owns.
TEST_F(ChunkTest, ACompressedChunkFromZlibLoadsAfterDecompression) {
    std::vector<uint32_t> words = compressedChunk({17, uint32_t(-2), 0, 0, 0, 0, 0, 0}, kQxMagicCompressed);
    QxChunk chunk(words.data(), words.size() * 4);
    ASSERT_TRUE(chunk.readHeader(true));
    ASSERT_TRUE(chunk.decompress());
    EXPECT_FALSE(chunk.isBorrowed());
    EXPECT_EQ(chunk.getMagic(), kQxMagicPlain);
    EXPECT_EQ(chunk.getBuffer()[4], kQxMagicPlain);
    EXPECT_EQ(chunk.getSize(), 13u);
    Recorder object;
    EXPECT_TRUE(loadClass(&object, chunk)); // now a plain chunk
    EXPECT_EQ(object.a, 17);
    EXPECT_EQ(object.b, -2);

    std::vector<uint32_t> described = compressedChunk({1, 2}, kQxMagicCompressedWithDescription);
    QxChunk second(described.data(), described.size() * 4);
    ASSERT_TRUE(second.decompress());
    // A described compressed chunk becomes a plain chunk with a description.
    EXPECT_EQ(second.getMagic(), kQxMagicPlainWithDescription);

    QxChunk fixture;
    ASSERT_TRUE(fixture.LoadFromFile("chunk/compressed_state.qxc", true));
    ASSERT_TRUE(fixture.decompress());
    // After inflating, the cursor is on the body: its first words are 5 and 24, and its last two
    // words hold the text "abc".
    EXPECT_EQ(fixture.getInt(), 5);
    EXPECT_EQ(fixture.getInt(), 24);
    fixture.setCursor(fixture.getSize() - 2);
    std::string text;
    EXPECT_TRUE(fixture.getString(text));
    EXPECT_EQ(text, "abc");
}

// Each change must make decompress fail while leaving the borrowed buffer in place.
TEST_F(ChunkTest, DecompressRefusesCorruptOrForgedStreamsAndKeepsTheChunk) {
    const std::vector<uint32_t> good = compressedChunk(std::vector<uint32_t>(64, 3), kQxMagicCompressed);
    using Change = std::function<void(std::vector<uint32_t>&)>;
    const Change changes[] = {
        [](std::vector<uint32_t>& w) { w[8] ^= 0x00ff00ffu; },  // corrupt stream
        [](std::vector<uint32_t>& w) { w[5] += 4; },            // length longer than the stream gives
        [](std::vector<uint32_t>& w) { w[5] -= 4; },            // shorter
        [](std::vector<uint32_t>& w) { w[5] = 0xfffffff0u; },   // forged huge length
        [](std::vector<uint32_t>& w) { w[4] = kQxMagicPlain; }, // not compressed
    };
    for (const Change& change : changes) {
        std::vector<uint32_t> words = good;
        change(words);
        QxChunk chunk(words.data(), words.size() * 4);
        chunk.readHeader(true);
        EXPECT_FALSE(chunk.decompress());
        EXPECT_EQ(chunk.getBuffer(), words.data());
        EXPECT_TRUE(chunk.isBorrowed());
    }
    // complete and intact, but no whole number of words: no chunk body can be that
    std::vector<uint32_t> odd = compressedChunk(std::vector<uint32_t>(64, 3), kQxMagicCompressed, 255);
    QxChunk chunk(odd.data(), odd.size() * 4);
    chunk.readHeader(true);
    EXPECT_FALSE(chunk.decompress());
    EXPECT_TRUE(chunk.isBorrowed());
}
