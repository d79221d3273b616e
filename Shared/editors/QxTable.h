#pragma once
// The framework's one-dimensional step table: one float per step plus a guard value after the
// last step that mirrors step 0, so that interpolation wraps from the last step to the first.
// It is the model of the table editor, the row type of the 2-D table, and (as a plain buffer of
// steps) the sample store of the effect library's reverse delay, which writes the public fields
// directly.
//
// Structural changes (resize, chunk read, mutation, randomisation) set the busy bit of the atomic
// flag word; while it is set, reads from other threads return 0 and their writes are dropped. The
// thread doing the change still reads and writes through. A resize frees the old buffer, so a
// reader on another thread must not run while the owner resizes (the owner decides when that is
// safe, e.g. while audio is suspended).
#include <atomic>
#include <cstdint>
#include <vector>

#include "QxChunk.h"
#include "QxSystemInfo.h"

// How a resize treats the old steps. Any other value acts as fresh.
enum QxTableCopyMode : int {
    kQxTableCopyFresh = 0,   // new steps take the default rule
    kQxTableCopyKeep = 1,    // old steps kept, new steps take the default value
    kQxTableCopyStretch = 2, // the old row resampled over the new length
};

// Step values of one table, relative to its range, for morphing between stored tables.
class QxMorphChunk {
public:
    void addValue(float value) { values.push_back(value); }
    size_t getCount() const { return values.size(); }

    std::vector<float> values;
};

class QxTable : public QxChunkableClass {
public:
    // Flag bits the model itself reads; the others are display options of the table view.
    static constexpr uint32_t kBusy = 1u << 0;
    static constexpr uint32_t kViewLock = 1u << 1;
    static constexpr uint32_t kInterpolate = 1u << 3;
    static constexpr uint32_t kBeatGrid = 1u << 4;
    static constexpr uint32_t kRelayout = 1u << 5;
    static constexpr uint32_t kHeader = 1u << 6;
    static constexpr uint32_t kLoopBar = 1u << 7;
    static constexpr uint32_t kBarSeparators = 1u << 8;
    static constexpr uint32_t kCurveFill = 1u << 9;
    static constexpr uint32_t kBipolar = 1u << 10;
    static constexpr uint32_t kToggleSteps = 1u << 11;
    static constexpr uint32_t kNoRepeats = 1u << 12;
    static constexpr uint32_t kHeaderButton = 1u << 14;
    static constexpr uint32_t kIntegerMode = 1u << 15;
    static constexpr uint32_t kDashed = 1u << 16;
    static constexpr uint32_t kEditable = 1u << 17;
    static constexpr uint32_t kFollowRead = 1u << 18;
    static constexpr uint32_t kResetMemory = 1u << 19;
    static constexpr uint32_t kGraphBuffer = 1u << 20;
    static constexpr uint32_t kNoBackground = 1u << 21;
    static constexpr uint32_t kTransparentBars = 1u << 22;
    static constexpr uint32_t kWatchValues = 1u << 23;
    static constexpr uint32_t kTraceLines = 1u << 24;
    static constexpr uint32_t kDefaultFlags = 0x60188;

    static constexpr int32_t kMarker = static_cast<int32_t>(0xFFCB4286u);
    static constexpr int32_t kVersion = 1;
    // The default value that turns defaultize into an index ramp.
    static constexpr float kIndexRampDefault = -0.33f;

    // main thread; may allocate. Sizes to steps (fresh) with the reset-memory bit clear, then sets
    // the flags to kDefaultFlags.
    QxTable(QxSystemInfo& info, unsigned long steps);
    ~QxTable() override;
    QxTable(const QxTable&) = delete;
    QxTable& operator=(const QxTable&) = delete;

