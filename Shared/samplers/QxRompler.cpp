/*
 * Holds an owned list of sample zones, each a key range by a velocity range with a root key, tune
 * and sample, and reads, writes and edits that list. A zone record in a chunk is six ints, a float
 * and the sample's own record; readZones builds the zones in a separate vector, and callers swap
 * it in only when the whole list has read, so a failed load keeps the current zones. The mapping
 * methods stretch key ranges to close the gaps between zones, importByRootkeyName takes each
 * zone's key from the end of its file name, and most of the rest apply one edit to every zone.
 */
#include "QxRompler.h"

#include "QxFileio.h"
#include "QxLIB.h"
#include "QxMSGBOX.h"
#include "QxString.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Letters give semitones above the note c; 'h' is the 11th semitone and '#' adds one.
constexpr charToAdd adds[] = {{'c', 0}, {'d', 2}, {'e', 4},  {'f', 5},
                              {'g', 7}, {'a', 9}, {'h', 11}, {'#', 1}};
// Octave digit d adds 12 × (d + 1), so c4 is 60.
constexpr charToAdd addsoct[] = {{'0', 12}, {'1', 24}, {'2', 36}, {'3', 48},  {'4', 60},
                                 {'5', 72}, {'6', 84}, {'7', 96}, {'8', 108}, {'9', 120}};

// Words of the smallest zone record: six ints, the tune and a first-version sample record.
constexpr uint64_t kMinZoneWords = 12;

int16_t limitToShort(double value) {
    // Truncates toward zero, then clamps: 40000.7 becomes 32767 and -3.9 becomes -3.
    return int16_t(std::clamp(std::trunc(value), -32768.0, 32767.0));
}

} // namespace

