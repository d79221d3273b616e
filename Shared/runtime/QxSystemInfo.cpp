/*
 * Builds and maintains the per-instance runtime record. The constructor allocates the plain and
 * scratch buffers, fills the note-frequency and transpose tables, then derives every rate and
 * tempo constant. setSampleRate and setBPM store a new host value and rerun the derivation:
 * calcRateValues always ends by calling calcTempoValues. QxMemoryManager keeps records of buffers
 * that resetAllMemory later zeroes or fills, and the file-wide instanceCount numbers each record
 * as it is built.
 */
#include "QxSystemInfo.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <new>

#include "QxAligned.h"
#include "QxStaticInit.h"

// Each constructor copies the current value into instanceNumber and then increments it, so records
// are numbered 0, 1, 2… in build order.
uint32_t instanceCount = 0;

namespace {

// Integer power by repeated squaring, in double precision.
double integerPower(double base, unsigned exponent) {
    // Squares the base once per exponent bit and multiplies it in where the bit is set; exponent 5
    // (binary 101) gives base times base^4.
    double result = 1.0;
    while (exponent != 0) {
        if (exponent & 1u) result *= base;
        base *= base;
        exponent >>= 1;
    }
    return result;
}

} // namespace

// Memory manager ---------------------------------------------------------------------------

void QxMemoryManager::addResetMemory(void* pointer, uint64_t bytes) {
    // A fill of 0 makes resetAllMemory zero this buffer bytewise.
    entries.push_back({pointer, bytes, 0.0f});
}

void QxMemoryManager::removeResetMemory(void* pointer) {
    auto it = std::find_if(entries.begin(), entries.end(),
                           [pointer](const QxMemoryEntry& e) { return e.pointer == pointer; });
    // Only the first matching record is erased, so a buffer added twice keeps one record.
    if (it != entries.end()) entries.erase(it);
}

void QxMemoryManager::resetAllMemory() {
    for (const QxMemoryEntry& e : entries) {
        if (e.pointer == nullptr) continue;
        if (e.fill == 0.0f) {
            std::memset(e.pointer, 0, e.bytes);
        } else {
            float* values = static_cast<float*>(e.pointer);
            // Integer division drops a tail shorter than one float; for 10 bytes, 2 floats are
            // filled and the last 2 bytes are left as they are.
            const uint64_t n = e.bytes / sizeof(float);
            for (uint64_t i = 0; i < n; ++i) values[i] = e.fill;
        }
    }
}

// System information -----------------------------------------------------------------------

QxSystemInfo::QxSystemInfo(int maxBlock, QxMemoryManager* memManager, QxBPMChangeManager* bpmManager,
                           QxUndoManager* undo)
    : creationTime(static_cast<uint32_t>(std::time(nullptr))), bpm(120.0), samplesPerBeat(0.0f),
      samplesPerBeatD(0.0), rateDivisor(200.0f), rateDivisorInt(200), smoothingFactor(0.005f),
      sampleRate(44100.0f), sampleRateInt(44100), blockSize(1024), maxBlockSize(static_cast<float>(maxBlock)),
      ppqPosF(0.0f), ppqPos(0.0), samplesPerDivisorBeat(0.0f), samplesPerDivisorBeatD(0.0),
      reservedInt0(1), reservedFloat0{0.0f, 0.0f, 1.0f, 0.0f}, transportValue(0.0f), pitchBendValue(0.0f),
      rateRatio(1.0f), blockPerRate(0.0f), invSampleRate{}, divisorPerSample(0.0f),
      samplesPerMsPerDivisor(0.0f), samplesPerMs(0.0f), samplesPerRadian(0.0f),
      blockPerRate2(0.0f), reservedFloat1{}, reservedInt1(0),
      plainBuffer(nullptr), noteFrequencies{}, transposeFactors{}, controllerValues{}, scratchBuffers{},
      reservedInt2(0), memoryManager(memManager), bpmChangeManager(bpmManager), undoManager(undo),
      reservedLong0(0), reservedInt3(0), instanceNumber(instanceCount++), reservedInt4(0), pitchResults{},
      randomRangeMin(0.0f), randomRangeMax(1.0f), sliceGrid(-100.0f), reservedByte0(0), sampleLoadFlag(0),
      allocationsOk(true) {
    // The framework tables must exist before the first record, whatever the static-init order.
    qxStaticInitialize();

    // A negative maxBlock counts as 0; plainBuffer still gets one zeroed float, and a failed
    // allocation only clears allocationsOk, so construction goes on.
    const size_t n = maxBlock > 0 ? static_cast<size_t>(maxBlock) : 0;
    plainBuffer = new (std::nothrow) float[n == 0 ? 1 : n]();
    if (plainBuffer == nullptr) allocationsOk = false;
    for (float*& buffer : scratchBuffers) {
        buffer = QxAlocAlignedFloat(n);
        if (buffer == nullptr) {
            allocationsOk = false;
        } else {
            std::fill(buffer, buffer + n, 0.0f);
        }
    }

    // Single precision, two entries per step, as the effects' pitch lookups were tuned against.
    float f = 1.021975f;
    // Each pass writes one whole-tone step: the even entry is f, the odd entry is f one semitone
    // up, and f then advances by two semitones. The second column holds the gap to the next entry,
    // e.g. f*1.0594631 - f = f*0.059463143.
    for (int i = 0; i < kQxNumNoteFrequencies; i += 2) {
        noteFrequencies[i][0] = f;
        noteFrequencies[i][1] = f * 0.059463143f;
        if (i + 1 < kQxNumNoteFrequencies) {
            noteFrequencies[i + 1][0] = f * 1.0594631f;
            noteFrequencies[i + 1][1] = f * 0.06299901f;
        }
        f = f * 1.1224622f;
    }
    const int last = kQxNumNoteFrequencies - 1;
    // The last entry has no successor, so its gap is set as if one semitone followed.
    noteFrequencies[last][1] = 0.059463143f * noteFrequencies[last][0];

    // j runs over semitones -128..128 and maps to indices 0..256; the constants are 2^(1/12) and
    // 2^(-1/12), so j = 12 gives about 2.0 and j = -12 about 0.5.
    for (int j = -128; j <= 128; ++j) {
        const double factor = j >= 0 ? integerPower(1.0594630943592953, static_cast<unsigned>(j))
                                     : integerPower(0.9438743126816934, static_cast<unsigned>(-j));
        transposeFactors[j + 128][0] = static_cast<float>(factor);
    }
    for (int i = 0; i < kQxNumTransposeFactors - 1; ++i)
        transposeFactors[i][1] = transposeFactors[i + 1][0] - transposeFactors[i][0];
    transposeFactors[kQxNumTransposeFactors - 1][1] = 0.0f;

    // Derives both the rate values and, through the chained call, the tempo values.
    calcRateValues();
}

