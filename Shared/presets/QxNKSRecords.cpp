/*
 * Encodes the NKS metadata records as msgpack and decodes the sound-information record back. Each
 * pack function builds one map through a Packer, which wraps msgpack's growable buffer and
 * remembers any failed append, so bytes() returns an empty vector instead of a partial encoding. A
 * msgpack map header states its entry count before the entries, so each optional key is counted
 * before packing starts. Decoding first runs isWellFormedValue over the raw bytes, then lets
 * msgpack unpack into a zone, and takeSoundInfo copies matching string and string-array values
 * into the record.
 */
#include "QxNKSRecords.h"

#include <msgpack.h>

#include <cstring>

namespace qxnks {

namespace {

// A packer over msgpack's growable buffer; any failed append leaves the result empty.
class Packer {
public:
    // The packer writes through msgpack_sbuffer_write into buffer, so buffer is initialised first;
    // the member order also puts buffer before packer.
    Packer() {
        msgpack_sbuffer_init(&buffer);
        msgpack_packer_init(&packer, &buffer, msgpack_sbuffer_write);
    }
    ~Packer() { msgpack_sbuffer_destroy(&buffer); }
    // Copying is deleted because a copy would share buffer's storage and keep a packer pointing at
    // the original buffer, and both destructors would free the same storage.
    Packer(const Packer&) = delete;
    Packer& operator=(const Packer&) = delete;

    void map(size_t n) { check(msgpack_pack_map(&packer, n)); }
    void array(size_t n) { check(msgpack_pack_array(&packer, n)); }
    // A string is a length header followed by the raw bytes; no encoding check is made, so any
    // byte string passes through.
    void str(const std::string& text) {
        check(msgpack_pack_str(&packer, text.size()));
        check(msgpack_pack_str_body(&packer, text.data(), text.size()));
    }
    void uint(uint32_t value) { check(msgpack_pack_unsigned_int(&packer, value)); }
    void boolean(bool value) { check(value ? msgpack_pack_true(&packer) : msgpack_pack_false(&packer)); }
    void strings(const std::vector<std::string>& texts) {
        array(texts.size());
        for (const std::string& text : texts) str(text);
    }

    // Any failed append, or nothing packed at all (buffer.data still null after init), yields an
    // empty vector.
    std::vector<unsigned char> bytes() const {
        if (failed || !buffer.data) return {};
        const auto* data = reinterpret_cast<const unsigned char*>(buffer.data);
        return std::vector<unsigned char>(data, data + buffer.size);
    }

private:
    // Sticky: once any msgpack call returns non-zero, failed stays true for the rest of the
    // packing.
    void check(int result) { failed = failed || result != 0; }

