#pragma once
// Undo commands for the pattern model: whole patterns, the zones of one lane and single settings
// of a zone's parameter lanes. Each records the editor's selection and ends undo and redo by
// restoring it. Zones named by start step are found again by position; zones named by id rely
// on the stack order (every later command has been undone first).
#include <cstdint>
#include <utility>
#include <vector>

#include "QxCommandBase.h"
#include "QxDynamicWriteChunk.h"
#include "T2GuiHelper.h"
#include "T2ZoneContainer.h"

class T2Engine;
class T2ModulationView;

// A lane's zones as full copies: the used zones in slot order, then the default zone (id 0).
class T2ZoneContainerStorage {
public:
    void createByZoneContainer(const T2ZoneContainer* lane);
    // Writes the copies back: ids are given anew (2, 3, ... in slot order), the counter ends at the
    // last id given; a stored end that would overlap another zone is not taken.
    void copyToZoneContainer(T2ZoneContainer* lane) const;
    size_t size() const { return zones.size(); }

    std::vector<T2ZoneData> zones;
};

// One parameter lane across a lane's used zones: (start step, copy of the lane) in slot order.
class T2ZoneContainerStorageParam {
public:
    void createByZoneContainer(const T2ZoneContainer* lane, int32_t param);
    // Each stored lane goes to the used zone at its start step; pairs without one are skipped.
    void copyToZoneContainer(T2ZoneContainer* lane) const;
    size_t size() const { return entries.size(); }

    int32_t param = 0;
    std::vector<std::pair<int32_t, T2ParameterData>> entries;
};

// Helpers the commands share; exposed for the views and tests.
namespace t2undo {
// id 0: the lane's default zone; otherwise the zone with that id, or null.
T2ZoneData* zoneById(T2ZoneContainer* lane, uint64_t id);
// The first used slot covering step; the default zone for step -1 or when none covers it.
T2ZoneData* zoneAtStep(T2ZoneContainer* lane, int32_t step);
// The first used slot covering step, or null.
T2ZoneData* usedZoneAtStep(T2ZoneContainer* lane, int32_t step);
// Makes param the selected parameter of the current lane (and tells the listeners) when it is not.
void selectParameter(T2GuiHelper* gui, int32_t param);
T2SelectDefinition currentSelection(const T2GuiHelper* gui);
void restoreSelection(T2GuiHelper* gui, const T2SelectDefinition& s);
// The lane's value of a modulation setting (kind 0 mode, 1..11 as the lane's indexed setter).
float getSetting(const T2ParameterData& pd, int32_t kind);
// Writes a setting as the lane's indexed setter does (coefficients of kinds 1 and 2 follow).
void setSetting(T2ParameterData& pd, int32_t kind, float value, float sampleRate);
} // namespace t2undo

// The 14 lanes of one pattern as chunk snapshots.
class QxCommandT2PatternContent : public QxCommandBase {
public:
    // withDefaultZones: the default zones of empty lanes are part of the snapshot
    QxCommandT2PatternContent(T2Engine* engine, int32_t pattern, T2GuiHelper* gui, bool withDefaultZones);
    void undo(QxUniClient* client) override;
    void redo(QxUniClient* client) override;
    bool needReInit() override { return true; }
    const char* getName() const override { return "Pattern Backup"; }
    int getByteSize() override;
    // true while the pattern's lanes are as they were when the command was made
    bool canBeIgnored() override;

protected:
    void writeSnapshot(QxDynamicWriteChunk& chunk) const;
    void readSnapshot(QxDynamicWriteChunk& chunk, QxUniClient* client);

    T2Engine* engine;
    int32_t pattern;
    T2GuiHelper* gui;
    bool withDefaultZones;
    T2SelectDefinition selection;
    QxDynamicWriteChunk before;
    QxDynamicWriteChunk after;
};