    // Chunk record: default, maximum, minimum, marker, version, count, relative values.
    // Answers kQxReadOk, or kQxReadMissing / kQxReadNewer / kQxReadForeign with nothing changed.
    int read(QxChunk& chunk, bool skip) override;
    void write(QxChunk& chunk) override;
    void readMorphChunk(QxMorphChunk& morph) override;
    // Takes the step values of a stored table at the chunk's cursor into the morph list.
    void writeMorphChunk(QxChunk& chunk, QxMorphChunk& morph) override;

    // main thread; may allocate. On allocation failure the table ends with no steps.
    virtual void setSize(unsigned long steps, QxTableCopyMode mode);
    virtual void setBeats(float beats, QxTableCopyMode mode);
    virtual void setBars(float bars, QxTableCopyMode mode);
    virtual void upShift(unsigned long from, unsigned long to);
    virtual void downShift(unsigned long from, unsigned long to);
    virtual void defaultize();
    virtual void setTouched() {}

    // Reads: 0 while busy (seen from another thread) or outside the table.
    virtual float getValue(float position);
    virtual float getValue(unsigned long step);
    virtual float getValue() const;
    // Writes: dropped while busy (from another thread) or outside the table.
    virtual void setValue(unsigned long step, float value);
    virtual void setValue(float value);
    virtual void setValueDirect(float value);
    virtual void setValueInteger(float value);
    virtual float getValueRelative(float position) const;
    virtual float getValueRelative(unsigned long step) const;
    virtual void setValueRelative(unsigned long step, float value);
    virtual void setValueRelative(float position, float value);
    virtual void setIntegerMode(bool on);
    virtual long getYChange() { return 0; }
    virtual void copy();
    virtual void paste();

    void setLoopS(float position);
    void setLoopE(float position);
    void normalize();
    void outofrangefix();
    void leftShift(unsigned long from, unsigned long to);
    void rightShift(unsigned long from, unsigned long to);
    void mutate();
    void randomize();
    void checkForRepeat();
    void middlefilter(unsigned long from, unsigned long to);
    // Frees the buffer without touching the copy table.
    void dealloc();

    bool isBusy() const { return (flags.load(std::memory_order_acquire) & kBusy) != 0; }
    bool hasFlag(uint32_t bit) const { return (flags.load(std::memory_order_relaxed) & bit) != 0; }
    void setFlag(uint32_t bit, bool on) {
        if (on)
            flags.fetch_or(bit, std::memory_order_acq_rel);
        else
            flags.fetch_and(~bit, std::memory_order_acq_rel);
    }
    unsigned long getSize() const { return static_cast<unsigned long>(size); }
    float* getValues() const { return values; }

    // The table whose contents paste takes; cleared when that table dies. Editor thread only.
    static QxTable* copyTable;

    int32_t tableType = 4;
    QxSystemInfo& sysInfo;
    std::atomic<uint32_t> flags{0};
    float readPos = 0.0f;
    float writePos = 0.0f;
    int32_t loopBarHeight = 10;
    int32_t minLoopLength = 1;
    float* values = nullptr;
    uint64_t size = 0;
    float lengthBeats = 0.0f;
    float minValue = 0.0f;
    float maxValue = 1.0f;
    float defaultValue = 0.0f;
    float defaultChance = 0.0f;
    float loopStart = 0.0f;
    float loopEnd = 0.0f;

protected:
    // Marks the table busy for other threads while this thread rewrites it; nests.
    class BusyScope {
    public:
        explicit BusyScope(QxTable& table);
        ~BusyScope();
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

    private:
        QxTable& table;
        const QxTable* previousEditor;
        bool outermost;
    };

    // True when this thread must treat the table as busy.
    bool blocked() const;
    float relativeOf(float value) const;
    float interpolateAt(float position) const;
    void storeStep(unsigned long step, float value);
    void storeAtWritePosition(float value);
    void storeRelative(unsigned long step, float relative);
    void releaseBuffer(float* buffer);
    // Reads a 1-D record; applies it only when it is complete.
    int readTable(QxChunk& chunk, bool skip);

    static thread_local const QxTable* editingTable;
};
