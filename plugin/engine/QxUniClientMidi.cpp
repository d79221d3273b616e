// MIDI input: queuing the host's events, applying them at their offsets, controller assignments
// with MIDI learn, the program-change worker, and the controller map record and files.
#include <algorithm>
#include <cmath>
#include <string>

#include "QxChunkBankManager.h"
#include "QxFileChooser.h"
#include "QxFileio.h"
#include "QxLIB.h"
#include "QxMSGBOX.h"
#include "QxUniClient.h"
#include "SysSafeFile.h"
#include "T2StateBody.h"

namespace {

constexpr const char* kProductName = "Tessaly2";
constexpr const char* kMapTypeName = "Tessaly2 CC Map";
constexpr const char* kMapExtension = "qxm";
constexpr const char* kMapFolderKey = "cc savepath";
constexpr int32_t kAllNotesOff = 123;
constexpr int kMapEntryWords = 6;

bool isDataByte(int32_t d) {
    return d >= 0 && d <= 127;
}

bool matches(const T2RemoteConnection& listed, const T2RemoteConnection& c) {
    if (listed.pattern == -1)
        return listed.parameter == c.parameter && listed.lane == c.lane && listed.kind == c.kind;
    return listed == c;
}

// Writes a controller value into a parameter lane: the value (kind -1) or modulation setting
// kind + 1. v is 0..1, vb the bipolar -1..1 form for settings 3 and 7.
void writeTarget(T2ParameterData& pd, int32_t kind, float v, float vb, float sampleRate) {
    // a save may be reading the settings meanwhile (the coefficients are not saved)
    switch (kind) {
    case -1:
        t2StoreShared(pd.value, v);
        break;
    case 0:
        t2StoreShared(pd.efAttack, v);
        pd.efAttackCoef = v > 0.0f ? t2FollowerCoef(v, sampleRate) : 0.0;
        break;
    case 1:
        t2StoreShared(pd.efRelease, v);
        pd.efReleaseCoef = v > 0.0f ? t2FollowerCoef(v, sampleRate) : 0.0;
        break;
    case 2:
        t2StoreShared(pd.efAmount, vb);
        break;
    case 3:
        t2StoreShared(pd.stepSmooth, v);
        break;
    case 4:
        t2StoreShared(pd.slopeRepeat, v);
        break;
    case 5:
        t2StoreShared(pd.trainDecay, v);
        break;
    case 6:
        t2StoreShared(pd.depth, vb);
        break;
    case 7:
        t2StoreShared(pd.phase, v);
        break;
    case 8:
        t2StoreShared(pd.rate, v);
        break;
    case 9:
        t2StoreShared(pd.slopeTarget, v);
        break;
    case 10:
        t2StoreShared(pd.slopeCurve, v);
        break;
    default:
        break;
    }
}

// audio thread; one assignment of a controller message
void applyConnection(QxUniClient& client, const T2RemoteConnection& c, float v, float vb) {
    T2Engine& engine = client.engine;
    const float rate = client.sysInfo.sampleRate;
    const T2AssignmentTarget target = t2AssignmentTargetOf(c);
    switch (target.moves) {
    case T2AssignmentMoves::nothing:
        return;
    case T2AssignmentMoves::hostParameter:
        client.setParameter(c.parameter, v);
        return;
    case T2AssignmentMoves::laneSwitch:
        client.setParameter(client.firstParameterIndex[c.lane], v);
        return;
    case T2AssignmentMoves::parameterLane:
        break;
    }
    const int lane = c.lane;
    const int32_t first = client.firstParameterIndex[lane];
    const int i = target.parameterLane;

    if (c.pattern == -1) {
        for (auto& pattern : engine.patterns) {
            T2ZoneContainer& k = pattern[lane];
            if (k.getNumZones() == 0) {
                writeTarget(k.getDefaultZone()->params[i], c.kind, v, vb, rate);
                continue;
            }
            for (auto& z : k.zones)
                if (z.isUsed()) writeTarget(z.params[i], c.kind, v, vb, rate);
        }
        if (target.hostOffset >= 0) client.setParameter(first + target.hostOffset, v);
        return;
    }

    T2ZoneContainer& k = engine.patterns[c.pattern][lane];
    if (c.zoneId == -1) {
        for (auto& z : k.zones)
            if (z.isUsed()) writeTarget(z.params[i], c.kind, v, vb, rate);
        return;
    }
    if (c.zoneId <= 0) return;
    T2ZoneData* zone = k.getZoneById(static_cast<uint64_t>(c.zoneId));
    if (!zone) return;
    writeTarget(zone->params[i], c.kind, v, vb, rate);
    if (target.hostOffset >= 0 && engine.isActive(zone)) client.setParameter(first + target.hostOffset, v);
}

// Loads MIDI program `program`; false with the reason, for the user, when it was refused.
bool loadProgram(QxUniClient& client, int32_t program, std::string& refusal) {
    if (!client.bankManager || program < 0) return true;
    // a copy: a rescan may free the bank's entry while this loads, and others read it meanwhile
    QxChunkEntry entry;
    if (!client.bankManager->copyMidiPrg(entry, static_cast<unsigned long>(program))) {
        refusal = "Program change " + std::to_string(program) +
                  ": the preset has gone from the \"MIDI Programs\" folder";
        return false;
    }
    const bool loaded = entry.isLoaded() && entry.getBuffer()
                            ? client.load(entry, false, true, false)
                            : client.load(entry.getFilePath().c_str(), true);
    if (!loaded)
        refusal = "Program change " + std::to_string(program) + ": the preset \"" + entry.getName() +
                  "\" was refused: " + client.getLoadRefusal();
    return loaded;
}

// The files the program-change bank left out, one line each, and how many.
std::string skippedPresetList(const QxChunkBankManager& banks, size_t& count) {
    const std::vector<QxSkippedPreset> skipped = banks.getMidiSkipped();
    std::string list;
    for (const QxSkippedPreset& s : skipped) list += "\n  \"" + s.file + "\": " + s.reason;
    count = skipped.size();
    return list;
}

std::string programFolderName(const QxChunkBankManager& banks) {
    return banks.getBankName(static_cast<unsigned long>(std::max(banks.getCurrentBank(), 0)));
}

std::string leftOutText(size_t count) {
    return std::to_string(count) + (count == 1 ? " preset file" : " preset files") +
           ", so the programs after " + (count == 1 ? "it" : "each") + " come a number earlier:";
}

// Worker, holding the pending flag: the files the program-change bank left out, told once for each
// list (every program after one comes a number earlier); empty when there is nothing new to tell.
std::string skippedPresetsNews(QxUniClient& client, int32_t program) {
    if (!client.bankManager) return std::string();
    size_t count = 0;
    const std::string list = skippedPresetList(*client.bankManager, count);
    if (list == client.skippedPresetsTold) return std::string();
    client.skippedPresetsTold = list;
    if (list.empty()) return std::string();
    return "Program change " + std::to_string(program) + ": the \"" + programFolderName(*client.bankManager) +
           "\" folder left out " + leftOutText(count) + list;
}

} // namespace

