#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "QxEffect.h"

// An effect that holds a list of effects and forwards the effect operations to the current one,
// so a caller can switch between several effects behind one QxEffect. It owns its members.
// Until a current effect is chosen the forwarded operations fall back to the base behaviour.
class QxEffectContainer : public QxEffect {
public:
    QxEffectContainer(int id, int numParameters, QxSystemInfo& sysinfo, QxPowerSyncList* syncLists = nullptr);
    // main thread; deletes every member
    ~QxEffectContainer() override;

    // any thread; -1 is the current effect, 0..count-1 a member, anything else null
    QxEffect* getFX(int index) override;
    // audio thread; no allocation
    void blockprocessWet(float* left, float* right, int samples) override;
    // audio thread; no allocation
    void setParameter(unsigned int index, float value) override;
    // audio thread; no allocation
    void setAttribute(int index, int value) override;
    // any thread
    int getAttribute(int index) const override;
    // main thread; may allocate
    void getAttributeOptions(int index, std::vector<std::string>& options) override;
    // main thread
    void getParameterName(unsigned int index, char* text) override;
    // main thread
    const char* getParameterName(unsigned int index) override;
    // audio thread or suspended audio; no allocation
    void reset() override;
    // audio thread; no allocation
    void clock() override;
    // audio thread; no allocation
    bool prepare() override;
    // audio thread; no allocation
    bool prepareWithTotalRunTime(double runTime, bool flag) override;
    // audio thread; no allocation
    void unprepare() override;
    // any thread; true when any member needs the clock
    bool needsClock() const override;
    // audio thread; no allocation
    void setNote(unsigned int note, unsigned int velocity) override;
    // audio thread; no allocation
    void setGate(unsigned int gate) override;
    // audio thread or main thread
    void setdrywet(float value) override;
    // any thread
    float getDefaultValue(int index) const override;
    // main thread; handed to every member, the container keeps its own
    void setMemReset(QxMemoryManager* manager) override;
    // main thread
    void getParameterValueString(unsigned int index, float value, char* text) override;
    // main thread
    void getParameterValueStringWithMode(unsigned int index, char mode, float value, char* text) override;
    // main thread
    bool getBipolarDisplay(unsigned int index) override;
    // any thread; the current effect's dry/wet value
    virtual float getDryWet() const;
    // main thread; the current effect's text for its own current value of the parameter
    virtual void getParameterValueString(unsigned int index, char* text);

    // main thread; takes ownership; null is ignored
    void addFX(QxEffect* effect);
    // main thread; out-of-range indices leave the current effect as it is
    void setCurrentFX(int index);
    // main thread; appends every member's name in list order
    void getFXNames(std::vector<std::string>& names) const;
    int getNumFX() const { return static_cast<int>(members.size()); }

private:
    QxEffect* current() const { return currentFX.load(std::memory_order_acquire); }

    std::vector<std::unique_ptr<QxEffect>> members;
    // Chosen on the main thread, read on the audio thread; members live as long as the container.
    std::atomic<QxEffect*> currentFX{nullptr};
};
