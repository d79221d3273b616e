#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "QxAligned.h"
#include "QxArray.h"
#include "QxChunk.h"
#include "QxDryWetMixer.h"
#include "QxMidiQueue.h"
#include "QxPluginBase.h"
#include "QxSystemInfo.h"
#include "QxThreadHelper.h"
#include "T2Engine.h"
#include "T2EngineHost.h"
#include "T2RemoteConnection.h"
#include "T2SystemInfo.h"
#include "UndoManager.h"

class QxChunkBankManager;
class QxUniClientEditor;

constexpr int32_t kT2ParameterMapSize = 128;
constexpr int32_t kT2NumPrograms = 128;
constexpr int32_t kT2NumControllers = 128;
constexpr int32_t kT2ProductId = 554534;
// Host parameters 0..3.
enum T2GlobalParameter : int32_t { kT2StartStop = 0, kT2DryWet = 1, kT2Swing = 2, kT2Pattern = 3 };
// Sub-parameter code of an effect's On/Off entry in the parameter map.
constexpr int8_t kT2SubOnOff = -1;
// Texts handed out by the name and display queries hold this many bytes.
constexpr size_t kT2ParameterTextSize = 64;
// Program-name buffers hold this many bytes (64 characters and a terminator).
constexpr size_t kT2ProgramNameSize = 65;
constexpr int32_t kT2IndexWithoutHostCall = 10000;

// Names of the 123 host parameters, shared by all instances; every constructor writes the same texts.
extern std::vector<std::string> s_AutomationNames;

// Waits by yielding until the steady clock has advanced by `milliseconds`.
void little_sleep(int milliseconds);

class QxUniClient;
// worker thread; loads the latest program change of the plug-in object (argument)
void ChangeProgramThread(void* object);
// Presets rewritten by the last batchPresets run.
extern int32_t s_PresetCount;
// main thread; rewrites one preset file in the current format (preset files)
void __chunk2chunk(const char* path, QxUniClient* client);

// The product's plug-in object: one per plug-in instance. It holds the system information, the
// engine with its patterns and effects, the global dry/wet mixer, the parameter tables and the
// flags through which the audio thread and the other threads meet.
//
// Edit handshake: a thread that replaces anything the audio thread reads takes the editors' lock,
// sets `editRequest`, waits until `audioBusy` is clear, edits, and clears `editRequest` (EditGuard).
// The audio side sets `audioBusy` before it tests `editRequest`; both are sequentially consistent,
// so an edit never runs against a block in progress. The lock keeps a second editing thread (the
// host saving, the program-change worker, the editor) from clearing the request under the first;
// the audio thread never takes it. State saves take the lock too (EditorsLock), so they never read
// an edit half done.
class QxUniClient : public QxPluginBase, public T2EngineHost, public QxAligned {
public:
    using QxAligned::operator new;
    using QxAligned::operator delete;
    using QxPluginBase::load;
    using QxPluginBase::save;

    // main thread; the int is unused; wrapperFlag asks for the editor's own timer
    QxUniClient(audioMasterCallback audioMaster, VstInt32 unused, bool wrapperFlag);
    // main thread; waits until no program-change load or busy holder uses the object
    ~QxUniClient() override;

    // Host life cycle; main thread, except that the adapter calls setBlockSize and resume on the
    // audio thread, before processReplacing, when a block is longer than any before.
    void suspend() override;
    void resume() override;
    // main thread; under the edit handshake, so not while the calling thread holds it
    void setSampleRate(float rate) override;
    void setBlockSize(VstInt32 n) override;

    // audio thread; no lock; allocates only when the block is longer than any before
    void processReplacing(float** inputs, float** outputs, VstInt32 n) override;
    // audio thread; the same as processReplacing
    void process(float** inputs, float** outputs, VstInt32 n) { processReplacing(inputs, outputs, n); }

