#pragma once
#include <cstdint>

#include "QxInformManager.h"
#include "QxKitTypes.h"
#include "T2ZoneContainer.h"

class QxChunk;
class QxFrame;
class QxUniClient;
class QxUniClientEditor;
class T2Engine;
class T2GenericFXView;
class T2Head;
class T2Main;
class T2ModulationSequencer;
class T2ModulationView;
class T2ZoneView;

// A selection: pattern, effect lane (0..13), zone (null for none) and parameter lane (0..7).
struct T2SelectDefinition {
    int32_t pattern = 0;
    int32_t lane = 0;
    T2ZoneData* zone = nullptr;
    int32_t parameter = 0;
};

// State every editor view shares: the selection, the lane colours and access to the zones of the
// engine's current pattern. Lives as long as the editor, whether or not its window is open.
// Main thread; the engine reads currentLane and selectedParam on the audio thread.
class T2GuiHelper : public QxInformManager {
public:
    static constexpr int kNumLanes = 14;
    static constexpr int kGuiChunkWords = 2 * kNumLanes + 1;

    T2GuiHelper();
    ~T2GuiHelper() override = default;

    void setEffectColor(int lane, const CColor& colour);
    const CColor& getEffectColor(int lane) const;
    static const CColor& getEffectColorAll(int index);
    static const CColor& getFontColorSelect();
    static const CColor& getFontColorUnSelect();
    static const CColor& getFontColorClosed();
    static const CColor& getFontColorMouseOver();

    // Zone access within the engine's current pattern (null without an engine).
    T2ZoneContainer* getZoneContainer() const;
    T2ZoneData* getDefaultZone() const;
    T2ZoneData* getAnyZone() const;
    T2ZoneData* getFirstZone() const;
    T2ZoneData* getSelectedZoneOrDefault() const;
    T2ZoneData* getLastSelectedZone(int lane) const;

    int getAutomationID(int lane, int parameterLane) const;
    int getCurrentAutomationID() const;

    void getSelection(T2SelectDefinition& s) const;
    // False (and nothing changed) for a pattern, lane or parameter lane out of range. A change is
    // made under the plug-in object's edit handshake, so not while the calling thread holds it.
    bool setSelection(const T2SelectDefinition& s);

    // The GUI part of a state chunk: per lane the selected parameter and the slot of the last
    // zone (-1 for none), then the current lane. `read` refuses a short chunk as a whole, leaving
    // the selection as it was; a lane or parameter index out of range reads as 0. The flags are
    // not used.
    bool read(QxChunk& chunk, bool, bool);
    void write(QxChunk& chunk) const;

    T2ZoneData* selectedZone = nullptr;
    T2ParameterData* selectedParamData = nullptr;
    int32_t currentLane = 0;
    int32_t selectedParam[kNumLanes] = {};
    T2ZoneData* lastZone[kNumLanes] = {};
    CColor effectColor[kNumLanes];
    T2Head* headView = nullptr;
    T2Main* mainView = nullptr;
    T2ZoneView* zoneView = nullptr;
    T2GenericFXView* genericFXView = nullptr;
    T2ModulationView* modulationView = nullptr;
    T2ModulationSequencer* modulationSequencer = nullptr;
    QxUniClient* plugin = nullptr;
    QxUniClientEditor* editor = nullptr;
    T2Engine* engine = nullptr;
    QxFrame* frame = nullptr;
    bool colorsChanged = false;

private:
    T2ZoneContainer* laneContainer(int lane) const;
    void loadLaneColours();
};
