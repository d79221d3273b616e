// The plug-in state chunk: writing the header and body, and loading a state, which is parsed
// aside completely and only then applied under the edit handshake.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <sched.h>
#include <vector>

#include "QxLIB.h"
#include "QxMSGBOX.h"
#include "QxUniClient.h"
#include "QxUniClientEditor.h"
#include "T2Colors.h"
#include "T2StateBody.h"

namespace {

constexpr int kFadeWaitsMs = 30;

uint32_t presetVersionToWrite() {
    const int v = QxLIB::getPresetVersion();
    return static_cast<uint32_t>(v > 0 ? v : kT2StatePresetVersion);
}

int32_t colourIndex(const CColor& colour) {
    for (int i = 0; i < kT2NumPaletteColors; ++i)
        if (s_T2AllColors[i] == colour) return i;
    return 0;
}

float mixerValue(const QxDryWetMixer& mixer) {
    const float pending = mixer.pending.load();
    return pending != QxDryWetMixer::kNoPending ? pending : mixer.value.load();
}

// The chunk from word b to the cursor as a compressed body; false (chunk untouched) when it
// cannot be deflated or the stream does not fit the buffer.
bool compressBody(QxChunk& chunk, uint32_t b) {
    uint32_t* words = chunk.getBuffer();
    const uint32_t end = chunk.getCursor();
    if (!words || end > chunk.getCapacity() || end <= b) return false;
    const size_t plainBytes = size_t(end - b) * 4;
    std::vector<unsigned char> stream;
    stream.reserve(plainBytes / 4 + 500);
    if (!compress_memory(words + b, plainBytes, stream) || stream.empty()) return false;
    // word 0 counts 7 + bytes / 4 words: one more than the stream strictly needs
    const size_t total = 7 + stream.size() / 4;
    if (total > chunk.getCapacity()) return false;
    words[b] = static_cast<uint32_t>(plainBytes);
    auto* bytes = reinterpret_cast<unsigned char*>(words + b + 1);
    std::memcpy(bytes, stream.data(), stream.size());
    // what follows the stream is zero, so equal states give equal bytes
    std::memset(bytes + stream.size(), 0, size_t(chunk.getCapacity() - b - 1) * 4 - stream.size());
    words[4] = kQxMagicCompressed;
    chunk.setCursor(static_cast<uint32_t>(total));
    return true;
}

} // namespace

void QxUniClient::saveToChunk(QxChunk& chunk, bool withSettings, bool compressed) {
    // held while the state is copied, not while it is compressed (the reader holds the editors'
    // lock too)
    std::optional<StateReader> reader(std::in_place, *this);

    if (chunk.isCounting()) {
        chunk.setPresetVersion(presetVersionToWrite());
        chunk.setCursor(chunk.getCursor() + kQxChunkHeaderWords);
    } else {
        chunk.setCursor(0);
        chunk.addInt(0); // the size, set below
        chunk.addInt(static_cast<int>(presetVersionToWrite()));
        chunk.addFloat(chunk.getTempo());
        chunk.addFloat(chunk.getSampleRate());
        chunk.addInt(static_cast<int>(kQxMagicPlain));
    }
    const uint32_t b = chunk.getCursor();
    chunk.addInt(static_cast<int>(b)); // compressState finds the body by it
    chunk.addInt(kT2StateBodyVersion);
    chunk.addInt(0);
    chunk.addInt(kT2StateProductId);
    // A host's pattern change waiting for the next block is saved as in force: the save leaves
    // it to the block rather than put it in force itself, which would hold a block back.
    int32_t pattern = -1;
    if (pendingFlags[kT2Pattern].load(std::memory_order_acquire) != 0)
        pattern = patternOf(pendingValues[kT2Pattern].load(std::memory_order_relaxed));
    engine.write(chunk, pattern);

    const T2GuiHelper* gui = clientEditor ? &clientEditor->guiHelper : nullptr;
    if (gui) {
        gui->write(chunk);
    } else {
        for (int i = 0; i < kT2StateLanes; ++i) {
            chunk.addInt(0);
            chunk.addInt(-1);
        }
        chunk.addInt(0);
    }

    chunk.addInt(globalMixer.mode.load());
    chunk.addFloat(mixerValue(globalMixer));
    chunk.addFloat(engine.swing.load());
    chunk.addFloat(hostSync);
    chunk.addFloat(reservedFloat);
    // the reader keeps 127 characters; the writer stores no more, so states round-trip
    chunk.addString(currentPresetName.substr(0, kT2PresetNameSize - 1).c_str());

    if (withSettings) {
        chunk.addInt(1);
        chunk.addInt(curProgram);
        chunk.addInt(reservedSetting);
        chunk.addInt(linkLoopbar);
        chunk.addInt(midiPerZone);
        chunk.addInt(ccRecallLock);
        chunk.addInt(patternTrig);
        chunk.addInt(randomRuns);
        chunk.addInt(prioritizeAutomation);
        chunk.addFloat(linkMode);
        for (int i = 0; i < kT2StateLanes; ++i)
            chunk.addInt(gui ? colourIndex(gui->effectColor[i]) : s_T2DefaultLaneColors[i]);
        for (int i = kT2FirstAutomationValue; i < kT2NumHostParameters; ++i)
            chunk.addFloat(automationValues[i].load(std::memory_order_relaxed));
    } else {
        chunk.addInt(0);
    }
    exportMidiCCMap(chunk);
    reader.reset();

    if (chunk.isCounting()) return;
    chunk.setMagic(kQxMagicPlain);
    if (uint32_t* words = chunk.getBuffer(); words && chunk.getCapacity() > 0)
        words[0] = std::min(chunk.getCursor(), chunk.getCapacity());
    if (compressed) compressState(chunk);
}