    // Parameters. setParameter: any thread (host, editor, worker; the audio thread for MIDI). The
    // value is stored at once; what it does to the engine happens on the audio thread: inside a
    // block at once, from any other thread at the start of the next block (see the parameter
    // hand-over below). DryWet, Swing and the On/Off entries only write atomics and act at once.
    void setParameter(VstInt32 index, float value) override;
    // any thread
    float getParameter(VstInt32 index) override;
    // editor thread; tells the host, then sets 0..3 and only stores the others
    void setParameterAutomated(VstInt32 index, float value) override;
    // Puts host changes that wait for the next block into force now. Audio thread inside a block:
    // directly; any other thread: under the edit handshake, for a host or test that needs them
    // before (or without) a block. Not while the calling thread holds the edit handshake.
    void applyPendingParameters();
    bool beginEdit(VstInt32 index) override;
    bool endEdit(VstInt32 index) override;
    // main thread; text holds kT2ParameterTextSize bytes
    void getParameterName(VstInt32 index, char* text) override;
    void getParameterLabel(VstInt32 index, char* text) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    void getParameterDisplayByValue(VstInt32 index, float value, char* text);
    bool getParameterProperties(VstInt32 index, VstParameterProperties* props) override;
    // True for the StartStop switch and the effects' On/Off entries.
    bool isSwitchParameter(VstInt32 index) const;
    // main or audio thread; the pattern switch shared by the Pattern parameter and note triggers.
    // Inside a block it acts at once; what a save reads of it (the pattern, its step rate) is
    // read and written as atomics.
    void selectPattern(int32_t p);
    // any thread; the manual transport switch (ignored while following the host)
    void manualStartStop(bool run);

    // Programs: presets of the current bank. main thread; text holds kT2ProgramNameSize bytes
    void setProgram(VstInt32 n) override;
    void getProgramName(char* text) override;
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
    VstInt32 getProgram() override {
        const EditorsLock editors(*this);
        return curProgram;
    }
    void setProgramVar(VstInt32 n) {
        const EditorsLock editors(*this);
        curProgram = n;
    }
    // any thread; the current preset's name, copied under the lock a load on another thread takes
    std::string presetNameNow() const {
        const EditorsLock editors(const_cast<QxUniClient&>(*this));
        return currentPresetName;
    }
    // any thread; the current bank as loads and saves leave it
    int32_t currentBankNow() const {
        const EditorsLock editors(const_cast<QxUniClient&>(*this));
        return currentBank;
    }
    int32_t getNumPresets() const;