    msgpack_sbuffer buffer;
    msgpack_packer packer;
    bool failed = false;
};

// The count is 5 with a section and 4 without, matching the keys written below in the fixed order
// autoname, id, name, section, vflag.
void packAssignment(Packer& p, const ParameterAssignment& a) {
    p.map(a.section.empty() ? 4 : 5);
    p.str("autoname");
    p.boolean(a.autoname);
    p.str("id");
    p.uint(a.id);
    p.str("name");
    p.str(a.name);
    if (!a.section.empty()) {
        p.str("section");
        p.str(a.section);
    }
    p.str("vflag");
    p.boolean(a.vflag);
}

void packFiller(Packer& p) {
    p.map(2);
    p.str("autoname");
    p.boolean(true);
    p.str("vflag");
    p.boolean(false);
}

// via.str is read without a type check, so callers must pass a string key; the length is compared
// first, so "types" never matches "type".
bool keyIs(const msgpack_object& key, const char* name) {
    const size_t n = std::strlen(name);
    return key.via.str.size == n && std::memcmp(key.via.str.ptr, name, n) == 0;
}

// Copies exactly size bytes, so embedded zero bytes survive; o must be a string object.
std::string text(const msgpack_object& o) {
    return std::string(o.via.str.ptr, o.via.str.size);
}

// A non-array value is ignored and non-string elements are skipped: ["a", 3, "b"] appends "a" and
// "b".
void appendStrings(const msgpack_object& value, std::vector<std::string>& out) {
    if (value.type != MSGPACK_OBJECT_ARRAY) return;
    for (uint32_t i = 0; i < value.via.array.size; ++i)
        if (value.via.array.ptr[i].type == MSGPACK_OBJECT_STR) out.push_back(text(value.via.array.ptr[i]));
}

// Every pair of the map is visited, so duplicate keys are all applied in order: a later text
// replaces an earlier one and a later list appends further.
void takeSoundInfo(const msgpack_object& map, SoundInfoChunk& info) {
    struct TextKey {
        const char* key;
        std::string SoundInfoChunk::*field;
    };
    static const TextKey textKeys[] = {
        {"author", &SoundInfoChunk::author},         {"name", &SoundInfoChunk::name},
        {"comment", &SoundInfoChunk::comment},       {"vendor", &SoundInfoChunk::vendor},
        {"deviceType", &SoundInfoChunk::deviceType}, {"uuid", &SoundInfoChunk::uuid},
    };
    for (uint32_t i = 0; i < map.via.map.size; ++i) {
        const msgpack_object& key = map.via.map.ptr[i].key;
        const msgpack_object& value = map.via.map.ptr[i].val;
        if (key.type != MSGPACK_OBJECT_STR) continue;
        // A text key whose value is not a string leaves the member untouched.
        for (const TextKey& t : textKeys)
            if (keyIs(key, t.key) && value.type == MSGPACK_OBJECT_STR) info.*t.field = text(value);
        if (keyIs(key, "bankchain")) appendStrings(value, info.bankchain);
        if (keyIs(key, "modes")) appendStrings(value, info.modes);
        // Each element of "types" is an array whose first string is the type and the rest its
        // subtypes: ["Synth", "Pad"] gives type Synth with subtype Pad. An inner array with no
        // strings still adds an entry with an empty type.
        if (keyIs(key, "types") && value.type == MSGPACK_OBJECT_ARRAY) {
            for (uint32_t k = 0; k < value.via.array.size; ++k) {
                const msgpack_object& inner = value.via.array.ptr[k];
                if (inner.type != MSGPACK_OBJECT_ARRAY) continue;
                std::vector<std::string> parts;
                appendStrings(inner, parts);
                SoundInfoChunkType type;
                if (!parts.empty()) {
                    type.type = parts.front();
                    type.subtypes.assign(parts.begin() + 1, parts.end());
                }
                info.types.push_back(std::move(type));
            }
        }
    }
}

// Reads n bytes most significant first: 0x01 0x02 gives 258. Callers pass n of 1, 2 or 4, so the
// result always fits.
uint64_t bigEndian(const unsigned char* p, size_t n) {
    uint64_t value = 0;
    for (size_t i = 0; i < n; ++i) value = (value << 8) | p[i];
    return value;
}

} // namespace

std::vector<unsigned char> packSoundInfo(const SoundInfoChunk& info) {
    // The base 4 counts name, vendor, deviceType and bankchain, which are always written; each
    // non-empty optional adds 1, so a record with author and modes set gives 6.
    const size_t entries = 4 + !info.author.empty() + !info.comment.empty() + !info.uuid.empty() +
                           !info.types.empty() + !info.modes.empty();
    Packer p;
    p.map(entries);
    if (!info.author.empty()) {
        p.str("author");
        p.str(info.author);
    }
    p.str("name");
    p.str(info.name);
    if (!info.comment.empty()) {
        p.str("comment");
        p.str(info.comment);
    }
    p.str("vendor");
    p.str(info.vendor);
    p.str("deviceType");
    p.str(info.deviceType);
    if (!info.uuid.empty()) {
        p.str("UUID");
        p.str(info.uuid);
    }
    p.str("bankchain");
    p.strings(info.bankchain);
    if (!info.types.empty()) {
        size_t count = 0;
        // Types are flattened: each type is written as [type] followed by one [type, subtype] per
        // subtype, so a type with two subtypes contributes three arrays to count.
        for (const SoundInfoChunkType& t : info.types) count += 1 + t.subtypes.size();
        p.str("types");
        p.array(count);
        for (const SoundInfoChunkType& t : info.types) {
            p.strings({t.type});
            for (const std::string& subtype : t.subtypes) p.strings({t.type, subtype});
        }
    }
    if (!info.modes.empty()) {
        p.str("modes");
        p.strings(info.modes);
    }
    return p.bytes();
}

std::vector<unsigned char> packAssignments(const std::vector<ParameterAssignment>& assignments) {
    // Ceiling division: 9 assignments give (9 + 7) / 8 = 2 pages, and 0 give 0 pages.
    const size_t pages = (assignments.size() + kAssignmentsPerPage - 1) / kAssignmentsPerPage;
    Packer p;
    p.map(1);
    p.str("ni8");
    p.array(pages);
    for (size_t page = 0; page < pages; ++page) {
        p.array(kAssignmentsPerPage);
        // Slots past the list are filled, so each page holds exactly kAssignmentsPerPage maps;
        // with 9 assignments page 1 holds assignment 8 and seven fillers.
        for (size_t k = 0; k < kAssignmentsPerPage; ++k) {
            const size_t i = page * kAssignmentsPerPage + k;
            if (i < assignments.size())
                packAssignment(p, assignments[i]);
            else
                packFiller(p);
        }
    }
    return p.bytes();
}

std::vector<unsigned char> packPluginId(uint32_t vstMagic) {
    Packer p;
    p.map(1);
    p.str("VST.magic");
    p.uint(vstMagic);
    return p.bytes();
}

// Walks the bytes as a flat run of headers without building anything: pending counts values still
// owed, each header pays one, and a container adds its children, a map two per entry. Every length
// is checked against the bytes left before it is used. Bytes after the first value are allowed.
bool isWellFormedValue(const unsigned char* data, size_t size) {
    if (!data) return false;
    // Values still to come; each takes at least one byte, so more than the bytes left is a lie.
    uint64_t pending = 1;
    size_t at = 0;
    while (pending > 0) {
        if (at >= size) return false;
        const unsigned char b = data[at++];
        --pending;
        uint64_t headerBytes = 0, bodyLengthBytes = 0, fixedBody = 0, children = 0;
        // Single-byte values: positive and negative fixint, nil, false, true.
        if (b <= 0x7f || b >= 0xe0 || b == 0xc0 || b == 0xc2 || b == 0xc3) {
            // fixint, nil, booleans
        } else if (b <= 0x8f) {
            // fixmap: the low nibble is the entry count, so 0x83 owes 6 values.
            children = 2ull * (b & 0x0f);
        } else if (b <= 0x9f) {
            children = b & 0x0f;
        } else if (b <= 0xbf) {
            // fixstr: the low five bits are the byte length, so 0xa5 has a 5-byte body.
            fixedBody = b & 0x1f;
        } else {
            switch (b) {
            case 0xc4:
            case 0xd9:
                bodyLengthBytes = 1;
                break; // bin 8, str 8
            case 0xc5:
            case 0xda:
                bodyLengthBytes = 2;
                break;
            case 0xc6:
            case 0xdb:
                bodyLengthBytes = 4;
                break;
            case 0xc7:
                bodyLengthBytes = 1;
                fixedBody = 1;
                break; // ext: length, type, data
            case 0xc8:
                bodyLengthBytes = 2;
                fixedBody = 1;
                break;
            case 0xc9:
                bodyLengthBytes = 4;
                fixedBody = 1;
                break;
            case 0xca:
                fixedBody = 4;
                break;
            case 0xcb:
                fixedBody = 8;
                break;
            case 0xcc:
            case 0xd0:
                fixedBody = 1;
                break;
            case 0xcd:
            case 0xd1:
                fixedBody = 2;
                break;
            case 0xce:
            case 0xd2:
                fixedBody = 4;
                break;
            case 0xcf:
            case 0xd3:
                fixedBody = 8;
                break;
            case 0xd4:
                fixedBody = 2;
                break; // fixext: type and data
            case 0xd5:
                fixedBody = 3;
                break;
            case 0xd6:
                fixedBody = 5;
                break;
            case 0xd7:
                fixedBody = 9;
                break;
            case 0xd8:
                fixedBody = 17;
                break;
            case 0xdc:
                headerBytes = 2;
                break; // array 16
            case 0xdd:
                headerBytes = 4;
                break;
            case 0xde:
                headerBytes = 2;
                break; // map 16
            case 0xdf:
                headerBytes = 4;
                break;
            default:
                return false; // 0xc1 is never used
            }
        }
        const uint64_t countBytes = headerBytes + bodyLengthBytes;
        // at never exceeds size here, so size - at cannot wrap.
        if (countBytes > size - at) return false;
        if (headerBytes) {
            const uint64_t n = bigEndian(data + at, headerBytes);
            // An array 16/32 or map 16/32 count is read from the bytes after the type byte; a map
            // again owes two values per entry.
            children = (b == 0xde || b == 0xdf) ? 2 * n : n;
        }
        // An ext's declared length leaves out its type byte, so fixedBody 1 is added: 0xc7 0x03
        // skips 4 body bytes.
        const uint64_t body = fixedBody + (bodyLengthBytes ? bigEndian(data + at, bodyLengthBytes) : 0);
        at += countBytes;
        if (body > size - at) return false;
        at += body;
        pending += children;
        // Each owed value needs at least one byte, so an array 32 claiming four billion elements
        // in a short buffer fails here instead of later.
        if (pending > size - at) return false;
    }
    return true;
}

// The pre-check keeps msgpack from allocating for counts the data can't hold. All unpacked objects
// live in the zone and are freed with it, after takeSoundInfo has copied the strings out.
bool unpackSoundInfo(const unsigned char* data, size_t size, SoundInfoChunk& info, std::FILE* print) {
    if (!isWellFormedValue(data, size)) return false;
    msgpack_zone zone;
    if (!msgpack_zone_init(&zone, 2048)) return false;
    msgpack_object value;
    size_t offset = 0;
    const msgpack_unpack_return result =
        msgpack_unpack(reinterpret_cast<const char*>(data), size, &offset, &zone, &value);
    // EXTRA_BYTES means one value unpacked with bytes left over, which counts as success.
    const bool unpacked = result == MSGPACK_UNPACK_SUCCESS || result == MSGPACK_UNPACK_EXTRA_BYTES;
    const bool taken = unpacked && value.type == MSGPACK_OBJECT_MAP;
    if (taken) takeSoundInfo(value, info);
    // A value that is not a map is still printed, though the result stays false.
    if (unpacked && print) {
        msgpack_object_print(print, value);
        std::fputc('\n', print);
    }
    msgpack_zone_destroy(&zone);
    return taken;
}

} // namespace qxnks
