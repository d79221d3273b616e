#include "QxUniClient.h"

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sched.h>
#include <thread>

#include "QxChunkBankManager.h"
#include "QxFileChooser.h"
#include "QxFileio.h"
#include "QxMSGBOX.h"
#include "QxRegistry.h"
#include "QxString.h"
#include "QxUniClientEditor.h"

std::vector<std::string> s_AutomationNames;
int32_t s_PresetCount = 0;

namespace {

constexpr const char* kProductName = "Tessaly2";
constexpr const char* kVendorName = "Quorvix";
constexpr const char* kPresetExtension = "qxt2";
constexpr int kMinimumPresetVersion = 3;

void copyBounded(char* text, const std::string& s, size_t size) {
    const size_t n = std::min(s.size(), size - 1);
    std::memcpy(text, s.data(), n);
    text[n] = 0;
}

// A folder path from a text preference, with a trailing separator; false when the key is missing.
bool folderPreference(QxRegistry& registry, const char* key, std::string& folder) {
    char text[QxRegistry::kTextSize] = {};
    if (!registry.getkeyvalue(key, text) || !*text) return false;
    folder = text;
    if (folder.back() != '/') folder += '/';
    return true;
}

bool folderExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

void little_sleep(int milliseconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < until) std::this_thread::yield();
}

QxUniClient::QxUniClient(audioMasterCallback audioMaster, VstInt32, bool wrapper)
    : QxPluginBase(audioMaster, 0, kT2NumHostParameters, wrapper),
      sysInfo(1, &memoryManager, &bpmChangeManager, nullptr, this), undoManager(100), engine(sysInfo, this) {
    // Host chunk: no buffer yet, header tempo 120 and rate 44100 by its defaults.
    hostChunk.setTempo(120.0f);
    hostChunk.setSampleRate(44100.0f);

    midiQueue.reset();
    for (auto& v : automationValues) v.store(-1.0f, std::memory_order_relaxed);

    dryCapacity = 0;
    growDryBuffers(512);
    bypassFadeStep = 1.0f / 512.0f;
    audioBusy.store(0);
    editRequest.store(0);
    midiMapLock.store(0);
    programChangePending.store(0);
    fullRedrawRequest.store(0);

    buildParameterTable();
    makerHost = hostVendor == kQxHostQuorvix;

    setUniqueID(vstFourCC('q', 'x', 't', '2'));
    setNumInputs(2);
    setNumOutputs(2);
    canProcessReplacing(true);
    programsAreChunks(true);

    workL.setup(nullptr, false, true);
    workR.setup(nullptr, false, true);
    workL.alloc(1048);
    workR.alloc(1048);

    // The editor exists from here on, before the host opens a view.
    clientEditor = new QxUniClientEditor(this, &engine, wrapperFlag);
    // the base answers the host's editor calls and the AAX custom view with it
    setEditor(clientEditor);
    sysInfo.editor = clientEditor;
    qxEditor = clientEditor;

    // This product clocks its effects every 32 samples; effects sized in their constructors saw
    // the framework's defaults, so they are told the rate again once the clock is switched.
    sysInfo.setRateDivisor(32.0f);
    sysInfo.setSampleRate(44100.0f);
    sysInfo.setBPM(80.0);
    sysInfo.updateStepValues();
    bpmChangeManager.informClientsBPM();
    sysInfo.setBPM(120.0);
    sysInfo.updateStepValues();
    bpmChangeManager.informClientsBPM();
    engine.useClockTicks();
    // the randomise trigger may come from a controller on the audio thread: its tables are
    // built here, where allocating is fine
    engine.prepareRandomizer();
    // the host reads its parameters' values from here on: they are the ones playing
    storeValuesInForce(false);

    prepareRegistry(kProductName, false, false);
    bankManager = new QxChunkBankManager(kPresetExtension, kMinimumPresetVersion, kT2ProductId);
    if (!makerHost) loadDefaultPreset();
    scanPresetFolder();

    numPrograms = kT2NumPrograms;
    cEffect.numPrograms = kT2NumPrograms;
    numParams = kT2NumHostParameters;
    cEffect.numParams = kT2NumHostParameters;
    setBlockSize(1024);
}

