#pragma once
#include "QxSystemInfo.h"

class QxChunk;

// Empty base of a self-contained audio engine: it owns a small system information and declares
// what a plug-in object would call. Every operation does nothing.
class QxUniEngine {
public:
    QxUniEngine();
    virtual ~QxUniEngine();
    QxUniEngine(const QxUniEngine&) = delete;
    QxUniEngine& operator=(const QxUniEngine&) = delete;

    // audio thread; no allocation
    virtual void blockprocess(float* left, float* right, int samples);
    // audio thread
    virtual void setparameter(int index, float value);
    // main thread
    virtual void init();
    // main thread; re-runs init()
    virtual void onSRateChanged();
    // main thread; re-runs init()
    virtual void onBPMChanged();
    // Kept so that engines derived from it keep their slot order.
    virtual void unusedHook();
    // main thread
    virtual void setParameter(int index, float value);
    // any thread
    virtual float getParameter(int index);
    virtual void getParameterLabel(int index, char* text);
    virtual void getParameterDisplay(int index, char* text);
    virtual void getParameterName(int index, char* text);
    // main thread; read and write the engine's state
    virtual void load(QxChunk& chunk, int version);
    virtual void save(QxChunk& chunk, int version);

    QxSystemInfo sysinfo;
};