// ---- events ----

VstInt32 QxUniClient::processEvents(VstEvents* events) {
    if (!events) return 1;
    for (VstInt32 i = 0; i < events->numEvents; ++i) {
        const VstEvent* raw = events->events[i];
        if (!raw || raw->type != kVstMidiType) continue;
        const auto* midi = reinterpret_cast<const VstMidiEvent*>(raw);
        const auto status = static_cast<uint8_t>(midi->midiData[0]);
        const int32_t data1 = static_cast<signed char>(midi->midiData[1]);
        const int32_t data2 = static_cast<signed char>(midi->midiData[2]);
        const bool mapLocked = midiMapLock.load() != 0;
        int32_t type = kQxEventNone;
        const uint8_t kind = status & 0xF0;
        if (kind == 0x80 || (kind == 0x90 && data2 == 0))
            type = kQxEventNoteOff;
        else if (status == 0xB0 && data1 == kAllNotesOff)
            type = kQxEventAllNotesOff;
        else if (kind == 0xB0)
            type = mapLocked ? kQxEventNone : kQxEventController;
        else if (kind == 0xC0)
            // only numbers stored by exchange: a controller map being replaced cannot disturb it,
            // and dropping it would lose the change for good
            type = ignorePrgChange != 0 ? kQxEventNone : kQxEventProgramChange;
        else if (kind == 0xE0)
            type = kQxEventPitchBend;
        else if (kind == 0xD0)
            type = mapLocked ? kQxEventNone : kQxEventPressure;
        else if (kind == 0x90)
            type = kQxEventNoteOn;
        if (type == kQxEventNone) continue;

        QxUserEvent event;
        event.offset = midi->deltaFrames;
        event.type = type;
        event.data1 = data1;
        event.data2 = data2;
        midiQueue.addEvent(event);
    }
    return 1;
}