QxUniClient::~QxUniClient() {
    // A program-change worker or a busy holder may still use the object.
    while (programChangePending.load() != 0 || busyCounter.load() != 0) little_sleep(1);
    // refusals and changes past the bank's end that no worker has told since
    tellProgramNews(takeProgramPastEndNews(skippedNewsWaiting()));

    // a file dialog still open would answer to an object that is gone
    QxFileChooser::cancelDialogs(this);
    delete bankManager;
    bankManager = nullptr;
    // The editor refers to the engine; it goes before the members are destroyed.
    if (clientEditor) {
        clientEditor->grabAllKeys(false);
        // taken back from the base first, which would otherwise delete it a second time
        setEditor(nullptr);
        delete clientEditor;
        clientEditor = nullptr;
        sysInfo.editor = nullptr;
        qxEditor = nullptr;
    }
}

void QxUniClient::loadDefaultPreset() {
    QxRegistry registry(kProductName);
    std::string folder;
    if (!folderPreference(registry, "presetpath", folder)) return;
    const std::string path = folder + "Default.qxt2";
    QxFileio file;
    if (!file.testFileForOpenRead(path.c_str())) return;
    load(path.c_str(), false);
}

void QxUniClient::scanPresetFolder() {
    if (!bankManager) return;
    bankManager->setPathOnly(true);
    bankManager->setFolderSortOrder(sortCaseInsensitiveFolders_MidiUserLast);
    QxRegistry registry(kProductName);
    std::string content;
    if (!folderPreference(registry, "contentpath", content)) return;
    bankManager->scanFolder((content + "Presets/").c_str(), false);
}

void QxUniClient::prepareRegistry(const char* name, bool, bool) {
    const char* product = (name && *name) ? name : kProductName;
    bool needsPaths = false;
    {
        QxRegistry registry(product);
        registry.getkeyvalue("Midiperzone", &midiPerZone);
        registry.getkeyvalue("CCRecallLock", &ccRecallLock);
        registry.getkeyvalue("ignorePrgChange", &ignorePrgChange);
        registry.getkeyvalue("Random", &randomRuns);
        registry.getkeyvalue("PatternTrig", &patternTrig);
        registry.getkeyvalue("prioritizeAutomation", &prioritizeAutomation);
        registry.getkeyvalue("LinkLoopbar", &linkLoopbar);
        registry.getkeyvalue("MouseWheelRastered", &mouseWheelRastered);
        registry.getkeyvalue("RetrigManualClock", &retrigManualClock);

        int updatePathes = 0;
        registry.getkeyvalue("updatePathes", &updatePathes);
        std::string content;
        needsPaths = updatePathes != 0 || !folderPreference(registry, "contentpath", content) ||
                     !folderExists(content);
    }
    if (!needsPaths) return;

    QxPluginBase::prepareRegistry(product, false, false);
    QxRegistry registry(product);
    std::string content;
    if (folderPreference(registry, "contentpath", content))
        registry.setkeyvalue("presetsavepath", (content + "Presets/User/").c_str());
    std::string install;
    if (folderPreference(registry, "installpath", install)) {
        QxRegistry second(product);
        second.setkeyvalue("samplePath", (install + "Demo Sounds/Straight Beat.wav").c_str());
    }
}

void QxUniClient::batchPresets() {
    QxRegistry registry(kProductName);
    std::string content;
    if (!folderPreference(registry, "contentpath", content)) return;
    s_PresetCount = 0;
    walkthroughFolder(
        (content + "Presets/").c_str(),
        [](const char* path, void* data) { __chunk2chunk(path, static_cast<QxUniClient*>(data)); }, this,
        kQxWalkSubFolders);
}

// ---- host life cycle ----

void QxUniClient::suspend() {
    memoryManager.resetAllMemory();
}

void QxUniClient::resume() {
    wantEvents(1);
    sizeWorkBuffers(blockSize);
}

void QxUniClient::sizeWorkBuffers(VstInt32 n) {
    if (n <= 0) return;
    const auto size = static_cast<size_t>(n);
    for (QxArray<float>* work : {&workL, &workR}) {
        if (work->capacity < size) {
            if (!work->alloc(size)) continue;
        }
        work->size = size;
    }
    if (sysInfo.blockSize != n) {
        sysInfo.blockSize = n;
        bpmChangeManager.informClientsBlockSize();
    }
}

bool QxUniClient::growDryBuffers(VstInt32 n) {
    if (n <= dryCapacity) return true;
    std::unique_ptr<float[]> left(new (std::nothrow) float[static_cast<size_t>(n)]());
    std::unique_ptr<float[]> right(new (std::nothrow) float[static_cast<size_t>(n)]());
    std::unique_ptr<float[]> spare(new (std::nothrow) float[static_cast<size_t>(n)]());
    if (!left || !right || !spare) return false;
    dryL = std::move(left);
    dryR = std::move(right);
    spareL = std::move(spare);
    dryCapacity = n;
    return true;
}