// A pattern pasted over from the engine's pattern clipboard: its lanes, and its loop range and
// step rate, which the paste takes over as well.
class QxCommandT2PatternPaste : public QxCommandT2PatternContent {
public:
    QxCommandT2PatternPaste(T2Engine* engine, int32_t pattern, T2GuiHelper* gui);
    void undo(QxUniClient* client) override;
    void redo(QxUniClient* client) override;
    const char* getName() const override { return "Pattern Paste"; }
    bool canBeIgnored() override;

private:
    struct Timing {
        int32_t loopStart = 0;
        int32_t loopEnd = 0;
        float stepRate = 0.0f;
        bool operator==(const Timing&) const = default;
    };
    Timing read() const;
    void write(const Timing& timing, QxUniClient* client);

    Timing timingBefore;
    Timing timingAfter;
};

// A zone just created in a lane (the view creates it right after the push).
class QxCommandParameterZoneCreate : public QxCommandBase {
public:
    QxCommandParameterZoneCreate(T2ZoneData* zone, int32_t laneIndex, T2ZoneContainer* lane,
                                 T2GuiHelper* gui);
    void undo(QxUniClient* client) override;
    // refused (nothing changed but the selection) when the lane has no unused slot left
    void redo(QxUniClient* client) override;
    const char* getName() const override { return "Zone Create"; }
    int getByteSize() override { return 88; }

private:
    T2ZoneData* zone;
    T2ZoneContainer* lane;
    T2GuiHelper* gui;
    int32_t slot;
    bool hasCopy = false;
    T2ZoneData copy;
    T2SelectDefinition selectionBefore;
    T2SelectDefinition selectionAfter;
};

// A zone about to be deleted: the lane before and after as chunk snapshots.
class QxCommandParameterZoneDelete : public QxCommandBase {
public:
    QxCommandParameterZoneDelete(T2ZoneData* zone, int32_t laneIndex, T2ZoneContainer* lane,
                                 T2GuiHelper* gui);
    void undo(QxUniClient* client) override;
    void redo(QxUniClient* client) override;
    const char* getName() const override { return "Zone Delete"; }
    int getByteSize() override;

private:
    T2ZoneContainer* lane;
    T2GuiHelper* gui;
    T2SelectDefinition selection;
    QxDynamicWriteChunk before;
    QxDynamicWriteChunk after;
};

// A zone about to be moved or resized.
class QxCommandParameterZonePosition : public QxCommandBase {
public:
    QxCommandParameterZonePosition(T2ZoneData* zone, int32_t laneIndex, T2ZoneContainer* lane,
                                   T2GuiHelper* gui);
    void undo(QxUniClient* client) override;
    void redo(QxUniClient* client) override;
    const char* getName() const override { return "Zone Position"; }
    // true when the zone is back where it was; the selection before is then not restored
    bool canBeIgnored() override;
    int getByteSize() override { return 4272; }

private:
    T2ZoneData* zone;
    T2GuiHelper* gui;
    T2ZoneData copyBefore;
    T2ZoneData copyAfter;
    T2SelectDefinition selectionBefore;
    T2SelectDefinition selectionAfter;
};

// A whole lane as full zone copies.
class QxCommandZoneContainerBackup : public QxCommandBase {
public:
    QxCommandZoneContainerBackup(T2ZoneContainer* lane, T2GuiHelper* gui);
    void undo(QxUniClient* client) override;
    void redo(QxUniClient* client) override;
    const char* getName() const override { return "Zone Backup"; }
    int getByteSize() override { return static_cast<int>(before.size() + after.size()) * 2088 + 96; }

private:
    T2ZoneContainer* lane;
    T2GuiHelper* gui;
    T2SelectDefinition selection;
    T2ZoneContainerStorage before;
    T2ZoneContainerStorage after;
};