void QxUniClient::processEvent(QxEvent* event) {
    if (!event) return;
    const int32_t d1 = event->data1;
    const int32_t d2 = event->data2;
    switch (event->type) {
    case kQxEventNoteOn: {
        // bytes with the top bit set are no notes
        if (!isDataByte(d1) || patternTrig <= 0) return;
        if (patternTrig >= 2) {
            const int64_t low = 12 * int64_t(patternTrig) - 24;
            if (d1 < low || d1 > low + 11) return;
        }
        if (hostSync == 0.0f && (!startStop.load() || retrigManualClock != 0)) {
            engine.lastStep = -1;
            ownSongPos = 0.0;
            sysInfo.ppqPos = 0.0;
            sysInfo.transportValue = 1.0f;
            startStop.store(true);
        }
        triggerNote = d1;
        selectPattern(d1 % kT2NumPatterns);
        return;
    }
    case kQxEventNoteOff:
        if (d1 != triggerNote) return;
        if (hostSync == 0.0f && (startStop.load() || retrigManualClock != 0)) {
            engine.doFadeOut();
            startStop.store(false);
        }
        triggerNote = -1;
        return;
    case kQxEventAllNotesOff:
        if (triggerNote >= 0 && hostSync == 0.0f && (startStop.load() || retrigManualClock != 0)) {
            engine.doFadeOut();
            startStop.store(false);
        }
        return;
    case kQxEventController: {
        if (midiMapLock.load() != 0 || !isDataByte(d1) || !isDataByte(d2)) return;
        const float v = static_cast<float>(d2) * 0.007874016f;
        sysInfo.controllerValues[d1] = v;
        // an armed learn goes to the first controller that comes
        if (learnTaker < 0 && learnArmed.load(std::memory_order_acquire) >= 0) learnTaker = d1;
        const bool learning = learnTaker == d1 && !settleLearn();
        const float vb = static_cast<float>(d2) * 0.015748031f - 1.0f;
        for (const T2RemoteConnection& c : midiRemotes[d1]) applyConnection(*this, c, v, vb);
        // a save is reading the lists: the learned entry acts from outside its list until it goes in
        if (learning && learnFits(d1)) applyConnection(*this, learnConnection, v, vb);
        return;
    }
    case kQxEventPitchBend:
        if (!isDataByte(d2)) return;
        sysInfo.pitchBendValue = d2 < 64 ? static_cast<float>(d2) * 0.015625f - 1.0f
                                         : static_cast<float>(d2) * 0.015873017f - 1.0158731f;
        return;
    case kQxEventProgramChange:
        if (!isDataByte(d1) || !bankManager) return;
        if (!bankManager->getMidiPrg(static_cast<unsigned long>(d1))) {
            // nothing to load and nothing to fade: only noted, for a thread that may take its time
            newestProgramPastEnd.store(d1);
            programPastEndCount.fetch_add(1);
            return;
        }
        // Rendering offline, the block fades to dry from this sample and then loads it itself.
        if (isInsideBlock() && offlineBlock) {
            programAwaitedNumber = d1;
            beginOfflineProgramChange();
            return;
        }
        programChangeNumber.exchange(d1);
        programRequests.fetch_add(1);
        // a worker that is loading picks the newest number up when it finishes
        if (programChangePending.exchange(1) == 0 && !programThread.startThread(ChangeProgramThread, this))
            programChangePending.exchange(0);
        return;
    default:
        return;
    }
}