void QxUniClient::setBlockSize(VstInt32 n) {
    if (n <= 0) return;
    AudioEffect::setBlockSize(n);
    sizeWorkBuffers(n);
    growDryBuffers(n);
}

void QxUniClient::setSampleRate(float rate) {
    // A rate that is no number or not positive is no rate at all.
    if (!std::isfinite(rate) || rate <= 0.0f) return;
    // (a rate taken again after one that was refused is a change: the block passes no longer)
    if (rate == sysInfo.sampleRate && rate == getSampleRate()) return;
    // Rates, coefficients and the playing zones all change together: no block may run between.
    const EditGuard guard(*this);
    AudioEffect::setSampleRate(rate);
    sysInfo.setSampleRate(rate);
    sysInfo.updateStepValues();
    bpmChangeManager.informClientsSRate();
    engine.onSRATEChange();
    engine.doFadeOut();
    // 10 ms at the new rate; at least one sample, so the fade always ends
    const float samples = std::trunc(sampleRate * 0.01f);
    bypassFadeStep = samples >= 1.0f ? 1.0f / samples : 1.0f;
}

// ---- programs ----

int32_t QxUniClient::getNumPresets() const {
    const int32_t bank = currentBankNow();
    if (!bankManager || bank < 0 || bank >= kT2NumPrograms) return 0;
    return static_cast<int32_t>(bankManager->getNumPrograms(static_cast<unsigned long>(bank)));
}

void QxUniClient::setProgram(VstInt32 n) {
    if (!bankManager) return;
    int32_t bank = 0;
    {
        const EditorsLock editors(*this);
        if (n == curProgram) return;
        bank = currentBank;
    }
    auto bankIndex = [](int32_t b) { return static_cast<unsigned long>(b < 0 ? 0 : b); };
    auto programsIn = [&](int32_t b) {
        return static_cast<int32_t>(bankManager->getNumPrograms(bankIndex(b)));
    };
    int32_t program = n;
    // a copy: a load outlasts a lookup, and a rescan may free the bank's entry meanwhile
    QxChunkEntry entry;
    if (n < 0 || !bankManager->copyChunkEntry(entry, bankIndex(bank), static_cast<unsigned long>(n))) {
        if (n >= 0) {
            bank = static_cast<int32_t>(bankManager->getNextBankWithContent(bankIndex(bank) + 1));
            program = 0;
        } else if (bank > 0) {
            bank = static_cast<int32_t>(bankManager->getPrevBankWithContent(bankIndex(bank) - 1));
            program = programsIn(bank) - 1;
        } else {
            int32_t b = static_cast<int32_t>(bankManager->getBankCount()) - 1;
            while (b > 0 && bankManager->getNumPrograms(static_cast<unsigned long>(b)) == 0) --b;
            bank = b < 0 ? 0 : b;
            program = programsIn(bank) - 1;
        }
        if (program < 0) program = 0;
        if (!bankManager->copyChunkEntry(entry, bankIndex(bank), static_cast<unsigned long>(program))) {
            const EditorsLock editors(*this);
            currentBank = bank;
            curProgram = n;
            return;
        }
    }
    // the program's name and number go in with its state, under the load's handshake
    const LoadOrigin origin{entry.getName(), bank, program};
    const bool loaded = entry.isLoaded() ? load(entry, false, true, false, origin)
                                         : loadPresetFile(entry.getFilePath().c_str(), false, &origin);
    if (!loaded) {
        // a file's load told why already
        if (entry.isLoaded()) tellLoadRefusal(entry.getName());
        // a program that would not load is still the one chosen: stepping goes on past it
        const EditorsLock editors(*this);
        currentBank = bank;
        curProgram = program;
    }
}

void QxUniClient::getProgramName(char* text) {
    if (!text) return;
    const EditorsLock editors(*this);
    if (curProgram == -1 || curProgram == 0 || !bankManager) {
        copyBounded(text, currentPresetName, kT2ProgramNameSize);
        return;
    }
    bankManager->getProgramName(text, static_cast<unsigned long>(currentBank < 0 ? 0 : currentBank),
                                static_cast<unsigned long>(curProgram));
}

bool QxUniClient::getProgramNameIndexed(VstInt32, VstInt32 index, char* text) {
    if (!text) return false;
    const EditorsLock editors(*this);
    if (index == -1 || !bankManager) {
        copyBounded(text, currentPresetName, kT2ProgramNameSize);
        return true;
    }
    if (index < 0) {
        copyBounded(text, "empty", kT2ProgramNameSize);
        return true;
    }
    bankManager->getProgramName(text, static_cast<unsigned long>(currentBank < 0 ? 0 : currentBank),
                                static_cast<unsigned long>(index));
    return true;
}