QxSystemInfo::~QxSystemInfo() {
    // Scratch buffers are released through the aligned deallocator that matches
    // QxAlocAlignedFloat, and the plain buffer through delete[].
    for (float*& buffer : scratchBuffers) {
        QxDeAlocAligned(buffer);
        buffer = nullptr;
    }
    delete[] plainBuffer;
    plainBuffer = nullptr;
}

void QxSystemInfo::addInitModule(QxInitInterface* module) {
    initModules.push_back(module);
}

void QxSystemInfo::removeInitModule(QxInitInterface* module) {
    auto it = std::find(initModules.begin(), initModules.end(), module);
    if (it != initModules.end()) initModules.erase(it);
}

bool QxSystemInfo::setSampleRate(float rate) {
    // Also refuses NaN.
    if (!(rate >= kQxMinSampleRate && rate <= kQxMaxSampleRate)) return false;
    sampleRate = rate;
    calcRateValues();
    return true;
}

void QxSystemInfo::setBPM(double newBpm) {
    // the audio thread sets it on a host tempo change while a save on another thread reads it:
    // stored whole (the reader loads it through an atomic_ref too)
    std::atomic_ref<double>(bpm).store(newBpm, std::memory_order_relaxed);
    calcTempoValues();
}

void QxSystemInfo::setRateDivisor(float divisor) {
    rateDivisor = divisor;
    rateDivisorInt = static_cast<int32_t>(divisor);
    smoothingFactor = 1.0f / divisor;
}

void QxSystemInfo::calcRateValues() {
    sampleRateInt = static_cast<int32_t>(sampleRate);
    // At 44100 the four entries are 1/sr, 2/sr, 2π/sr and π/sr. rateRatio is sr times
    // 2.2675737e-5, so 44100 gives 1.0 and 88200 gives 2.0.
    const float inv = 1.0f / sampleRate;
    invSampleRate[0] = inv;
    invSampleRate[1] = inv * 2.0f;
    invSampleRate[2] = inv * 6.2831855f;
    invSampleRate[3] = inv * 3.1415927f;
    blockPerRate = 1024.0f / sampleRate;
    divisorPerSample = rateDivisor * inv;
    rateRatio = sampleRate * 2.2675737e-5f;
    calcTempoValues();
}

// At 44100 Hz, 120 BPM and divisor 200: samplesPerBeatD = 44100 / 2 = 22050,
// samplesPerDivisorBeatD = 110.25, samplesPerMs = 44.1, samplesPerMsPerDivisor = 0.2205 and
// samplesPerRadian is about 7018.7 (sr / 2π). blockPerRate is set again here so that the setBPM
// path keeps it equal to blockPerRate2.
void QxSystemInfo::calcTempoValues() {
    samplesPerMs = 0.001f * sampleRate;
    samplesPerMsPerDivisor = samplesPerMs * (1.0f / rateDivisor);
    samplesPerBeatD = samplesPerBeatAt(bpm);
    samplesPerBeat = static_cast<float>(samplesPerBeatD);
    samplesPerDivisorBeatD = samplesPerBeatD / rateDivisor;
    samplesPerDivisorBeat = (1.0f / rateDivisor) * samplesPerBeat;
    blockPerRate2 = 1024.0f / sampleRate;
    blockPerRate = blockPerRate2;
    samplesPerRadian = static_cast<float>(static_cast<double>(sampleRate) * 0.15915494309644432);
}
