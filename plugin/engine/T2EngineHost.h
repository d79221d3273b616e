#pragma once
#include <cstdint>

// What the engine reads of the plug-in object. The plug-in object implements it; tests give a
// small fake. All reads are cheap and allocation-free (audio thread).
class T2EngineHost {
public:
    virtual ~T2EngineHost() = default;

    // The loop-link setting; the engine's loop-link record points at it for the engine's life.
    virtual const int32_t* getLinkLoopbarSetting() const = 0;
    // audio thread; automated values win over sequenced ones while this is on
    virtual bool isPrioritizeAutomation() const = 0;
    // audio thread; the last automated value of a host parameter, -1 when none (or out of range)
    virtual float getAutomationValue(int32_t hostIndex) const = 0;
    // audio thread; the host index of an effect type's On/Off parameter
    virtual int32_t getFirstParameterIndex(int32_t effectType) const = 0;
};