int getValFor(char c, const charToAdd* table, unsigned count) {
    // A character that isn't in the table, or a null table, adds 0.
    for (unsigned i = 0; table && i < count; ++i)
        if (table[i].c == c) return table[i].value;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// QxSampleZone

int QxSampleZone::read(QxChunk& chunk, bool skip) {
    // The overrun flag from earlier reads is saved and cleared so that this record's own overrun
    // shows; on a clean read the earlier flag is restored. On an overrun the function returns 0
    // with the flag set and the fields unchanged.
    const bool before = chunk.hasOverrun();
    chunk.clearOverrun();
    int32_t values[6];
    for (int32_t& v : values) v = chunk.getInt();
    const float newTune = chunk.getFloat();
    if (chunk.hasOverrun()) return 0;
    if (before) chunk.setOverrun();
    // With skip the record is consumed but the fields are kept; the sample record is still read
    // with skip.
    if (!skip) {
        keyLow = values[0];
        keyHigh = values[1];
        velocityLow = values[2];
        velocityHigh = values[3];
        rootKey = values[4];
        zoneValue = values[5];
        tune = newTune;
    }
    return sample.read(chunk, skip);
}

void QxSampleZone::write(QxChunk& chunk) {
    // The order matches read: the key range, the velocity range, rootKey, zoneValue, then tune.
    for (int32_t v : {keyLow, keyHigh, velocityLow, velocityHigh, rootKey, zoneValue}) chunk.addInt(v);
    chunk.addFloat(tune);
    sample.write(chunk);
}

// ---------------------------------------------------------------------------------------------
// QxRompler

QxRompler::~QxRompler() {
    clear();
}

void QxRompler::clear() {
    for (QxSampleZone* zone : zones) delete zone;
    zones.clear();
}

bool QxRompler::readZones(QxChunk& chunk, bool skip, std::vector<QxSampleZone*>& out) {
    const bool before = chunk.hasOverrun();
    chunk.clearOverrun();
    const int count = chunk.getInt();
    bool ok = !chunk.hasOverrun();
    // Each zone needs at least kMinZoneWords 4-byte words, 48 bytes, so with 480 bytes left a
    // count above 10 is rejected before any zone is allocated.
    if (ok && count > 0 && uint64_t(count) > chunk.getBytesRemaining() / 4 / kMinZoneWords) ok = false;
    for (int i = 0; ok && i < count; ++i) {
        auto* zone = new QxSampleZone();
        const int result = zone->read(chunk, skip);
        if (chunk.hasOverrun() || result == 2 || result == 3) {
            // Nothing after a record cut short or forged can be trusted.
            delete zone;
            ok = false;
            break;
        }
        if (result != 1) QxMSGBOX("TODO CHUNK ERROR");
        // With skip the zone only served to consume its record.
        if (skip)
            delete zone;
        else
            out.push_back(zone);
    }
    // On failure every zone in out is deleted and the vector emptied.
    if (!ok) {
        for (QxSampleZone* zone : out) delete zone;
        out.clear();
    }
    // The overrun flag is set afterwards if it was set on entry or the read failed, so callers
    // also see failure through the chunk.
    if (before || !ok) chunk.setOverrun();
    return ok;
}

int QxRompler::loadQxRom(QxChunk& chunk, bool skip) {
    std::vector<QxSampleZone*> fresh;
    // On failure the current zones stay.
    if (!readZones(chunk, skip, fresh)) return 0;
    if (!skip) {
        clear();
        zones = std::move(fresh);
    }
    // A tempo of exactly 1.0 marks a ROM; saveQxRom writes the flag back the same way.
    romFlag = chunk.getTempo() == 1.0f ? 1 : 0;
    return 1;
}

int QxRompler::read(QxChunk& chunk, bool skip) {
    return loadQxRom(chunk, skip);
}

void QxRompler::write(QxChunk& chunk) {
    // The count goes first as an int, which readZones reads before the records.
    chunk.addInt(int(zones.size()));
    for (QxSampleZone* zone : zones) zone->write(chunk);
}

bool QxRompler::loadQxRom(const char* path) {
    QxStreamChunk chunk;
    bool ok = path && chunk.LoadFromFile(path);
    std::vector<QxSampleZone*> fresh;
    if (ok) ok = readZones(chunk, false, fresh);
    if (!ok) {
        QxMSGBOX("loading ROM file from %s failed", path ? path : "");
        return false;
    }
    clear();
    zones = std::move(fresh);
    romFlag = chunk.getTempo() == 1.0f ? 1 : 0;
    presetName = getFileNameWithoutExtension(path);
    return true;
}

bool QxRompler::saveQxRom(const char* path) {
    // Sample data is embedded only for this save; afterwards every zone's flag is 0, whatever it
    // was before.
    setZonesToChunkSave(true);
    bool ok = false;
    {
        QxStreamChunk chunk;
        chunk.setTempo(romFlag ? 1.0f : 0.0f);
        if (path && chunk.WriteToFile(path, false)) {
            write(chunk);
            // Closing patches word 0 with the file's length in words, which is the counted total.
            chunk.close();
            // Success also depends on the chunk not overrunning during write and close.
            ok = !chunk.hasOverrun();
        }
    }
    setZonesToChunkSave(false);
    return ok;
}

void QxRompler::setZonesToChunkSave(bool embed) {
    for (QxSampleZone* zone : zones) zone->sample.embedSamples = embed ? 1 : 0;
}

QxSampleZone* QxRompler::addZone(int keyLow, int keyHigh, const char* path) {
    auto* zone = new QxSampleZone();
    zone->keyLow = keyLow;
    zone->keyHigh = keyHigh;
    // The root key starts at the low key.
    zone->rootKey = keyLow;
    if (path) zone->sample.load(path, nullptr, nullptr);
    zones.push_back(zone);
    return zone;
}

void QxRompler::delZone(QxSampleZone* zone) {
    // A zone that isn't in the list is neither removed nor deleted.
    auto it = std::find(zones.begin(), zones.end(), zone);
    if (it == zones.end()) return;
    zones.erase(it);
    delete zone;
}

QxSampleZone* QxRompler::getZoneByKey(int key, int velocity) {
    // Where zones overlap, the first one in list order wins.
    for (QxSampleZone* zone : zones)
        if (key >= zone->keyLow && key <= zone->keyHigh && velocity >= zone->velocityLow &&
            velocity <= zone->velocityHigh)
            return zone;
    return nullptr;
}

// Velocity is not checked here.
QxSampleZone* QxRompler::getZoneByKey(int key) {
    for (QxSampleZone* zone : zones)
        if (key >= zone->keyLow && key <= zone->keyHigh) return zone;
    return nullptr;
}

// Where zones overlap, later zones overwrite earlier ones, unlike getZoneByKey; cells no zone
// covers are left untouched.
void QxRompler::createMap(QxSampleZone* map[kKeys][kKeys]) {
    // Ranges moved past the keyboard (addZoneRange, note names above 127) must not write past it.
    for (QxSampleZone* zone : zones)
        for (int key = std::max(zone->keyLow, 0); key <= std::min(zone->keyHigh, kKeys - 1); ++key)
            for (int v = std::max(zone->velocityLow, 0); v <= std::min(zone->velocityHigh, kKeys - 1); ++v)
                map[key][v] = zone;
}

void QxRompler::importByRootkeyName(const char* folder) {
    if (!folder) return;
    std::vector<std::string> names;
    Qx_ScanFolder(folder, names, kQxFilesOnly);
    for (const std::string& fileName : names) {
        // No separator is added, so folder must end in one.
        const std::string full = std::string(folder) + fileName;
        const size_t n = full.size();
        if (n < 3) continue;
        const char a = full[n - 2];
        const char v = full[n - 1];
        // Accepts names ending in "av" or "AV", such as .wav and .WAV.
        if (!((a == 'a' && v == 'v') || (a == 'A' && v == 'V'))) continue;

        std::string base = getFileNameWithExtension(full);
        // Cut at the first dot, so piano.v2.wav gives piano.
        base = base.substr(0, base.find('.'));
        const int length = int(base.size());
        auto at = [&](int i) { return i >= 0 && i < length ? base[size_t(i)] : char(0); };
        int octave, note, before;
        // With a dash before the last character that character is ignored and the octave is 0:
        // "c-1" gives 0. Otherwise "c#4" gives 60 + 1 + 0 = 61. Uppercase letters add nothing, so
        // D4 maps to 60, like c4.
        if (at(length - 2) == '-') {
            octave = 0;
            note = at(length - 3);
            before = at(length - 4);
        } else {
            octave = getValFor(at(length - 1), addsoct, std::size(addsoct));
            note = at(length - 2);
            before = at(length - 3);
        }
        const int key = getValFor(char(note), adds, std::size(adds)) + octave +
                        getValFor(char(before), adds, std::size(adds));
        addZone(key, key, full.c_str());
    }
}

bool QxRompler::covered(const QxSampleZone* except, int key) const {
    // True when any zone other than except has key in its range.
    for (const QxSampleZone* zone : zones)
        if (zone != except && zone->keyLow <= key && key <= zone->keyHigh) return true;
    return false;
}

// The gaps are found from the other zones' ranges, not key by key: keys from a file may lie far
// outside 0..127, and a walk over them would take minutes.
void QxRompler::closeGapsUpward() {
    // Each zone's top is raised to one below the next key another zone covers, or to 127, and
    // never lowered. Zones at 36..36 and 48..48 become 36..47 and 48..127. Zones are handled in
    // list order, so a zone stretched earlier counts for later ones.
    for (QxSampleZone* zone : zones) {
        if (zone->keyHigh >= kKeys - 1) continue;
        const int from = zone->keyHigh + 1;
        // The lowest key at or above from that another zone covers, or kKeys.
        int next = kKeys;
        for (const QxSampleZone* other : zones) {
            if (other == zone) continue;
            const int first = std::max(other->keyLow, from);
            if (first <= other->keyHigh) next = std::min(next, first);
        }
        zone->keyHigh = next - 1;
    }
}

void QxRompler::closeGapsDownward(bool split) {
    for (QxSampleZone* zone : zones) {
        // Zones starting below 0 are left alone.
        if (zone->keyLow < 0) continue;
        // One above the highest key from -1 to keyLow - 1 that another zone covers; -1 for none.
        int found = -1;
        for (const QxSampleZone* other : zones) {
            if (other == zone) continue;
            const int last = std::min(other->keyHigh, zone->keyLow - 1);
            // found is one above the highest key below keyLow that another zone covers: another
            // zone at 36..36 gives 37 for a zone starting at 48. A zone covering -1 gives 0.
            if (last >= std::max(other->keyLow, -1)) found = std::max(found, last + 1);
        }
        // With nothing found the zone reaches down to 0; with split it moves only halfway down,
        // rounded down: 48 − (48 − 37) / 2 = 43.
        if (found <= 0)
            zone->keyLow = 0;
        else if (split)
            zone->keyLow -= (zone->keyLow - found) / 2;
        else
            zone->keyLow = found;
    }
}

void QxRompler::mapUp() {
    closeGapsUpward();
}

void QxRompler::mapDown() {
    // Zones at 36 and 48 become 0..36 and 37..127.
    closeGapsDownward(false);
    closeGapsUpward();
}

void QxRompler::mapEqual() {
    // Zones at 36 and 48 become 0..42 and 43..127.
    closeGapsDownward(true);
    closeGapsUpward();
}

void QxRompler::selectByText(const char* text) {
    for (QxSampleZone* zone : zones) zone->selected = 0;
    const std::string part = text ? text : "";
    // An empty or null text selects every zone, since every name contains the empty string.
    for (QxSampleZone* zone : zones)
        if (zone->sample.name.find(part) != std::string::npos) zone->selected = 1;
}

void QxRompler::extractFiles(const char* folder) {
    for (QxSampleZone* zone : zones) zone->sample.save(folder);
}

void QxRompler::reaload(const char* folder, std::string& missing) {
    // Each sample's file name is looked up in folder with .wav, .Wav and .WAV in turn; a zone with
    // no match is listed in missing as base.WAV, one per line. A path over 1023 characters is
    // skipped and not listed.
    for (QxSampleZone* zone : zones) {
        std::string base = folder ? folder : "";
        if (!base.empty() && base.back() != '/') base += '/';
        base += qxPlainFileName(zone->sample.name);
        if (base.size() > 1023) continue;
        bool loaded = false;
        for (const char* extension : {".wav", ".Wav", ".WAV"}) {
            if (zone->sample.load((base + extension).c_str(), nullptr, nullptr)) {
                loaded = true;
                break;
            }
        }
        if (!loaded) missing += base + ".WAV\n";
    }
}

void QxRompler::normalize() {
    for (QxSampleZone* zone : zones) zone->sample.normalize(1.0f);
}

void QxRompler::multiNormalize() {
    int peak = 0;
    // One factor from the loudest value across all zones keeps the zones' levels relative to each
    // other.
    for (QxSampleZone* zone : zones) {
        const QxSampleData& s = zone->sample;
        for (const int16_t* channel : {s.left, s.right}) {
            if (!channel) continue;
            for (int32_t i = 0; i < s.length; ++i) peak = std::max(peak, std::abs(int(channel[i])));
        }
    }
    if (peak == 0) return; // a silent instrument stays silent
    const double factor = double(QxSampleData::kNormalizePeak / float(peak));
    for (QxSampleZone* zone : zones) {
        QxSampleData& s = zone->sample;
        // A right channel that shares the left array is not scaled twice.
        const bool second = s.right && s.right != s.left;
        for (int16_t* channel : {s.left, second ? s.right : nullptr}) {
            if (!channel) continue;
            // Each value is scaled, truncated and clamped to the 16-bit range.
            for (int32_t i = 0; i <= s.length; ++i) channel[i] = limitToShort(double(channel[i]) * factor);
        }
    }
}

void QxRompler::setLoopAll(QxSampleZone* model) {
    if (!model) return;
    for (QxSampleZone* zone : zones)
        if (zone != model) zone->sample.setLoop(model->sample.loopStart, model->sample.loopEnd);
}

void QxRompler::setTuneAll(float value) {
    for (QxSampleZone* zone : zones) zone->tune = value;
}

void QxRompler::setLoop(bool on) {
    for (QxSampleZone* zone : zones) zone->sample.loopOn = on ? 1 : 0;
}

void QxRompler::crop() {
    for (QxSampleZone* zone : zones) {
        QxSampleData& s = zone->sample;
        // Only shortens: a loop end past the samples would make writers read past the arrays.
        if (s.loopEnd < 0 || s.loopEnd > s.length) continue;
        // lengthFloat is kept equal to length.
        s.length = s.loopEnd;
        s.lengthFloat = float(s.length);
    }
}

void QxRompler::cutEnd(int count) {
    if (count == 0) return;
    for (QxSampleZone* zone : zones) zone->sample.cutEnd(count);
}

void QxRompler::cutStart(int count) {
    if (count == 0) return;
    for (QxSampleZone* zone : zones) zone->sample.cutStart(count);
}

void QxRompler::moveZones(int distance) {
    for (QxSampleZone* zone : zones) {
        // Ranges and root keys move without clamping, so keys may leave 0..127; createMap and the
        // gap closers allow for that.
        zone->keyLow += distance;
        zone->keyHigh += distance;
        zone->rootKey += distance;
    }
}

void QxRompler::moveRootNotes(int distance) {
    // Only the root keys move; the key ranges stay.
    for (QxSampleZone* zone : zones) zone->rootKey += distance;
}

void QxRompler::xfade(int length) {
    for (QxSampleZone* zone : zones) zone->sample.xfade(length);
}

void QxRompler::addZoneRange(int direction) {
    for (QxSampleZone* zone : zones) {
        // Direction -1 extends every zone down by one key and any other value extends it up by
        // one; overlaps are allowed.
        if (direction == -1)
            --zone->keyLow;
        else
            ++zone->keyHigh;
    }
}