// One parameter lane across a lane's zones.
class QxCommandZoneContainerParameterBackup : public QxCommandBase {
public:
    QxCommandZoneContainerParameterBackup(T2ZoneContainer* lane, T2GuiHelper* gui, int32_t param);
    void undo(QxUniClient* client) override;
    void redo(QxUniClient* client) override;
    const char* getName() const override { return "ZoneContainerParam"; }
    int getByteSize() override { return static_cast<int>(before.size() + after.size()) * 256 + 112; }

private:
    T2ZoneContainer* lane;
    T2GuiHelper* gui;
    T2SelectDefinition selection;
    T2ZoneContainerStorageParam before;
    T2ZoneContainerStorageParam after;
};

// One modulation setting (kind 0..11) of one parameter, in one zone or in every used zone.
class QxCommandSubParameterZone : public QxCommandBase {
public:
    QxCommandSubParameterZone(int32_t param, uint64_t zoneId, T2ZoneContainer* lane, T2GuiHelper* gui,
                              bool all, int32_t kind);
    void undo(QxUniClient* client) override;
    void redo(QxUniClient* client) override;
    const char* getName() const override { return "QxCommandSubParameterZone"; }
    int getByteSize() override { return 200; }

    // Refreshes the modulation panel after a mode write; the editor's modulation view installs it
    // (the engine library knows no views). Called only while the editor's window is open.
    static void (*s_setupModSettings)(T2ModulationView* view);

    int32_t param;
    uint64_t zoneId;
    int32_t kind;
    bool all;

private:
    void write(T2ZoneData& z, float value);
    void refreshModulationView();

    T2ZoneContainer* lane;
    T2GuiHelper* gui;
    T2SelectDefinition selection;
    float oldValues[kT2NumZoneSlots] = {};
    float targetOldValue = 0.0f;
    bool targetOutsideUsed = false;
    float newValue = 0.0f;
};

// A parameter value changed in linked mode (it reaches the zones with the same mode).
class QxCommandParameterZoneLink : public QxCommandBase {
public:
    QxCommandParameterZoneLink(int32_t param, T2ZoneData* zone, T2ZoneContainer* lane, T2GuiHelper* gui);
    void undo(QxUniClient* client) override;
    void redo(QxUniClient* client) override;
    const char* getName() const override { return "paramLink"; }
    int getByteSize() override { return 192; }

    int32_t param;
    int32_t step; // -1: the default zone

private:
    T2ZoneContainer* lane;
    T2GuiHelper* gui;
    T2SelectDefinition selection;
    float oldTarget = 0.0f;
    float oldValues[kT2NumZoneSlots] = {};
    float newValue = 0.0f;
};

// A parameter value changed in one zone.
class QxCommandParameterZoneNoLink : public QxCommandBase {
public:
    QxCommandParameterZoneNoLink(int32_t param, T2ZoneData* zone, T2ZoneContainer* lane, T2GuiHelper* gui);
    void undo(QxUniClient* client) override;
    void redo(QxUniClient* client) override;
    const char* getName() const override { return "paramNoLink"; }
    bool canBeIgnored() override;
    int getByteSize() override { return 64; }

    int32_t param;
    int32_t step; // -1: the default zone

private:
    T2ZoneContainer* lane;
    T2GuiHelper* gui;
    T2SelectDefinition selection;
    float oldValue = 0.0f;
    float newValue = 0.0f;
};

// An effect attribute byte of a zone, or of every used zone.
class QxCommandParameterAttribute : public QxCommandBase {
public:
    QxCommandParameterAttribute(int32_t attribute, uint64_t zoneId, T2ZoneContainer* lane, T2GuiHelper* gui,
                                bool all);
    void undo(QxUniClient* client) override;
    void redo(QxUniClient* client) override;
    const char* getName() const override { return "Parameter Attribute"; }
    int getByteSize() override { return 192; }

    int32_t attribute;
    uint64_t zoneId;
    bool all;

private:
    T2ZoneContainer* lane;
    T2GuiHelper* gui;
    T2SelectDefinition selection;
    int8_t oldTarget = 0;
    int8_t oldValues[kT2NumZoneSlots] = {};
    int8_t newValue = 0;
};
