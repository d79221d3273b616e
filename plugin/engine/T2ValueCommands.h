#pragma once
// Undo commands for single values and settings: host parameters, values behind pointers, a
// pattern's step rate, the loop range, the effect order and the MIDI controller assignments.
// They keep no editor selection: undo restores the recorded value and remembers the edited one,
// redo writes the remembered one back.
#include <cstdint>
#include <utility>
#include <vector>

#include "QxCommandBase.h"
#include "T2RemoteConnection.h"

class T2Engine;
class T2GuiHelper;

// A host parameter of the plug-in object, reached through the engine.
class QxCommandParameter : public QxCommandBase {
public:
    QxCommandParameter() = default;
    // records the parameter's current value as the old one
    QxCommandParameter(T2Engine* engine, int32_t index);
    void undo(QxUniClient* client) override;
    void redo(QxUniClient* client) override;
    const char* getName() const override { return "Parameter Change"; }
    bool canBeIgnored() override;
    int getByteSize() override { return 32; }

    int32_t index = 0;
    float oldValue = 0.0f;
    float newValue = -1.0f;
    T2Engine* engine = nullptr;
};

// A host parameter whose edited value is read through a pointer. No view creates it.
class QxCommandParameterRemote : public QxCommandBase {
public:
    void undo(QxUniClient* client) override;
    void redo(QxUniClient* client) override;
    const char* getName() const override { return "Parameter Change Remote"; }
    int getByteSize() override { return 32; }

    int32_t index = 0;
    float* value = nullptr;
    float oldValue = 0.0f;
    float newValue = 0.0f;
};

class QxCommandRemoteFloat : public QxCommandBase {
public:
    explicit QxCommandRemoteFloat(float* address);
    void undo(QxUniClient* client) override;
    void redo(QxUniClient* client) override;
    const char* getName() const override { return "remote float"; }
    bool canBeIgnored() override;
    int getByteSize() override { return 24; }

private:
    float* address;
    float oldValue = 0.0f;
    float newValue = 0.0f;
};

class QxCommandRemoteInt : public QxCommandBase {
public:
    explicit QxCommandRemoteInt(int32_t* address);
    void undo(QxUniClient* client) override;
    void redo(QxUniClient* client) override;
    const char* getName() const override { return "Generic Int"; }
    bool canBeIgnored() override;
    int getByteSize() override { return 24; }

private:
    int32_t* address;
    int32_t oldValue = 0;
    int32_t newValue = 0;
};

// Several floats as one step: addValue for each, then finishAddValue, then the change.
class QxCommandRemoteFloatCollection : public QxCommandBase {
public:
    void addValue(float* value);
    // records the current values as the old ones (once)
    void finishAddValue();
    void undo(QxUniClient* client) override;
    void redo(QxUniClient* client) override;
    const char* getName() const override { return "multi"; }
    bool canBeIgnored() override;
    int getByteSize() override { return 12 * static_cast<int>(addresses.size()) + 80; }

private:
    std::vector<float*> addresses;
    std::vector<float> oldValues;
    std::vector<float> newValues;
};

// The step rate of the engine's current pattern, kept normalised: index k of 1..10 as
// (k + 0.5) / 11, index 0 as 0.
class QxCommandTempoChange : public QxCommandBase {
public:
    explicit QxCommandTempoChange(T2GuiHelper* gui);
    void undo(QxUniClient* client) override;
    void redo(QxUniClient* client) override;
    const char* getName() const override { return "Tempo Change"; }
    int getByteSize() override { return 32; }

    static float normalise(float index);
    static int32_t denormalise(float value);

private:
    void apply(float value);

    T2GuiHelper* gui;
    int32_t pattern = 0;
    float oldValue = 0.0f;
    float newValue = 0.0f;
};

// The loop range of the pattern that is current when undo or redo runs.
class QxCommandLoopSetting : public QxCommandBase {
public:
    explicit QxCommandLoopSetting(T2Engine* engine);
    void undo(QxUniClient* client) override;
    void redo(QxUniClient* client) override;
    const char* getName() const override { return "LoopSetting"; }
    bool canBeIgnored() override;
    int getByteSize() override { return 32; }

private:
    T2Engine* engine;
    int32_t oldStart = 0;
    int32_t oldEnd = 0;
    int32_t newStart = 0;
    int32_t newEnd = 0;
};

// The order of the fourteen effect slots; replaced under the plug-in object's edit handshake.
class QxCommandFXOrder : public QxCommandBase {
public:
    explicit QxCommandFXOrder(T2Engine* engine);
    void undo(QxUniClient* client) override;
    void redo(QxUniClient* client) override;
    const char* getName() const override { return "FX Order"; }
    int getByteSize() override { return 128; }

private:
    void apply(QxUniClient* client, const int32_t* order);

    T2Engine* engine;
    int32_t oldOrder[14] = {};
    int32_t newOrder[14] = {};
};

// Every MIDI controller assignment of the plug-in object, as (controller, connection) pairs.
class QxCommandMidiAssignments : public QxCommandBase {
public:
    using Assignments = std::vector<std::pair<int32_t, T2RemoteConnection>>;

    explicit QxCommandMidiAssignments(T2GuiHelper* gui);
    void undo(QxUniClient* client) override;
    void redo(QxUniClient* client) override;
    const char* getName() const override { return "QxCommandMidiAssignments "; }
    // true while the assignments equal those recorded before
    bool canBeIgnored() override;
    int getByteSize() override { return 64; }

private:
    QxUniClient* plugin(QxUniClient* client) const;
    static Assignments capture(const QxUniClient* plugin);
    static void replace(QxUniClient* plugin, const Assignments& assignments);

    T2GuiHelper* gui;
    Assignments before;
    Assignments after;
    bool hasAfter = false;
};
