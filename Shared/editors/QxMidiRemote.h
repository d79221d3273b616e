#pragma once
// MIDI learn: parameters that can be bound to one MIDI continuous controller, the manager that
// keeps a list of bound parameters per controller number, and display names of controllers.
//
// The manager's lists are read by the audio side while it dispatches controller messages and
// changed by the editor. A change raises `editRequest` and waits (1 ms sleeps, no limit unless
// `skipWait` is set) while `audioBusy` is set; the audio side skips its dispatch while
// `editRequest` is set. Both sides raise their own flag before they look at the other's.
#include <atomic>
#include <cstdint>
#include <vector>

class QxMidiRemoteManager;

class QxParameter {
public:
    virtual ~QxParameter() = default;
    virtual void setValue(float v) { value = v; }
    virtual float getValue() { return value; }
    virtual float* getValuePtr() { return &value; }

    float value = 0.0f;
};

class QxMidiRemotableParameter : public QxParameter {
public:
    // Registers with the manager when one is given.
    explicit QxMidiRemotableParameter(QxMidiRemoteManager* manager = nullptr);
    // Unregisters, which drops the parameter from every list of the manager.
    ~QxMidiRemotableParameter() override;
    QxMidiRemotableParameter(const QxMidiRemotableParameter&) = delete;
    QxMidiRemotableParameter& operator=(const QxMidiRemotableParameter&) = delete;

    // editor thread. Moves the registration (and a binding) to another manager.
    void setQxMidiManager(QxMidiRemoteManager* newManager);
    // editor thread. Binds to controller 0..127, or unbinds with -1; other numbers are ignored.
    // Without a manager only the number is kept (listed once a manager is set).
    void setRemoteCC(int cc);
    // editor thread. Makes this the parameter that the next controller message binds.
    void setLearn();
    // editor thread. Unbinds under the handshake.
    void clear();
    // Forgets the binding without touching the manager's lists.
    void clearWithNoPropagation() { remoteCC = -1; }

    QxMidiRemoteManager* manager = nullptr; // not owned
    float lowValue = 0.0f;
    float highValue = 1.0f;
    int32_t remoteCC = -1;
};

class QxMidiRemoteManager {
public:
    static constexpr int kNumControllers = 128;

    QxMidiRemoteManager() = default;
    virtual ~QxMidiRemoteManager() = default;
    QxMidiRemoteManager(const QxMidiRemoteManager&) = delete;
    QxMidiRemoteManager& operator=(const QxMidiRemoteManager&) = delete;

    // editor thread
    virtual void registerParameter(QxMidiRemotableParameter* parameter);
    // editor thread; drops the parameter from every list and from the learn target
    virtual void unregisterParameter(QxMidiRemotableParameter* parameter);

    // editor thread; under the handshake: removes the first occurrence from oldCC's list, then
    // appends to newCC's list (-1 on either side means none; numbers outside 0..127 are ignored).
    void midiParameterAssignmentChanged(QxMidiRemotableParameter* parameter, int oldCC, int newCC);
    // editor thread; under the handshake: removes the first occurrence from cc's list.
    void removeFromList(QxMidiRemotableParameter* parameter, int cc);

    // audio thread; no allocation. Sets every parameter bound to cc to value / 127, and notes cc
    // for a waiting learn. Does nothing while the editor changes the lists.
    void processController(int cc, int value);
    // editor thread; the parameter waits for the next controller message.
    void startLearn(QxMidiRemotableParameter* parameter);
    // editor thread; binds the learn target to the controller that arrived since it was set.
    // True when a learn completed.
    bool completeLearn();

    bool isRegistered(const QxMidiRemotableParameter* parameter) const;

    std::vector<QxMidiRemotableParameter*> lists[kNumControllers]; // not owned, in binding order
    std::atomic<QxMidiRemotableParameter*> learnTarget{nullptr};
    std::atomic<bool> editRequest{false};
    std::atomic<bool> audioBusy{false};
    std::atomic<bool> skipWait{false};

protected:
    // Runs change between raising and clearing editRequest, after the audio side has left.
    template <class F> void underHandshake(F&& change);

    std::vector<QxMidiRemotableParameter*> registered;
    std::atomic<int> learnedCC{-1};
};

// Name of controller cc (0..127); "undefined" beyond.
const char* getCCName(unsigned int cc);
// As getCCName, with -3 "Programmchange", -2 "Pitchbend" and -1 "Aftertouch".
const char* getCCNameVirtual(int cc);
// True only for pan (10).
bool isCCBipolar(unsigned int cc);