    // State for the host; any thread (the adapter serialises them per instance)
    VstInt32 getChunk(void** data, bool isPreset = false) override;
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset = false) override;

    // State and presets (filled in by the state chunk and preset files).
    // any thread; writes header and body in the chunk's current pass (counting or writing). Waits
    // (briefly) while the audio thread adds a learned assignment or randomises.
    virtual void saveToChunk(QxChunk& chunk, bool withSettings, bool compressed);
    // any thread; both passes into the chunk's own buffer
    virtual void save(QxChunk& chunk, bool withSettings, bool compressed);
    // main, editor or worker thread; true when the state was taken
    virtual bool load(QxChunk& chunk, bool takeHostValues, bool silent, bool engineOnly);
    // main, editor or worker thread; a preset file as the whole state; true on success
    virtual bool load(const char* path, bool silent);
    // Where a loaded state came from: the program bookkeeping it sets together with the state,
    // under the same handshake, so that a save never records one with the other's content.
    // Empty name and negative numbers leave those fields as the state sets them.
    struct LoadOrigin {
        std::string name;
        int32_t bank = -1;
        int32_t program = -1;
    };
    // main, editor or worker thread; the state and its origin's bookkeeping in one edit
    bool load(QxChunk& chunk, bool takeHostValues, bool silent, bool engineOnly, const LoadOrigin& origin);
    // any thread; why the last refused state or preset load was refused, in words for the user
    // (the loads change nothing then); empty once a load was taken
    std::string getLoadRefusal() const override;
    // main or editor thread; tells the user why the preset `name` the user asked for was refused:
    // the loader's own words where it has them ("Wrong Preset Format!"), else the name and reason
    void tellLoadRefusal(const std::string& name) const;
    // main thread; the whole state as a preset file (null: save dialog); true when written
    bool saveGlobalPreset(const char* path);
    // editor thread; single-effect presets of the editor's selected zone. The file forms return
    // the preset's name, or "" (save) and "Load Preset" (load) when nothing was done.
    std::string save(int fx);
    std::string load(int fx, const char* path);
    // editor thread; the save dialog of a single-effect preset of the zone selected now. saved
    // gets the preset's name ("" when cancelled or not written) when the dialog closes; false
    // when no dialog opened (saved is then not called).
    bool startEffectPresetSave(int fx, std::function<void(const std::string& name)> saved);
    void save(int fx, QxChunk& chunk);
    // editor thread; applies the preset under the edit handshake
    bool load(int fx, QxChunk& chunk);
    // The folder of whole-state presets (fx -1) or of the effect in slot fx, ending in '/'.
    std::string getPresetDir(int fx);

    // MIDI controller map (record and qxm files). Import replaces every assignment or none;
    // false when the data was refused or the file could not be read or written.
    void exportMidiCCMap(QxChunk& chunk);
    bool importMidiCCMap(QxChunk& chunk);
    bool exportMidiCCMap(const char* path);
    bool importMidiCCMap(const char* path);
    // main thread; replaces every assignment list under the edit handshake and the map lock
    void replaceMidiRemotes(std::vector<T2RemoteConnection> (&lists)[kT2NumControllers]);
    // main thread; controller assignments
    bool searchForMidiAssignment(const T2RemoteConnection& connection, int32_t controller) const;
    int32_t searchForMidiAssignment(const T2RemoteConnection& connection) const;
    void clearMidiRemote(const T2RemoteConnection& connection);
    // main thread; arms MIDI learn: the next controller message gets the connection
    void armMidiLearn(const T2RemoteConnection& connection);

    // MIDI input (audio thread, before the block's audio).
    VstInt32 processEvents(VstEvents* events) override;
    // audio thread; applies one due event
    virtual void processEvent(QxEvent* event);
    // audio thread; events the queue had no room for (held during a long load) since the last call
    uint32_t takeDroppedEvents() override {
        const uint32_t now = midiQueue.droppedCount();
        const uint32_t taken = now - droppedTaken;
        droppedTaken = now;
        return taken;
    }

    // Identity and capabilities.
    bool getEffectName(char* text) override;
    bool getProductString(char* text) override;
    bool getVendorString(char* text) override;
    VstInt32 getVendorVersion() override { return 2010; }
    VstInt32 canDo(const char* text) override;

    // Editor entries; main thread.
    void openAbout() override;
    void openHelp() override;
    void checkForUpdates() override {}
    bool grabsAllKeys() override;
    int fxIdle() { return 0; }

    // main thread; reads the settings from the preferences and sets the paths up when needed
    void prepareRegistry(const char* name, bool, bool) override;
    // main thread; rewrites every preset below the content folder's "Presets" (preset files)
    void batchPresets();

    // T2EngineHost
    const int32_t* getLinkLoopbarSetting() const override { return &linkLoopbar; }
    bool isPrioritizeAutomation() const override { return prioritizeAutomation != 0; }
    float getAutomationValue(int32_t hostIndex) const override;
    int32_t getFirstParameterIndex(int32_t effectType) const override;

    // The edit handshake (see the class comment). Any thread but the audio thread; nests on one
    // thread, and the request is raised by the outermost edit only. While a block waits for a
    // program-change load only the program-change worker enters; every other thread steps back
    // (letting the lock go) until the block has its load. So a thread that holds EditorsLock
    // never requests an edit.
    void requestEdit();
    void releaseEdit();
    // Editors' lock without the request: for readers of the engine (state saves) that must not
    // meet an edit half done but let the audio thread run. Nests with EditGuard on one thread.
    class EditorsLock {
    public:
        explicit EditorsLock(QxUniClient& c) : lock(c.editorsMutex) {}

    private:
        std::lock_guard<std::recursive_mutex> lock;
    };
    // A reader of what the audio thread writes inside its write window (see stateWriting) and
    // edits replace: it holds the editors' lock, and while it is counted the audio thread changes
    // neither the assignment lists nor the zones' layout. Any thread but the audio thread; nests.
    class StateReader {
    public:
        explicit StateReader(const QxUniClient& c);
        ~StateReader();
        StateReader(const StateReader&) = delete;
        StateReader& operator=(const StateReader&) = delete;

    private:
        QxUniClient& client;
        EditorsLock editors;
    };
    // Without an object (an engine or editor state on its own) there is no audio thread to hold.
    class EditGuard {
    public:
        explicit EditGuard(QxUniClient& c) : client(&c) { client->requestEdit(); }
        explicit EditGuard(QxUniClient* c) : client(c) {
            if (client) client->requestEdit();
        }
        ~EditGuard() {
            if (client) client->releaseEdit();
        }
        EditGuard(const EditGuard&) = delete;
        EditGuard& operator=(const EditGuard&) = delete;

    private:
        QxUniClient* client;
    };

    QxUniClientEditor* getClientEditor() const { return clientEditor; }

    // Members the engine is built on come first.
    QxMemoryManager memoryManager;
    QxBPMChangeManager bpmChangeManager;
    T2SystemInfo sysInfo;
    UndoManager undoManager;
    QxDryWetMixer globalMixer;
    T2Engine engine;
    QxChunk hostChunk;
    std::vector<T2RemoteConnection> midiRemotes[kT2NumControllers];
    T2RemoteConnection learnConnection;
    QxThreadHelper programThread;
    QxChunkBankManager* bankManager = nullptr;
    std::string currentPresetName = "Default";
    std::string currentPresetPath;
    QxMidiQueue midiQueue;
    std::atomic<int32_t> learnArmed{-1};
    int32_t currentBank = 0;
    // Read on any thread (state saves, the host, the engine's automation priority): relaxed atomics.
    std::atomic<float> parameterValues[kT2NumHostParameters]{};
    std::atomic<float> automationValues[kT2NumHostParameters]{};
    std::atomic<int32_t> automationStates[kT2NumHostParameters]{};
    int32_t firstParameterIndex[kT2NumLanes] = {};
    struct ParameterTarget {
        int8_t type = 0;
        int8_t sub = 0;
    };
    ParameterTarget parameterMap[kT2ParameterMapSize] = {};
    double ownSongPos = 0.0;
    float hostSync = 1.0f;
    QxArray<float> workL;
    QxArray<float> workR;
    int32_t dryCapacity = 0;
    std::unique_ptr<float[]> dryL;
    std::unique_ptr<float[]> dryR;
    // The left output for a host that hands one buffer as both outputs (a mono component): the
    // mix and the bypass fade then work the channels apart and the buffer gets the right one.
    std::unique_ptr<float[]> spareL;
    float bypassFadePos = 0.0f;
    float bypassFadeStep = 1.0f / 512.0f;
    bool bypassed = false;
    bool bypassFading = false;
    float reservedFloat = 2.0f;
    std::atomic<float> lastRandomTrigger{0.0f};
    int32_t loadCounter = 0;
    int32_t triggerNote = -1;
    int32_t randomCount = 0;
    int32_t ccRecallLock = 1;
    int32_t mouseWheelRastered = 0;
    int32_t ignorePrgChange = 0;
    int32_t prioritizeAutomation = 0;
    int32_t retrigManualClock = 1;
    int32_t reservedSetting = 0;
    int32_t patternTrig = 1;
    int32_t midiPerZone = 0;
    int32_t randomRuns = 0;
    int32_t linkLoopbar = 1;
    float linkMode = 1.0f;
    std::atomic<float> peakL{0.0f};
    std::atomic<float> peakR{0.0f};
    std::atomic<uint8_t> programChangePending{0};
    std::atomic<int32_t> programChangeNumber{0};
    // Program changes asked for (the audio thread counts each after storing its number) and the
    // count the worker has loaded up to: a waiting block waits for its own request to be loaded.
    std::atomic<uint64_t> programRequests{0};
    std::atomic<uint64_t> programLoaded{0};
    // Set while a block waits for a program-change load (offline rendering): the block has faded
    // to dry itself, so the load does not fade first, and only the loader that holds the pending
    // flag may edit (a worker still loading a change made in real time, then the block itself).
    std::atomic<uint8_t> loadAwaited{0};
    // The object whose program-change loads run on this thread (null on other threads).
    static thread_local const QxUniClient* programWorker;
    // Refused program changes not told yet, in the order they were refused. Whoever appends makes
    // sure a worker runs to tell them (see tellProgramNews); never touched by a real-time block.
    std::mutex programNewsLock;
    std::vector<std::string> programNews;
    std::string programSkippedNews; // the newest list of left-out files, once
    // Held while news is taken and shown, so that messages appear in the order they were taken.
    std::mutex programTellLock;
    // Worker or offline block holding the pending flag: loads program `program` and records a
    // refusal and the bank's new left-out files as news.
    void loadProgramChange(int32_t program);
    // Worker once it has let the pending flag go, or destructor: shows the news, with the changes
    // past the bank's end, in one message; messages keep the order their news was taken in.
    void tellProgramNews(const std::string& pastEnd);
    bool programNewsWaiting();
    bool skippedNewsWaiting();
    // The program-change bank's left-out files as last told; the worker that holds the pending
    // flag alone reads and writes it (or the destructor, once no worker runs).
    std::string skippedPresetsTold;
    // Program changes past the end of the program-change bank, which load nothing: the newest and
    // how many since last told. The audio thread only records them; the worker or the destructor
    // tells them.
    std::atomic<int32_t> newestProgramPastEnd{-1};
    std::atomic<int32_t> programPastEndCount{0};
    // Worker holding the pending flag, or destructor: the message for the changes past the bank's
    // end (empty when there were none), naming the files the scan left out unless `skippedTold`.
    std::string takeProgramPastEndNews(bool skippedTold);
    std::atomic<bool> startStop{false};
    bool makerHost = false;
    uint8_t loadFlag = 0; // the state load's third flag, read by the preset browser
    std::atomic<uint8_t> audioBusy{0};
    std::atomic<uint8_t> editRequest{0};
    // Serialises edits and state saves; never taken on the audio thread, never held while waiting
    // for the user.
    std::recursive_mutex editorsMutex;
    int32_t editDepth = 0; // nested requests of the thread holding editorsMutex
    std::atomic<uint8_t> midiMapLock{0};
    // Holders that keep the object alive (the native view's redraws); the destructor waits for 0.
    std::atomic<int32_t> busyCounter{0};
    bool isBusy() const override { return busyCounter.load() != 0; }
    // Set by the modulation display, cleared by the editor's idle after a full redraw.
    std::atomic<uint8_t> fullRedrawRequest{0};
    int32_t folderIndex = 0; // the preset browser's folder