// ---- state for the host ----

VstInt32 QxUniClient::getChunk(void** data, bool) {
    if (!data) return 0;
    uint32_t count = 0;
    {
        // both passes see one state: an edit between them would outgrow the counted size; the
        // compression after them is left outside, so that editors wait for the copy only
        const StateReader reader(*this);
        hostChunk.clearOverrun();
        hostChunk.setCounting(true);
        hostChunk.setTempo(static_cast<float>(t2LoadShared(sysInfo.bpm)));
        hostChunk.setSampleRate(sysInfo.sampleRate);
        hostChunk.setCursor(0);
        saveToChunk(hostChunk, true, false);
        hostChunk.setCounting(false);
        count = hostChunk.getCursor();
        hostChunk.freeBuffer();
        if (count > 0) {
            uint32_t* words = QxChunk::allocateWords(count);
            if (!words) {
                *data = nullptr;
                return 0;
            }
            hostChunk.adoptBuffer(words, count);
        }
        hostChunk.setCursor(0);
        saveToChunk(hostChunk, true, false);
    }
    compressState(hostChunk);
    *data = hostChunk.getBuffer();
    // the words really written; a pass that stopped short reports no more than it wrote
    const uint32_t written = std::min(hostChunk.getCursor(), count);
    return static_cast<VstInt32>(written * 4);
}

VstInt32 QxUniClient::setChunk(void* data, VstInt32 byteSize, bool) {
    if (!data || byteSize <= 0) return 0;
    QxChunk chunk(data, static_cast<size_t>(byteSize));
    return load(chunk, true, false, false) ? 1 : 0;
}

// ---- identity ----

bool QxUniClient::getEffectName(char* text) {
    if (!text) return false;
    copyBounded(text, kProductName, kVstMaxEffectNameLen);
    return true;
}

bool QxUniClient::getProductString(char* text) {
    if (!text) return false;
    copyBounded(text, kProductName, kVstMaxProductStrLen);
    return true;
}

bool QxUniClient::getVendorString(char* text) {
    if (!text) return false;
    copyBounded(text, kVendorName, kVstMaxVendorStrLen);
    return true;
}

VstInt32 QxUniClient::canDo(const char* text) {
    if (!text) return 0;
    static constexpr const char* yes[] = {"receiveVstEvents", "receiveVstMidiEvent", "plugAsSend",
                                          "supportsViewDpiScaling"};
    static constexpr const char* no[] = {"LiveWithoutToolbar", "sendVstEvents", "sendVstTimeInfo"};
    for (const char* t : yes)
        if (std::strcmp(text, t) == 0) return 1;
    for (const char* t : no)
        if (std::strcmp(text, t) == 0) return -1;
    return 0;
}

// ---- editor entries ----

void QxUniClient::openAbout() {
    // only an open window has an about view to show
    if (clientEditor && clientEditor->hasFrame()) clientEditor->getWindow()->openAbout();
}

void QxUniClient::openHelp() {
    if (clientEditor) clientEditor->openHelp();
}

bool QxUniClient::grabsAllKeys() {
    return clientEditor && clientEditor->isGrabbingAllKeys();
}

// ---- edit handshake ----

thread_local const QxUniClient* QxUniClient::programWorker = nullptr;

void QxUniClient::requestEdit() {
    for (;;) {
        editorsMutex.lock();
        if (editDepth++ > 0) return;
        editRequest.exchange(1);
        // A block waiting for a program-change load keeps its busy byte: the awaited load goes
        // in, and the block then goes on with nothing else changed under it.
        const bool awaitedLoader = programWorker == this;
        bool stepBack = false;
        while (audioBusy.load() != 0) {
            if (loadAwaited.load() != 0) {
                stepBack = !awaitedLoader;
                break;
            }
            sched_yield();
        }
        if (!stepBack) {
            // an edit finds the assignment lists whole: a learn a save kept out goes in first
            takeLearn();
            return;
        }
        // let the worker have the lock until the block has its load
        editRequest.exchange(0);
        --editDepth;
        editorsMutex.unlock();
        while (loadAwaited.load() != 0) sched_yield();
    }
}

void QxUniClient::releaseEdit() {
    if (--editDepth == 0) editRequest.exchange(0);
    editorsMutex.unlock();
}

AudioEffectX* createEffectInstance(audioMasterCallback audioMaster) {
    // QxUniClient brings its own 32-byte aligned new and delete.
    return new QxUniClient(audioMaster, 0, false);
}