void ChangeProgramThread(void* object) {
    auto* client = static_cast<QxUniClient*>(object);
    // held until the last access: the destructor waits for it and for the pending flag
    client->busyCounter.fetch_add(1);
    QxUniClient::programWorker = client;
    uint64_t done = client->programLoaded.load();
    std::string pastEnd;
    for (;;) {
        // the number is stored before its request is counted: it is this request's or a newer one
        const uint64_t asked = client->programRequests.load();
        if (asked != done) {
            client->loadProgramChange(client->programChangeNumber.load());
            done = asked;
            client->programLoaded.store(done);
            continue;
        }
        if (std::string news = client->takeProgramPastEndNews(client->skippedNewsWaiting()); !news.empty())
            pastEnd += (pastEnd.empty() ? "" : "\n") + news;
        client->programChangePending.exchange(0);
        // a change asked for after the last look but before the flag was cleared started no worker
        if (client->programRequests.load() == done || client->programChangePending.exchange(1) != 0) break;
    }
    QxUniClient::programWorker = nullptr;
    // Told once the pending flag is free, so that no load waits for the answer. News appended
    // while this worker held the flag started no worker of its own: it is taken here.
    client->tellProgramNews(pastEnd);
    client->busyCounter.fetch_sub(1);
}

void QxUniClient::loadProgramChange(int32_t program) {
    std::string refusal;
    const bool loaded = loadProgram(*this, program, refusal);
    std::string skipped = skippedPresetsNews(*this, program);
    const std::lock_guard<std::mutex> news(programNewsLock);
    if (!loaded && !refusal.empty()) programNews.push_back(std::move(refusal));
    if (!skipped.empty()) programSkippedNews = std::move(skipped);
}

bool QxUniClient::programNewsWaiting() {
    const std::lock_guard<std::mutex> news(programNewsLock);
    return !programNews.empty() || !programSkippedNews.empty();
}

bool QxUniClient::skippedNewsWaiting() {
    const std::lock_guard<std::mutex> news(programNewsLock);
    return !programSkippedNews.empty();
}

void QxUniClient::tellProgramNews(const std::string& pastEnd) {
    const std::lock_guard<std::mutex> tell(programTellLock);
    std::vector<std::string> refusals;
    std::string skipped;
    {
        const std::lock_guard<std::mutex> news(programNewsLock);
        refusals.swap(programNews);
        skipped.swap(programSkippedNews);
    }
    std::string message;
    for (const std::string& part : refusals) message += (message.empty() ? "" : "\n") + part;
    for (const std::string* part : {&pastEnd, static_cast<const std::string*>(&skipped)})
        if (!part->empty()) message += (message.empty() ? "" : "\n") + *part;
    if (!message.empty()) QxMSGBOX("%s", message.c_str());
}