private:
    // any thread; records the reason of a refused load, and the words the user is told when they
    // are the loader's own, and returns false for the caller to pass on
    bool refuseLoad(const std::string& reason, const std::string& notice = std::string());
    mutable std::mutex loadRefusalLock;
    std::string loadRefusal, loadRefusalNotice;

    void buildParameterTable();
    // What a host value does to the engine, effects and transport; audio thread inside a block, or
    // under the edit handshake
    void applyParameter(VstInt32 index, float value);
    // With no block running (construction, or under the edit handshake): the value table from what
    // is in force, every entry, or only the lanes' On/Off switches, which a state sets besides
    // the pattern, swing and mix that its loader stores itself.
    void storeValuesInForce(bool switchesOnly);
    // True for the entries whose effect is one atomic store, safe from any thread.
    bool appliesAtOnce(VstInt32 index) const;
    // any thread; the automation bookkeeping of an effect entry (editor states 0, 1, 2)
    void recordAutomation(VstInt32 index, float value);
    // any thread; leaves a value for the audio thread
    void postParameter(VstInt32 index, float value);
    // audio thread at the start of a block, or under the edit handshake
    void drainPendingParameters();
    // True on the thread that is processing a block of this object, inside the block (or that
    // applies pending changes under the edit handshake, which keeps the blocks out).
    bool isInsideBlock() const;
    static thread_local const QxUniClient* blockOwner;
    struct BlockOwnerScope {
        explicit BlockOwnerScope(const QxUniClient* owner) : previous(blockOwner) { blockOwner = owner; }
        ~BlockOwnerScope() { blockOwner = previous; }
        BlockOwnerScope(const BlockOwnerScope&) = delete;
        BlockOwnerScope& operator=(const BlockOwnerScope&) = delete;
        const QxUniClient* previous;
    };
    // Sizes the work buffers and tells the block-size listeners (block-size steps 2 and 3).
    void sizeWorkBuffers(VstInt32 n);
    // Grows the bypass copies and the spare left output to n samples; false when they could not be
    // had.
    bool growDryBuffers(VstInt32 n);
    void restartTransport();
    // the pattern a value of the Pattern parameter selects
    static int32_t patternOf(float value);
    void randomizeCurrentPattern();
    void loadDefaultPreset();
    void scanPresetFolder();
    // audio thread; the block as the input gave it
    static void passThrough(float** inputs, float** outputs, VstInt32 n);
    // audio thread; a block that is not processed: passed through, its time taken off the queue
    void skipBlock(float** inputs, float** outputs, VstInt32 n);
    // audio thread; hands the due events to processEvent, holding them while a program change loads
    void playDueEvents();
    // Audio thread: the song position's chain (T2SystemInfo::songPosAnchor). Samples a beat of the
    // position at a host tempo; the position on the chain; a new chain from ppqPos; the host's
    // position kept on the chain while it plays on; the own clock's start, stop and rate; both
    // after events, which may start, stop or move the position.
    double positionSamplesPerBeat(double tempo) const;
    double clockPosition() const;
    void anchorClock(double samplesPerBeat);
    void followHostPosition(double samplesPerBeat, bool mayContinue);
    void followOwnClock();
    void followEvents();
    // audio thread; the length of the next piece
    int32_t nextEventLength() const;
    // audio thread, inside a block, rendering offline: a program change taken now starts the fade
    // to dry that its load waits for
    void beginOfflineProgramChange();
    // audio thread, inside a block, rendering offline, at the end of that fade: waits at the
    // current sample until the program asked for has loaded
    void awaitProgramChange();
    // A program change taken offline that the block loads itself once the old preset has faded
    // to dry over programFadeLeft more samples; the program it loads. Audio thread only.
    bool programChangeAwaited = false;
    int32_t programFadeLeft = 0;
    int32_t programAwaitedNumber = -1;
    uint32_t droppedTaken = 0; // the queue's drops already told to the host
    // The block renders offline (the host's process level, read once a block). Audio thread only.
    bool offlineBlock = false;
    // the state load with its origin's bookkeeping (null: none)
    bool loadState(QxChunk& chunk, bool takeHostValues, bool silent, bool engineOnly,
                   const LoadOrigin* origin);
    // a preset file with its origin (null: found from the file's folder and name)
    bool loadPresetFile(const char* path, bool silent, const LoadOrigin* origin);
    // audio thread; the bypass crossfade over the block
    void applyBypass(float* outL, float* outR, VstInt32 n);

    QxUniClientEditor* clientEditor = nullptr;

    // Parameter hand-over to the audio thread. Any number of producers; the audio thread is the
    // only consumer. A change stores its value, then raises its index's flag, then the summary
    // flag (release); the consumer clears the summary flag, then each raised index flag (acquire)
    // before it reads the value. Later changes of an index overwrite earlier ones that have not
    // been applied yet, so nothing needs capacity and no change is lost: the newest always lands.
    std::atomic<float> pendingValues[kT2NumHostParameters]{};
    std::atomic<uint8_t> pendingFlags[kT2NumHostParameters]{};
    std::atomic<uint8_t> anyPending{0};
    // Rising edges of the randomise trigger not yet run; each one randomises once. Edges that came
    // between blocks randomise the pattern in force when they run; edges a block took while a save
    // read the zones wait in heldRandomize under the pattern that played at their sample (audio
    // thread, or under the edit handshake).
    std::atomic<int32_t> pendingRandomize{0};
    int32_t heldRandomize[kT2NumPatterns] = {};

    // Saves and editors read what the audio thread writes while its events play: the values
    // controllers and host changes set and the pattern switches are atomics, read as they stand.
    // What changes the layout a save counts before it writes (a learned entry going into its list,
    // a randomise run rewriting the pattern's zones) the audio thread does only inside its write
    // window; readers (StateReader) count themselves in stateReaders, then wait while stateWriting
    // is set; the audio thread sets stateWriting, then backs off when it finds a reader. Both
    // sequentially consistent, so one of the two always sees the other. The audio thread never
    // waits; a window lasts one entry or one run.
    std::atomic<int32_t> stateReaders{0};
    std::atomic<uint8_t> stateWriting{0};
    bool stateWriteOpen = false; // audio thread: a window is open (windows nest)
    // audio thread; opens the write window unless a reader is counted (then `open` is false)
    struct StateWriteScope {
        explicit StateWriteScope(QxUniClient& c);
        ~StateWriteScope();
        StateWriteScope(const StateWriteScope&) = delete;
        StateWriteScope& operator=(const StateWriteScope&) = delete;
        QxUniClient& client;
        bool open = true;
        bool opened = false;
    };
    // The controller that took an armed learn whose entry a save kept out of its list: the entry
    // acts from outside the list, and goes in at the controller's next message, the next block
    // or the next edit. Audio thread (or under the edit handshake); -1: none.
    int32_t learnTaker = -1;
    // True when the learned connection is not in the controller's list yet and the list has room.
    bool learnFits(int32_t controller) const;
    // Puts the taken learn into its list and disarms learn; audio thread, or under the edit
    // handshake (which keeps the blocks and the other readers out).
    void takeLearn();
    // audio thread; takeLearn unless a reader is counted; false when the learn still waits
    bool settleLearn();
    // Deflates the body of a state written plain (no reader needed: only the chunk is read);
    // a chunk that is no plain state is left as it is.
    static void compressState(QxChunk& chunk);
};
