#pragma once
// The metadata records of an NKS preset (sound information, parameter assignments) and their
// msgpack encodings: the payloads of the "NISI", "NICA" and "PLID" chunks of an NKS file.
// Strings are byte strings, taken and written without any change of encoding.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace qxnks {

struct SoundInfoChunkType {
    std::string type;
    std::vector<std::string> subtypes;
};

struct SoundInfoChunk {
    std::string author;
    std::string name;
    std::string comment;
    std::string vendor;
    std::string deviceType;
    std::string uuid; // written under "UUID", read only from "uuid"
    std::vector<std::string> bankchain;
    std::vector<SoundInfoChunkType> types;
    std::vector<std::string> modes;
};

struct ParameterAssignment {
    uint32_t id = 0;
    std::string name;
    std::string section; // may be empty
    bool autoname = false;
    bool vflag = false;
};

constexpr size_t kAssignmentsPerPage = 8;

// The packed payloads. Empty only when the packer runs out of memory.
std::vector<unsigned char> packSoundInfo(const SoundInfoChunk& info);
// {"ni8": pages of eight}; the last page is filled up with {"autoname": true, "vflag": false}.
// With no assignments "ni8" is an empty array.
std::vector<unsigned char> packAssignments(const std::vector<ParameterAssignment>& assignments);
std::vector<unsigned char> packPluginId(uint32_t vstMagic);

// Reads a "NISI" payload into info: texts are replaced, lists appended to. Keys and values of
// other types are ignored. False, with info unchanged, when the bytes are not one msgpack value
// or the value is not a map. When print is set, a value that unpacked is printed to it as text.
bool unpackSoundInfo(const unsigned char* data, size_t size, SoundInfoChunk& info, std::FILE* print);

// True when the bytes begin with one complete msgpack value whose every container count and
// length fits the bytes present, so that unpacking it allocates no more than the data warrants.
bool isWellFormedValue(const unsigned char* data, size_t size);

} // namespace qxnks