std::string QxUniClient::takeProgramPastEndNews(bool skippedTold) {
    // counted after the number is stored: a count taken has its number, or one told already
    const int32_t count = programPastEndCount.exchange(0);
    if (count == 0) return std::string();
    const int32_t program = newestProgramPastEnd.exchange(-1);
    // without a program-change folder, program changes are meant for other devices
    if (program < 0 || !bankManager || bankManager->getCurrentBank() < 0) return std::string();
    const size_t programs =
        bankManager->getNumPrograms(static_cast<unsigned long>(bankManager->getCurrentBank()));
    std::string news = "Program change " + std::to_string(program) + ": the \"" +
                       programFolderName(*bankManager) + "\" folder holds " + std::to_string(programs) +
                       (programs == 0   ? " programs"
                        : programs == 1 ? " program, number 0"
                                        : " programs, numbered 0 to " + std::to_string(programs - 1)) +
                       ", so nothing was loaded" +
                       (count > 1 ? " (" + std::to_string(count) + " changes past its end)" : std::string());
    size_t left = 0;
    const std::string list = skippedPresetList(*bankManager, left);
    if (!skippedTold && !list.empty()) news += "; it left out " + leftOutText(left) + list;
    skippedPresetsTold = list;
    return news;
}

// ---- assignments ----

bool QxUniClient::learnFits(int32_t controller) const {
    const std::vector<T2RemoteConnection>& list = midiRemotes[controller];
    const T2RemoteConnection& learned = learnConnection;
    // the list was given room when learn was armed; it never grows on the audio thread
    return list.size() < list.capacity() &&
           std::none_of(list.begin(), list.end(),
                        [&](const T2RemoteConnection& r) { return matches(r, learned); });
}

void QxUniClient::takeLearn() {
    if (learnTaker < 0) return;
    if (learnFits(learnTaker)) midiRemotes[learnTaker].push_back(learnConnection);
    learnTaker = -1;
    learnConnection = T2RemoteConnection{};
    learnArmed.store(-1, std::memory_order_release);
}

bool QxUniClient::settleLearn() {
    if (learnTaker < 0) return true;
    const StateWriteScope write(*this);
    if (!write.open) return false;
    takeLearn();
    return true;
}

bool QxUniClient::searchForMidiAssignment(const T2RemoteConnection& connection, int32_t controller) const {
    if (controller < 0 || controller >= kT2NumControllers) return false;
    const StateReader reader(*this);
    const auto& list = midiRemotes[controller];
    return std::any_of(list.begin(), list.end(),
                       [&](const T2RemoteConnection& r) { return matches(r, connection); });
}

int32_t QxUniClient::searchForMidiAssignment(const T2RemoteConnection& connection) const {
    const StateReader reader(*this);
    for (int32_t c = 0; c < kT2NumControllers; ++c)
        if (searchForMidiAssignment(connection, c)) return c;
    return -1;
}

void QxUniClient::clearMidiRemote(const T2RemoteConnection& connection) {
    EditGuard guard(*this);
    midiMapLock.exchange(1);
    for (auto& list : midiRemotes) {
        auto it = std::find_if(list.begin(), list.end(), [&](const T2RemoteConnection& r) {
            if (midiPerZone == 0)
                return r.lane == connection.lane && r.parameter == connection.parameter &&
                       r.kind == connection.kind;
            return r == connection;
        });
        if (it != list.end()) list.erase(it);
    }
    midiMapLock.exchange(0);
}

void QxUniClient::armMidiLearn(const T2RemoteConnection& connection) {
    EditGuard guard(*this);
    for (auto& list : midiRemotes)
        if (list.capacity() - list.size() < 1) list.reserve(list.size() + kT2LearnReserve);
    learnConnection = connection;
    learnArmed.store(0, std::memory_order_release);
}

void QxUniClient::replaceMidiRemotes(std::vector<T2RemoteConnection> (&lists)[kT2NumControllers]) {
    EditGuard guard(*this);
    midiMapLock.exchange(1);
    for (int c = 0; c < kT2NumControllers; ++c) {
        midiRemotes[c].swap(lists[c]);
        midiRemotes[c].reserve(midiRemotes[c].size() + kT2LearnReserve);
    }
    midiMapLock.exchange(0);
}

// ---- controller map ----

