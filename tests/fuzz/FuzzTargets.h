#pragma once
// Every reader of outside data as a fuzz target: one function per reader, taking any bytes. A
// target returns 0; a broken promise (a refused input that changed the state) aborts, so that the
// fuzzer keeps the input. The same functions replay kept inputs in the regression suite.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class QxUniClient;

int qxFuzzStateChunk(const uint8_t* data, size_t size);
int qxFuzzPresetFile(const uint8_t* data, size_t size);
int qxFuzzEffectPreset(const uint8_t* data, size_t size);
int qxFuzzControllerMap(const uint8_t* data, size_t size);
int qxFuzzBankScan(const uint8_t* data, size_t size);
int qxFuzzWavFile(const uint8_t* data, size_t size);
int qxFuzzAiffFile(const uint8_t* data, size_t size);
int qxFuzzNksFile(const uint8_t* data, size_t size);
int qxFuzzPresetDatabase(const uint8_t* data, size_t size);
int qxFuzzMidiPrgList(const uint8_t* data, size_t size);
// The first byte picks the kind of record, the rest is the record.
int qxFuzzEditorRecords(const uint8_t* data, size_t size);
int qxFuzzSamplerRecords(const uint8_t* data, size_t size);
int qxFuzzRomFile(const uint8_t* data, size_t size);

struct QxFuzzTarget {
    const char* name; // the folder under tests/data/fuzz/ and the fuzzer's name after "fuzz_"
    int (*run)(const uint8_t*, size_t);
};

inline constexpr QxFuzzTarget kQxFuzzTargets[] = {
    {"state_chunk", &qxFuzzStateChunk},
    {"preset_file", &qxFuzzPresetFile},
    {"effect_preset", &qxFuzzEffectPreset},
    {"controller_map", &qxFuzzControllerMap},
    {"bank_scan", &qxFuzzBankScan},
    {"wav_file", &qxFuzzWavFile},
    {"aiff_file", &qxFuzzAiffFile},
    {"nks_file", &qxFuzzNksFile},
    {"preset_database", &qxFuzzPresetDatabase},
    {"midi_prg_list", &qxFuzzMidiPrgList},
    {"editor_records", &qxFuzzEditorRecords},
    {"sampler_records", &qxFuzzSamplerRecords},
    {"rom_file", &qxFuzzRomFile},
};

// A private home, preference root and scratch folder for the process (made once), so that no
// input ever reaches the real home folder.
const std::string& qxFuzzScratch();
// Writes bytes to a file in the scratch folder and returns its path.
std::string qxFuzzWrite(const std::string& name, const uint8_t* data, size_t size);

// The targets that keep one object per process compare its whole state with their baseline every
// this many inputs: 1 (every input) unless set otherwise, as the fuzzer's entry does while fuzzing.
unsigned qxFuzzFullCheckInterval();
void qxFuzzSetFullCheckInterval(unsigned inputs);
// Where qxFuzzKeep puts an input: the fuzzer's artifact prefix (a folder ends in '/'); empty for
// the working folder.
void qxFuzzSetArtifactPrefix(const std::string& prefix);
// Keeps an input that a target found guilty after the fact, where the fuzzer keeps its own.
void qxFuzzKeep(const char* kind, const uint8_t* data, size_t size);

// Zones on a few lanes and a controller assignment, so that a state reaches every record.
void qxFuzzMakeBusy(QxUniClient& client);

// Seeds: real files the product writes, by target name (state chunks, preset files, effect
// presets, controller maps; the bank scan takes preset files; the audio file targets take WAV and
// AIFF files; the others take what their own writers write).
std::vector<std::vector<uint8_t>> qxFuzzSeeds(const std::string& target);
// Seeds of the audio file targets: files the sampler's writers write.
std::vector<std::vector<uint8_t>> qxFuzzAudioSeeds(const std::string& target);
// Seeds of the preset library's targets: NKS files, database caches and program lists it writes.
std::vector<std::vector<uint8_t>> qxFuzzPresetLibrarySeeds(const std::string& target);
// Seeds of the editor record target: each kind's record, after its kind byte.
std::vector<std::vector<uint8_t>> qxFuzzEditorSeeds();
// Seeds of the sampler targets: records (after their kind byte) and ROM files the samplers write.
std::vector<std::vector<uint8_t>> qxFuzzSamplerSeeds(const std::string& target);