void QxUniClient::compressState(QxChunk& chunk) {
    uint32_t* words = chunk.getBuffer();
    const uint32_t b = kQxChunkHeaderWords;
    if (!words || chunk.getCapacity() <= b || words[4] != kQxMagicPlain || words[b] != b) return;
    if (!compressBody(chunk, b)) return;
    chunk.setMagic(kQxMagicCompressed);
    words[0] = std::min(chunk.getCursor(), chunk.getCapacity());
}

QxUniClient::StateReader::StateReader(const QxUniClient& c)
    : client(const_cast<QxUniClient&>(c)), editors(client) {
    client.stateReaders.fetch_add(1);
    // an event the audio thread has begun is let finish (it takes microseconds)
    while (client.stateWriting.load() != 0) sched_yield();
}

QxUniClient::StateReader::~StateReader() {
    client.stateReaders.fetch_sub(1);
}

QxUniClient::StateWriteScope::StateWriteScope(QxUniClient& c) : client(c) {
    if (client.stateWriteOpen) return;
    client.stateWriting.store(1);
    if (client.stateReaders.load() != 0) {
        client.stateWriting.store(0);
        open = false;
        return;
    }
    client.stateWriteOpen = opened = true;
}

QxUniClient::StateWriteScope::~StateWriteScope() {
    if (!opened) return;
    client.stateWriteOpen = false;
    client.stateWriting.store(0);
}

void QxUniClient::save(QxChunk& chunk, bool withSettings, bool compressed) {
    {
        // both passes see one state: an edit between them would outgrow the counted size; the
        // compression after them is left outside, so that editors wait for the copy only
        const StateReader reader(*this);
        chunk.setTempo(static_cast<float>(t2LoadShared(sysInfo.bpm)));
        chunk.setSampleRate(sysInfo.sampleRate);
        chunk.clearOverrun();
        chunk.setCounting(true);
        chunk.setCursor(0);
        saveToChunk(chunk, withSettings, false);
        chunk.setCounting(false);
        const uint32_t count = chunk.getCursor();
        chunk.adoptBuffer(QxChunk::allocateWords(count), count);
        chunk.setCursor(count);
        saveToChunk(chunk, withSettings, false);
    }
    if (compressed) compressState(chunk);
}

std::string QxUniClient::getLoadRefusal() const {
    std::lock_guard<std::mutex> lock(loadRefusalLock);
    return loadRefusal;
}

void QxUniClient::tellLoadRefusal(const std::string& name) const {
    std::string reason, notice;
    {
        std::lock_guard<std::mutex> lock(loadRefusalLock);
        reason = loadRefusal;
        notice = loadRefusalNotice;
    }
    if (!notice.empty())
        MBREAKT(notice.c_str());
    else
        QxMSGBOX("The preset \"%s\" cannot be loaded: %s", name.c_str(), reason.c_str());
}

bool QxUniClient::refuseLoad(const std::string& reason, const std::string& notice) {
    std::lock_guard<std::mutex> lock(loadRefusalLock);
    loadRefusal = reason.empty() ? "unreadable data" : reason;
    loadRefusalNotice = notice;
    return false;
}

bool QxUniClient::load(QxChunk& chunk, bool takeHostValues, bool silent, bool engineOnly) {
    return loadState(chunk, takeHostValues, silent, engineOnly, nullptr);
}