void QxUniClient::exportMidiCCMap(QxChunk& chunk) {
    const StateReader reader(*this);
    chunk.addInt(kT2MidiMapVersion);
    chunk.addInt(0);
    // A learn on the audio thread may add an entry between the counting and the writing pass of
    // a caller that is no reader across both; the writing pass then keeps to the words counted so
    // that the record stays whole.
    const bool bounded = !chunk.isCounting() && chunk.getMode() != kQxChunkStream;
    int64_t room = bounded ? int64_t(chunk.getCapacity()) - chunk.getCursor() - 1 : INT64_MAX;
    for (int c = 0; c < kT2NumControllers; ++c)
        for (const T2RemoteConnection& r : midiRemotes[c]) {
            if (room < kMapEntryWords) break;
            room -= kMapEntryWords;
            chunk.addInt(c);
            chunk.addInt(r.pattern);
            chunk.addInt(r.lane);
            chunk.addInt(r.zoneId);
            chunk.addInt(r.parameter);
            chunk.addInt(r.kind);
        }
    chunk.addInt(kT2MidiMapEnd);
}

bool QxUniClient::importMidiCCMap(QxChunk& chunk) {
    auto map = std::make_unique<T2MidiMap>();
    if (!t2ParseMidiMap(chunk, *map)) return false;
    replaceMidiRemotes(map->lists);
    return true;
}

bool QxUniClient::exportMidiCCMap(const char* path) {
    std::string file = path ? path : "empty";
    if (!path) {
        QxFileChooser chooser(this, kMapTypeName, kMapExtension);
        if (!chooser.save(file, kMapFolderKey, "Save File")) return false;
        if (file == "EMPTY" || file.size() < 2) return false;
    }
    QxChunk chunk;
    chunk.setPresetVersion(static_cast<uint32_t>(kT2StatePresetVersion));
    chunk.setCursor(kQxChunkHeaderWords);
    exportMidiCCMap(chunk);
    chunk.setCounting(false);
    const uint32_t count = chunk.getCursor();
    chunk.adoptBuffer(QxChunk::allocateWords(count), count);
    chunk.setCursor(0);
    chunk.addInt(static_cast<int>(count));
    chunk.addInt(kT2StatePresetVersion);
    chunk.addFloat(chunk.getTempo());
    chunk.addFloat(chunk.getSampleRate());
    chunk.addInt(static_cast<int>(kQxMagicPlain));
    exportMidiCCMap(chunk);
    QxFileio io;
    std::string why;
    if (chunk.hasOverrun() ||
        !io.writetopath(file.c_str(), chunk.getBuffer(), size_t(chunk.getCursor()) * 4, &why)) {
        QxMSGBOX("saving midi map to '%s' failed: %s", file.c_str(),
                 qxsys::SysSafeFile::reason(file, why).c_str());
        return false;
    }
    if (!path) QxFileChooser::rememberFolder(kMapFolderKey, file);
    return true;
}

bool QxUniClient::importMidiCCMap(const char* path) {
    std::string file = path ? path : "";
    if (!path) {
        QxFileChooser chooser(this, kMapTypeName, kMapExtension);
        if (!chooser.load(file, kMapFolderKey) || file == "EMPTY") return false;
    }
    uint32_t head[kQxChunkHeaderWords] = {};
    QxFileio io;
    if (!io.readfrompath(file.c_str(), head, sizeof(head))) return false;
    if (!qxIsValidChunkMagic(head[4])) {
        QxMSGBOX("\t This is no valid %s format!", QxLIB::getApplicationName().c_str());
        return false;
    }
    if (head[1] > static_cast<uint32_t>(kT2StatePresetVersion)) {
        QxMSGBOX("midi map was written with a newer version of %s", kProductName);
        return false;
    }
    QxChunk chunk;
    if (!chunk.LoadFromFile(file.c_str(), true)) return false;
    if (qxIsCompressedChunkMagic(chunk.getMagic()) && !chunk.decompress()) return false;
    chunk.setCursor(kQxChunkHeaderWords);
    return importMidiCCMap(chunk);
}
