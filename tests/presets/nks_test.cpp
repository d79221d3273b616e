/*
 * Checks the NKS preset writer and reader in three layers: msgpack records for sound info,
 * parameter pages and the plugin id; the well-formedness test; and whole RIFF files written with
 * writeNKS and read back through the path constructor. Expected results are built independently of
 * the code under test. str, le32, riffChunk and riffFile lay bytes out by hand, Pack writes values
 * through libmsgpack, and describe turns any packed value into compact text so a whole map
 * compares as one string. The NKSFile fixture gives each file test its own temporary folder, and
 * truncated, forged and unwritable files probe the failure paths.
 */
#include "QxChunkNKS.h"
#include "QxNKSRecords.h"
#include "runtime/services_temp_dir.h"

#include <gtest/gtest.h>
#include <msgpack.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

namespace {

// The real library's reading of one packed value, as compact text: maps {k:v,...}, arrays
// [...], strings "..", unsigned numbers, true/false. Fails the test when the bytes are not
// exactly one value.
std::string describe(const msgpack_object& o) {
    // Recurses through arrays and maps so a whole value becomes one string. Any type not listed
    // here, such as nil, negative integers, floats, binary or ext, prints as "?", so an unexpected
    // type makes a comparison fail instead of being hidden.
    switch (o.type) {
    case MSGPACK_OBJECT_BOOLEAN:
        return o.via.boolean ? "true" : "false";
    case MSGPACK_OBJECT_POSITIVE_INTEGER:
        return std::to_string(o.via.u64);
    case MSGPACK_OBJECT_STR:
        return "\"" + std::string(o.via.str.ptr, o.via.str.size) + "\"";
    case MSGPACK_OBJECT_ARRAY: {
        std::string s = "[";
        for (uint32_t i = 0; i < o.via.array.size; ++i) s += (i ? "," : "") + describe(o.via.array.ptr[i]);
        return s + "]";
    }
    case MSGPACK_OBJECT_MAP: {
        // Pairs are printed in the order they were packed, so comparing the text also checks the
        // writer's key order.
        std::string s = "{";
        for (uint32_t i = 0; i < o.via.map.size; ++i)
            s += (i ? "," : "") + describe(o.via.map.ptr[i].key) + ":" + describe(o.via.map.ptr[i].val);
        return s + "}";
    }
    default:
        return "?";
    }
}

std::string describe(const Bytes& bytes) {
    msgpack_unpacked result;
    msgpack_unpacked_init(&result);
    size_t offset = 0;
    const msgpack_unpack_return r =
        msgpack_unpack_next(&result, reinterpret_cast<const char*>(bytes.data()), bytes.size(), &offset);
    EXPECT_EQ(r, MSGPACK_UNPACK_SUCCESS);
    EXPECT_EQ(offset, bytes.size()); // one value, nothing after it
    std::string text = r == MSGPACK_UNPACK_SUCCESS ? describe(result.data) : "<none>";
    // The text is built before the unpacked zone is destroyed, because the object's strings and
    // arrays point into memory owned by that zone.
    msgpack_unpacked_destroy(&result);
    return text;
}

// Values packed by the real library, for the reader.
class Pack {
public:
    // Every builder call appends one msgpack header or scalar to a growable sbuffer. The counts
    // given to map and array must match the items that follow, or the bytes are not one complete
    // value. The reading test below passes ten to map and follows it with exactly ten key/value
    // pairs.
    Pack() {
        msgpack_sbuffer_init(&buffer);
        msgpack_packer_init(&packer, &buffer, msgpack_sbuffer_write);
    }
    ~Pack() { msgpack_sbuffer_destroy(&buffer); }
    Pack& map(size_t n) {
        msgpack_pack_map(&packer, n);
        return *this;
    }
    Pack& array(size_t n) {
        msgpack_pack_array(&packer, n);
        return *this;
    }
    Pack& str(const std::string& s) {
        msgpack_pack_str_with_body(&packer, s.data(), s.size());
        return *this;
    }
    Pack& uint(unsigned v) {
        msgpack_pack_unsigned_int(&packer, v);
        return *this;
    }
    Pack& nil() {
        msgpack_pack_nil(&packer);
        return *this;
    }
    // Copies the bytes out, so the result outlives this Pack and its buffer, which the destructor
    // frees.
    Bytes bytes() const { return Bytes(buffer.data, buffer.data + buffer.size); }

private:
    msgpack_sbuffer buffer;
    msgpack_packer packer;
};

// Hand-written msgpack string header for strings shorter than 256 bytes. Below 32 bytes it is a
// fixstr with the length in the low five bits, so "Warm Pad" (8) starts with 0xa8. Longer strings
// get str8 (0xd9) followed by one length byte.
Bytes str(const std::string& s) {
    Bytes b;
    if (s.size() < 32) {
        b.push_back(static_cast<unsigned char>(0xa0 | s.size()));
    } else {
        b.push_back(0xd9);
        b.push_back(static_cast<unsigned char>(s.size()));
    }
    b.insert(b.end(), s.begin(), s.end());
    return b;
}

// Joins the parts in the order given, which lets expected records be written as a sequence of
// header and string pieces.
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Little-endian word as RIFF stores it: 0x01020304 becomes 04 03 02 01.
Bytes le32(uint32_t v) {
    return {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
            static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
}

// One chunk laid out as writeNKS is expected to write it: the id, a size counting the payload plus
// the four-byte version word, the version, then the payload. A zero pad byte follows an odd
// payload and is not counted in the size. A 5-byte payload gives size 9 and 18 bytes in all.
Bytes riffChunk(const char* id, const Bytes& payload, uint32_t version = 1) {
    Bytes b(id, id + 4);
    b = cat({b, le32(static_cast<uint32_t>(payload.size() + 4)), le32(version), payload});
    if (payload.size() & 1) b.push_back(0);
    return b;
}

// The RIFF size counts the NIKS form type plus every chunk with its padding, which comes to the
// file length less eight.
Bytes riffFile(std::initializer_list<Bytes> chunks) {
    Bytes body = cat(chunks);
    return cat({Bytes{'R', 'I', 'F', 'F'}, le32(static_cast<uint32_t>(4 + body.size())),
                Bytes{'N', 'I', 'K', 'S'}, body});
}

// Copies the array that toBinary returned and then frees it with delete[], so the tests leak
// nothing.
Bytes toBytes(unsigned char* data, unsigned int n) {
    Bytes b(data, data + n);
    delete[] data;
    return b;
}

// toBinary stores a new array in out and returns its length in bytes.
Bytes packed(qxnks::SoundInfoChunk info) {
    unsigned char* out = nullptr;
    const unsigned int n = QxChunkNKS::toBinary(info, &out);
    return toBytes(out, n);
}

Bytes packed(std::vector<qxnks::ParameterAssignment> list) {
    unsigned char* out = nullptr;
    const unsigned int n = QxChunkNKS::toBinary(list, &out);
    return toBytes(out, n);
}

// Only id, name and section are set; every other field keeps its default, so autoname and vflag
// start out as the struct defines them.
qxnks::ParameterAssignment assignment(uint32_t id, const std::string& name, const std::string& section = "") {
    qxnks::ParameterAssignment a;
    a.id = id;
    a.name = name;
    a.section = section;
    return a;
}

// Each test gets a fresh ServicesTempDir, and path resolves file names inside it, so tests never
// see each other's files.
class NKSFile : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return dir.path(name); }
    void write(const std::string& name, const Bytes& bytes) const {
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before any later line reads it.
        std::ofstream(path(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    Bytes read(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        // The extra parentheses stop this line from parsing as a function declaration.
        return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    ServicesTempDir dir;
};

} // namespace

// A default chunk with three fields set packs as a four-entry map (0x84): the three strings in the
// order name, vendor, deviceType. bankchain is always written, here as an empty array (0x90).
// Unset fields are left out.
TEST(NKSRecords, AMinimalSoundInfoPacksFourEntries) {
    qxnks::SoundInfoChunk info;
    info.name = "Warm Pad";
    info.vendor = "Quorvix";
    info.deviceType = "FX";
    const Bytes want = cat({{0x84},
                            str("name"),
                            str("Warm Pad"),
                            str("vendor"),
                            str("Quorvix"),
                            str("deviceType"),
                            str("FX"),
                            str("bankchain"),
                            {0x90}});
    EXPECT_EQ(packed(info), want);
}

// Each type expands to one array holding the type alone plus one [type, subtype] array per
// subtype. So T with S1 and S2 gives three arrays, and U with no subtypes gives one. The uuid
// field is written under the key "UUID".
TEST(NKSRecords, AFullSoundInfoPacksInItsKeyOrder) {
    qxnks::SoundInfoChunk info;
    info.author = "Ann";
    info.name = "N";
    info.comment = "C";
    info.vendor = "V";
    info.deviceType = "D";
    info.uuid = "1234";
    info.bankchain = {"Tessaly2", "Factory"};
    info.types = {{"T", {"S1", "S2"}}, {"U", {}}};
    info.modes = {"M"};
    EXPECT_EQ(describe(packed(info)),
              "{\"author\":\"Ann\",\"name\":\"N\",\"comment\":\"C\",\"vendor\":\"V\","
              "\"deviceType\":\"D\",\"UUID\":\"1234\",\"bankchain\":[\"Tessaly2\",\"Factory\"],"
              "\"types\":[[\"T\"],[\"T\",\"S1\"],[\"T\",\"S2\"],[\"U\"]],\"modes\":[\"M\"]}");
}

// Lengths 31, 32, 255 and 256 sit on the edges between fixstr, str8 and str16. The form starts at
// byte 6: one map byte plus the five bytes of the fixstr "name".
TEST(NKSRecords, StringsAndNumbersTakeTheirSmallestForm) {
    qxnks::SoundInfoChunk info;
    const std::pair<size_t, Bytes> lengths[] = {
        {31, {0xbf, 'x', 'x'}}, {32, {0xd9, 0x20, 'x'}}, {255, {0xd9, 0xff, 'x'}}, {256, {0xda, 0x01, 0x00}}};
    for (const auto& [length, form] : lengths) {
        info.name = std::string(length, 'x');
        const Bytes b = packed(info);
        EXPECT_EQ(Bytes(b.begin() + 6, b.begin() + 9), form) << length; // after the map byte and "name"
    }

    struct Case {
        uint32_t id;
        Bytes form;
    };
    // Ids sit at each edge of positive fixint, uint8, uint16 and uint32. The multi-byte forms are
    // big-endian, as msgpack requires.
    const Case cases[] = {{0, {0x00}},
                          {127, {0x7f}},
                          {128, {0xcc, 0x80}},
                          {255, {0xcc, 0xff}},
                          {256, {0xcd, 0x01, 0x00}},
                          {65535, {0xcd, 0xff, 0xff}},
                          {65536, {0xce, 0x00, 0x01, 0x00, 0x00}},
                          {0xFFFFFFFF, {0xce, 0xff, 0xff, 0xff, 0xff}}};
    for (const Case& c : cases) {
        qxnks::ParameterAssignment a = assignment(c.id, "n");
        a.autoname = true;
        // One assignment packs as the map "ni8" holding one page (0x91) of eight slots (0x98). The
        // entry's keys come out in the order autoname, id, name, vflag, with true as 0xc3 and
        // false as 0xc2.
        const Bytes want = cat({{0x81},
                                str("ni8"),
                                {0x91, 0x98},
                                {0x84},
                                str("autoname"),
                                {0xc3},
                                str("id"),
                                c.form,
                                str("name"),
                                str("n"),
                                str("vflag"),
                                {0xc2}});
        // The seven unused slots of the page hold filler maps with autoname true and vflag false,
        // and with no id or name.
        Bytes fillers;
        for (int k = 0; k < 7; ++k)
            fillers = cat({fillers, {0x82}, str("autoname"), {0xc3}, str("vflag"), {0xc2}});
        EXPECT_EQ(packed(std::vector{a}), cat({want, fillers})) << c.id;
    }
}

// Nine assignments need two pages. The ninth opens the second page, which is padded with seven
// fillers. A section key is written only for the entry whose section is not empty.
TEST(NKSRecords, AssignmentsGoInPagesOfEight) {
    const std::string filler = "{\"autoname\":true,\"vflag\":false}";
    auto entry = [](int id, bool section) {
        return "{\"autoname\":false,\"id\":" + std::to_string(id) + ",\"name\":\"p" + std::to_string(id) +
               "\"," + (section ? "\"section\":\"S\"," : "") + "\"vflag\":true}";
    };
    std::vector<qxnks::ParameterAssignment> list;
    for (int i = 0; i < 9; ++i) {
        list.push_back(assignment(i, "p" + std::to_string(i), i == 8 ? "S" : ""));
        list.back().vflag = true;
    }
    std::string page1 = "[";
    for (int i = 0; i < 8; ++i) page1 += (i ? "," : "") + entry(i, false);
    page1 += "]";
    std::string page2 = "[" + entry(8, true);
    for (int k = 0; k < 7; ++k) page2 += "," + filler;
    page2 += "]";
    EXPECT_EQ(describe(packed(list)), "{\"ni8\":[" + page1 + "," + page2 + "]}");

    list.pop_back(); // eight: one full page, no filler
    EXPECT_EQ(describe(packed(list)), "{\"ni8\":[" + page1 + "]}");

    // With no assignments the page list is empty; no page made only of fillers is written.
    EXPECT_EQ(packed(std::vector<qxnks::ParameterAssignment>{}), cat({{0x81}, str("ni8"), {0x90}}));
}

// The id is written in its smallest unsigned form under the single key "VST.magic": uint32 (0xce)
// for the large id, and a positive fixint for 5.
TEST(NKSRecords, ThePluginIdentifier) {
    EXPECT_EQ(qxnks::packPluginId(0x71787432),
              cat({{0x81}, str("VST.magic"), {0xce, 0x71, 0x78, 0x74, 0x32}}));
    EXPECT_EQ(qxnks::packPluginId(5), cat({{0x81}, str("VST.magic"), {0x05}}));
}

TEST(NKSRecords, ReadingTakesTheExpectedTypesAndIgnoresTheRest) {
    qxnks::SoundInfoChunk info;
    info.name = "before";
    info.bankchain = {"kept"};
    // Ten pairs that mix good keys with wrong value types, a repeated key, a key of the wrong case
    // and a non-string key. The reader keeps only string values for text fields and string
    // elements for lists. It appends to what the chunk already held, and it matches keys by exact
    // case.
    const Bytes value = Pack()
                            .map(10)
                            .str("name")
                            .str("N")
                            .str("author")
                            .uint(5) // wrong type: ignored
                            .str("bankchain")
                            .array(3)
                            .str("A")
                            .uint(1)
                            .str("B")
                            .str("bankchain")
                            .array(1)
                            .str("C") // a second list is appended
                            .str("UUID")
                            .str("not read")
                            .str("uuid")
                            .str("read")
                            .str("types")
                            .array(4)
                            .array(3)
                            .str("T")
                            .str("S1")
                            .str("S2")
                            .array(0)
                            .str("not a list")
                            .array(2)
                            .nil()
                            .str("X")
                            .str("modes")
                            .str("not a list")
                            .uint(7)
                            .str("ignored key type")
                            .str("Vendor")
                            .str("case counts")
                            .bytes();
    ASSERT_TRUE(qxnks::unpackSoundInfo(value.data(), value.size(), info, nullptr));
    // name is overwritten. author stays empty because its value is a number, and vendor stays
    // empty because the key is "Vendor".
    EXPECT_EQ(info.name, "N");
    EXPECT_EQ(info.author, "");
    EXPECT_EQ(info.vendor, "");
    EXPECT_EQ(info.uuid, "read");
    // Both bankchain arrays are appended after the entry that was already there, and the number in
    // the first array is dropped.
    EXPECT_EQ(info.bankchain, (std::vector<std::string>{"kept", "A", "B", "C"}));
    EXPECT_TRUE(info.modes.empty());
    // The string among the types is not an array and is skipped, so four items give three entries.
    // The empty inner array gives an entry with an empty type.
    ASSERT_EQ(info.types.size(), 3u);
    EXPECT_EQ(info.types[0].type, "T");
    EXPECT_EQ(info.types[0].subtypes, (std::vector<std::string>{"S1", "S2"}));
    EXPECT_EQ(info.types[1].type, ""); // an empty inner list
    EXPECT_TRUE(info.types[1].subtypes.empty());
    EXPECT_EQ(info.types[2].type, "X"); // the nil is skipped

    // A type written with its subtypes comes back as one entry per array.
    qxnks::SoundInfoChunk typed;
    typed.types = {{"T", {"S1", "S2"}}};
    const Bytes bytes = packed(typed);
    qxnks::SoundInfoChunk back;
    // Reading does not merge rows: the three arrays written for T come back as three entries. The
    // first has no subtypes and each of the others has one.
    ASSERT_TRUE(qxnks::unpackSoundInfo(bytes.data(), bytes.size(), back, nullptr));
    ASSERT_EQ(back.types.size(), 3u);
    EXPECT_TRUE(back.types[0].subtypes.empty());
    EXPECT_EQ(back.types[1].subtypes, (std::vector<std::string>{"S1"}));
    EXPECT_EQ(back.types[2].subtypes, (std::vector<std::string>{"S2"}));
    for (const auto& t : back.types) EXPECT_EQ(t.type, "T");
}

TEST(NKSRecords, PayloadsThatAreNoMapChangeNothing) {
    // Every payload that is not one complete map must make unpackSoundInfo return false and leave
    // the chunk as it was. The huge counts and lengths declare far more elements or bytes than the
    // data holds.
    const Bytes cases[] = {
        Pack().array(1).str("name").bytes(),  Pack().str("name").bytes(), {}, {0xc1}, // never used
        {0x82, 0xa4, 'n', 'a', 'm', 'e'},                                             // map cut short
        {0xdd, 0xff, 0xff, 0xff, 0xff, 0x00}, // 4 billion elements in six bytes
        {0xdf, 0x7f, 0xff, 0xff, 0xff},       // as many pairs
        {0xdb, 0xff, 0xff, 0xff, 0xf0, 'x'},  // a string longer than the data
        {0xc9, 0x7f, 0xff, 0xff, 0xff, 0x01}, // an ext longer than the data
    };
    for (const Bytes& c : cases) {
        qxnks::SoundInfoChunk info;
        info.name = "same";
        EXPECT_FALSE(qxnks::unpackSoundInfo(c.data(), c.size(), info, nullptr));
        EXPECT_EQ(info.name, "same");
    }
    // Deep nesting is refused by the library without harm.
    Bytes deep(5000, 0x91);
    // 5000 nested one-element arrays (0x91) end in an empty map.
    deep.push_back(0x80);
    qxnks::SoundInfoChunk info;
    EXPECT_FALSE(qxnks::unpackSoundInfo(deep.data(), deep.size(), info, nullptr));
    // Bytes after the value are left alone.
    Bytes extra = Pack().map(1).str("name").str("x").bytes();
    // A nil after a complete map is trailing data. The map before it is still read and the call
    // succeeds.
    extra.push_back(0xc0);
    EXPECT_TRUE(qxnks::unpackSoundInfo(extra.data(), extra.size(), info, nullptr));
    EXPECT_EQ(info.name, "x");
}

// isWellFormedValue must accept each packed value whole and refuse every shorter prefix, including
// the empty one. The values cover str8 (the 40-byte name), uint32 (id 70000 and the plugin id
// 1<<20) and nested arrays.
TEST(NKSRecords, TheWellFormedTestAgreesWithTheLibraryOnEveryPrefix) {
    qxnks::SoundInfoChunk info;
    info.author = "A";
    info.name = std::string(40, 'n');
    info.bankchain = {"B"};
    info.types = {{"T", {"S"}}};
    std::vector<qxnks::ParameterAssignment> list = {assignment(70000, "x", "s"), assignment(3, "y")};
    for (const Bytes& whole : {packed(info), packed(list), qxnks::packPluginId(1u << 20)}) {
        ASSERT_TRUE(qxnks::isWellFormedValue(whole.data(), whole.size()));
        for (size_t n = 0; n < whole.size(); ++n)
            EXPECT_FALSE(qxnks::isWellFormedValue(whole.data(), n)) << "prefix of " << n << " bytes";
    }
}

// The file is expected to hold NISI, NICA, PLID and PCHK in that order, each with version 1. NICA
// holds the assignments, PLID the plugin id and PCHK the caller's blob.
TEST_F(NKSFile, WritesTheRiffLayoutAndReadsItBack) {
    unsigned char blob[] = {1, 2, 3, 4, 5}; // odd: one pad byte follows
    QxChunkNKS out(blob, sizeof blob, 0x71787432);
    out.soundInfo.author = "Ann";
    out.soundInfo.name = "Warm";
    out.soundInfo.comment = "soft";
    out.soundInfo.vendor = "Quorvix";
    out.soundInfo.deviceType = "FX";
    out.soundInfo.uuid = "0000-1111";
    out.soundInfo.bankchain = {"Tessaly2", "Factory"};
    out.soundInfo.types = {{"Pad", {"Warm", "Wide"}}};
    out.soundInfo.modes = {"Soft"};
    out.assignments = {assignment(3, "Cutoff", "Filter"), assignment(4, "Res")};
    ASSERT_TRUE(out.writeNKS(path("a.nksf").c_str()));

    const Bytes want = riffFile(
        {riffChunk("NISI", packed(out.soundInfo)), riffChunk("NICA", packed(out.assignments)),
         riffChunk("PLID", qxnks::packPluginId(0x71787432)), riffChunk("PCHK", Bytes(blob, blob + 5))});
    const Bytes file = read("a.nksf");
    EXPECT_EQ(file, want);
    EXPECT_EQ(file.back(), 0);                                   // the pad byte
    // The PCHK size sits 14 bytes from the end: the 5 blob bytes, 1 pad byte and the 4-byte
    // version come after it.
    EXPECT_EQ(Bytes(file.end() - 14, file.end() - 10), le32(9)); // PCHK size: payload + 4, odd
    // The RIFF size counts everything after the first eight bytes, pad byte included.
    EXPECT_EQ(Bytes(file.begin() + 4, file.begin() + 8), le32(file.size() - 8)); // the total counts it

    // The reading constructor prints what it read to standard output. It is captured here to check
    // that the quoted text "Warm" appears.
    testing::internal::CaptureStdout();
    QxChunkNKS in(path("a.nksf").c_str(), 0x71787432);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("\"Warm\""), std::string::npos);
    void* data = nullptr;
    unsigned int size = 0;
    // getChunk hands back the PCHK payload read from the file.
    ASSERT_TRUE(in.getChunk(&data, &size));
    EXPECT_EQ(Bytes(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size),
              Bytes(blob, blob + 5));
    const qxnks::SoundInfoChunk& got = in.soundInfo;
    EXPECT_EQ(got.author, "Ann");
    EXPECT_EQ(got.name, "Warm");
    EXPECT_EQ(got.comment, "soft");
    EXPECT_EQ(got.vendor, "Quorvix");
    EXPECT_EQ(got.deviceType, "FX");
    EXPECT_EQ(got.uuid, ""); // written as "UUID", read as "uuid"
    EXPECT_EQ(got.bankchain, out.soundInfo.bankchain);
    EXPECT_EQ(got.modes, out.soundInfo.modes);
    // Pad with Warm and Wide reads back as three entries, the third holding only Wide.
    ASSERT_EQ(got.types.size(), 3u);
    EXPECT_EQ(got.types[2].subtypes, (std::vector<std::string>{"Wide"}));
    // Assignments are left empty after reading, even though NICA was written.
    EXPECT_TRUE(in.assignments.empty());
    // The blob read from the file is marked as allocated by the object.
    EXPECT_TRUE(in.chunkAllocated);
}

// With no blob, PCHK still ends the file as an id, size 4 and version 1. The reader then reports
// no chunk and leaves the out pointer untouched, even with a null size pointer.
TEST_F(NKSFile, WithoutABlobPCHKIsABareHeader) {
    QxChunkNKS out(nullptr, 0, 7);
    ASSERT_TRUE(out.writeNKS(path("empty.nksf").c_str()));
    const Bytes file = read("empty.nksf");
    EXPECT_EQ(Bytes(file.end() - 12, file.end()), cat({{'P', 'C', 'H', 'K'}, le32(4), le32(1)}));
    QxChunkNKS in(path("empty.nksf").c_str(), 7);
    void* data = &in;
    EXPECT_FALSE(in.getChunk(&data, nullptr));
    EXPECT_EQ(data, &in); // untouched
}

// JUNK and XTRA are stepped over using their sizes, including the pad byte after JUNK's three
// bytes. The later PCHK replaces the earlier one, and a NICA holding an empty map is read past.
TEST_F(NKSFile, TheWalkSkipsUnknownChunksAndTakesTheLastState) {
    const Bytes nisi = Pack().map(1).str("name").str("Found").bytes();
    write("walk.nksf",
          riffFile({riffChunk("JUNK", {9, 9, 9}), riffChunk("NISI", nisi), riffChunk("PCHK", {1, 2, 3}),
                    riffChunk("XTRA", {7}), riffChunk("PCHK", {4, 5, 6, 7}), riffChunk("NICA", {0x80})}));
    testing::internal::CaptureStdout();
    QxChunkNKS in(path("walk.nksf").c_str(), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(in.soundInfo.name, "Found");
    void* data = nullptr;
    unsigned int size = 0;
    ASSERT_TRUE(in.getChunk(&data, &size));
    EXPECT_EQ(Bytes(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size),
              (Bytes{4, 5, 6, 7}));
}

// Empty, header-only and missing files all give no chunk and an empty name.
TEST_F(NKSFile, ShortOrDamagedFilesGiveWhatCameBefore) {
    write("empty.nksf", {});
    write("header.nksf", riffFile({}));
    for (const char* name : {"empty.nksf", "header.nksf", "missing.nksf"}) {
        QxChunkNKS in(path(name).c_str(), 1);
        EXPECT_FALSE(in.getChunk(nullptr, nullptr)) << name;
        EXPECT_EQ(in.soundInfo.name, "") << name;
    }

    // Every prefix of a real file reads without harm; a state cut short is not held.
    const Bytes nisi = Pack().map(1).str("name").str("N").bytes();
    const Bytes whole = riffFile({riffChunk("NISI", nisi), riffChunk("PCHK", {1, 2, 3, 4, 5, 6})});
    // n runs from zero up to the whole length, so every cut point is tried, including mid-header
    // and mid-payload.
    for (size_t n = 0; n <= whole.size(); ++n) {
        write("cut.nksf", Bytes(whole.begin(), whole.begin() + n));
        testing::internal::CaptureStdout();
        QxChunkNKS in(path("cut.nksf").c_str(), 1);
        testing::internal::GetCapturedStdout();
        // NISI is held once its payload is complete: 12 bytes of RIFF header, its 12-byte chunk
        // header and the 8-byte payload. That payload is even, so no pad byte is needed.
        const bool nisiComplete = n >= 12 + 12 + nisi.size();
        EXPECT_EQ(in.soundInfo.name, nisiComplete ? "N" : "") << n;
        // PCHK's even 6-byte payload ends the file, so only the full length yields the state.
        EXPECT_EQ(in.getChunk(nullptr, nullptr), n >= whole.size()) << n;
    }

    // Sizes below the version word, and a state far larger than the file.
    for (uint32_t size : {0u, 3u, 0xFFFFFFFFu}) {
        write("forged.nksf",
              cat({riffFile({}), Bytes{'P', 'C', 'H', 'K'}, le32(size), le32(1), Bytes(16, 0)}));
        QxChunkNKS in(path("forged.nksf").c_str(), 1);
        EXPECT_FALSE(in.getChunk(nullptr, nullptr)) << size;
    }
}

// A blob passed to the constructor is used in place and not freed. A zero size or a null pointer
// means there is no chunk.
TEST_F(NKSFile, CallerBlobsAreHeldNotOwned) {
    unsigned char mine[3] = {7, 8, 9};
    {
        QxChunkNKS a(mine, 0, 1);
        EXPECT_FALSE(a.getChunk(nullptr, nullptr));
        QxChunkNKS b(nullptr, 3, 1);
        EXPECT_FALSE(b.getChunk(nullptr, nullptr));
        QxChunkNKS c(mine, 3, 1);
        EXPECT_FALSE(c.chunkAllocated);
        EXPECT_TRUE(c.chunkKept);
    } // releasing the stack array would be caught here

    write("state.nksf", riffFile({riffChunk("PCHK", {1, 2})}));
    QxChunkNKS in(path("state.nksf").c_str(), 1);
    in.setChunk(mine, sizeof mine); // the read state is released, the caller's held
    EXPECT_FALSE(in.chunkKept);
    void* data = nullptr;
    unsigned int size = 0;
    ASSERT_TRUE(in.getChunk(&data, &size));
    // getChunk returns the caller's own pointer, not a copy of the data.
    EXPECT_EQ(data, mine);
    EXPECT_EQ(size, 3u);
}

// writeNKS returns false for a folder that doesn't exist and for a null path. Where /dev/full
// exists, it also returns false for a device that opens but fails every write.
TEST_F(NKSFile, WriteFailuresAreReported) {
    QxChunkNKS out(nullptr, 0, 1);
    EXPECT_FALSE(out.writeNKS(path("no/such/folder/x.nksf").c_str()));
    EXPECT_FALSE(out.writeNKS(nullptr));
    if (std::ifstream("/dev/full").good()) {
        EXPECT_FALSE(out.writeNKS("/dev/full")); // opens, but every write fails
    }
}