bool QxUniClient::load(QxChunk& chunk, bool takeHostValues, bool silent, bool engineOnly,
                       const LoadOrigin& origin) {
    return loadState(chunk, takeHostValues, silent, engineOnly, &origin);
}

bool QxUniClient::loadState(QxChunk& chunk, bool takeHostValues, bool silent, bool engineOnly,
                            const LoadOrigin* origin) {
    if (!chunk.readHeader(silent)) return refuseLoad(chunk.headerRefusal());
    auto body = std::make_unique<T2StateBody>();
    std::string reason;
    const T2StateResult result = t2ParseState(chunk, &engine, sysInfo.sampleRate, *body, &reason);
    const char* wrongFormat = "Wrong Preset Format!";
    if (result == T2StateResult::wrongProduct && !silent) MBREAKT(wrongFormat);
    if (result != T2StateResult::ok)
        return refuseLoad(reason, result == T2StateResult::wrongProduct ? wrongFormat : "");

    // Fade to dry before the audio thread is held off, so the gap is silent of engine output;
    // not while a block waits for this load, when no block could fade.
    if (loadAwaited.load() == 0) {
        if (globalMixer.bypass.load() != 1.0f) globalMixer.setBypass(1.0f);
        for (int i = 0; i < kFadeWaitsMs && globalMixer.isSettling(); ++i) little_sleep(1);
    }

    EditGuard guard(*this);
    {
        // host changes still waiting for a block are older than this state: they act first
        const BlockOwnerScope owner(this);
        drainPendingParameters();
    }
    engine.doFadeOut();
    globalMixer.setBypass(0.0f);
    t2CommitEngineState(engine, body->engine);
    const int32_t p = body->engine.currentPattern;
    parameterValues[kT2Pattern].store(p != 0 ? static_cast<float>(p) * 0.083333336f + 0.041666668f : 0.0f,
                                      std::memory_order_relaxed);
    currentPresetPath = chunk.getFilePath();

    T2GuiHelper* gui = clientEditor ? &clientEditor->guiHelper : nullptr;
    if (gui) {
        QxChunk guiWords(body->gui, sizeof(body->gui));
        gui->read(guiWords, false, false);
    }

    if (takeHostValues) {
        hostSync = body->hostSync > 0.0f ? 1.0f : 0.0f;
        reservedFloat = body->reserved;
    }
    if (body->dryWet >= 0.0f && body->dryWet <= 1.0f) setParameter(kT2DryWet, body->dryWet);
    globalMixer.setMode(body->mixMode);
    engine.swing = body->swing;
    parameterValues[kT2Swing].store(body->swing, std::memory_order_relaxed);
    loadFlag = engineOnly ? 1 : 0;
    currentPresetName = body->name;

    const T2StateSettings& s = body->settings;
    if (s.present) {
        curProgram = s.curProgram;
        reservedSetting = s.reservedSetting;
        linkLoopbar = s.linkLoopbar;
        midiPerZone = s.midiPerZone;
        ccRecallLock = s.ccRecallLock;
        patternTrig = s.patternTrig;
        randomRuns = s.randomRuns;
        if (s.hasPrioritizeAutomation) prioritizeAutomation = s.prioritizeAutomation;
        linkMode = s.linkMode;
        if (s.hasColours && gui)
            for (int i = 0; i < kT2StateLanes; ++i) gui->setEffectColor(i, t2PaletteColor(s.colours[i]));
        for (int32_t i = 0; i < s.automationCount; ++i)
            automationValues[kT2FirstAutomationValue + i].store(s.automationValues[i],
                                                                std::memory_order_relaxed);
    }
    if (origin) {
        if (!origin->name.empty()) currentPresetName = origin->name;
        if (origin->bank >= 0) currentBank = origin->bank;
        if (origin->program >= 0) curProgram = origin->program;
    }
    if (body->hasMidiMap && (ccRecallLock == 0 || takeHostValues)) {
        // the audio thread is held off already; the map lock also stops controller input
        midiMapLock.exchange(1);
        for (int c = 0; c < kT2NumControllers; ++c) {
            midiRemotes[c].swap(body->midiMap.lists[c]);
            // room for MIDI learn, which never grows a list on the audio thread
            midiRemotes[c].reserve(midiRemotes[c].size() + kT2LearnReserve);
        }
        midiMapLock.exchange(0);
    }

    storeValuesInForce(true);
    memoryManager.resetAllMemory();
    if (clientEditor) clientEditor->update();
    updateDisplay();
    ++loadCounter;
    {
        std::lock_guard<std::mutex> lock(loadRefusalLock);
        loadRefusal.clear();
        loadRefusalNotice.clear();
    }
    return true;
}
