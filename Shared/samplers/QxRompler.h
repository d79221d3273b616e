#pragma once
// The data model of a multi-sample instrument: zones, each a sample with a key range, a velocity
// range, a root key and a tuning. It maps keys to zones, builds zones from a folder of samples
// named after their notes, closes or splits key gaps, edits all zones at once, and stores itself
// in a chunk or as a ROM file (a stream-chunk file with every sample embedded). Playback of the
// zones is not part of it. Editor or loader thread; the zone list has no lock, so a player must not
// walk it while zones are added, deleted or read.
#include "QxAligned.h"
#include "QxChunk.h"
#include "QxSampleData.h"

#include <cstdint>
#include <string>
#include <vector>

class QxSampleZone : public QxAligned, public QxChunkableClass {
public:
    QxSampleZone() = default;
    ~QxSampleZone() override = default;

    // The sample's read result (see QxSampleData::read).
    int read(QxChunk& chunk, bool skip) override;
    void write(QxChunk& chunk) override;

    int32_t classNumber = 2;
    QxSampleData sample;
    int32_t keyLow = 0;
    int32_t keyHigh = 0;
    int32_t velocityLow = 0;
    int32_t velocityHigh = 127;
    int32_t rootKey = 0;
    int32_t zoneValue = 0; // carried in the record, used by nothing here
    float tune = 0.0f;
    uint8_t selected = 0;
};

// One character and the value it adds to a key.
struct charToAdd {
    char c;
    int value;
};

int getValFor(char c, const charToAdd* table, unsigned count);

class QxRompler : public QxChunkableClass {
public:
    static constexpr int kKeys = 128;

    QxRompler() = default;
    ~QxRompler() override;
    QxRompler(const QxRompler&) = delete;
    QxRompler& operator=(const QxRompler&) = delete;

    // 1; a body cut short or forged is refused (0) and the zones stay as they were.
    int read(QxChunk& chunk, bool skip) override;
    void write(QxChunk& chunk) override;
    void setPresetName(const char* text) override { presetName = text ? text : ""; }
    const char* getPresetNamePtr() override { return presetName.c_str(); }

    void clear();
    int loadQxRom(QxChunk& chunk, bool skip);
    void saveQxRom(QxChunk& chunk) { write(chunk); }
    // On failure shows "loading ROM file from %s failed" and keeps the zones.
    bool loadQxRom(const char* path);
    // Every sample embedded; true when the whole file was written.
    bool saveQxRom(const char* path);
    void setZonesToChunkSave(bool embed);

    QxSampleZone* addZone(int keyLow, int keyHigh, const char* path);
    void delZone(QxSampleZone* zone);
    QxSampleZone* getZoneByKey(int key, int velocity);
    QxSampleZone* getZoneByKey(int key);
    // map[key][velocity] := the zone covering it, later zones winning; ranges are cut to 0..127.
    void createMap(QxSampleZone* map[kKeys][kKeys]);

    // Zones from the ".wav" files of a folder (given with its trailing '/') whose names end in a
    // note name ("piano_c#3.wav" is key 49; 'h' is B; "-1" is octave -1).
    void importByRootkeyName(const char* folder);
    void mapDown();
    void mapUp();
    void mapEqual();
    void selectByText(const char* text);
    void extractFiles(const char* folder);
    // Loads every zone's sample again from folder + name + ".wav"/".Wav"/".WAV"; the paths of the
    // files not found go into missing, one per line.
    void reaload(const char* folder, std::string& missing);

    void normalize();
    void multiNormalize();
    void setLoopAll(QxSampleZone* model);
    void setTuneAll(float value);
    void setLoop(bool on);
    void crop();
    void cutEnd(int count);
    void cutStart(int count);
    void moveZones(int distance);
    void moveRootNotes(int distance);
    void xfade(int length);
    void addZoneRange(int direction);
    void readWaveLabLoopMarker() {}

    int32_t classNumber = 3;
    int32_t romFlag = 0;
    std::vector<QxSampleZone*> zones; // owned; list order is lookup priority
    std::string presetName = "Default";

private:
    bool covered(const QxSampleZone* except, int key) const;
    // The upward step of mapUp for every zone.
    void closeGapsUpward();
    // The downward step of mapDown and mapEqual.
    void closeGapsDownward(bool split);
    // Reads count zone records; false (and no zones) when the body is cut short or forged.
    bool readZones(QxChunk& chunk, bool skip, std::vector<QxSampleZone*>& out);
};
