/*
 * Runs a bank of 64 state-variable band-pass filters, one per semitone above a base note, and
 * tracks which band is loudest. The constructor fills the band notes, then calcinit turns them
 * into frequencies and a table column with two weights per band, and setParameter 0 interpolates
 * each band's G and K coefficients from the two tables at that column and the resonance row.
 * calcinit must therefore run before setParameter 0, and setParameter 1 before analyse, or the
 * peak followers never fall. analyse filters each sample through every band, updates the peak
 * followers, and every kEvaluationInterval samples calls evaluate, which smooths the band levels
 * and decides whether the detected note moves.
 */
#include "QxPitchDetector.h"

#include <algorithm>
#include <cmath>

namespace {

// Tuning coefficient G of a state-variable filter: rows are resonance 0.0 .. 1.0, columns band
// frequency 0 .. 10/20 of the sample rate. Row 1.0 is the classic 2 sin(pi × column / 20).
// clang-format off
constexpr float kFrequencyTable[QxPitchDetector::kTableEntries] = {
    0, 0.28179f, 0.50392f, 0.67389f, 0.79907f, 0.88669f, 0.94379f, 0.97723f, 0.99363f, 0.99928f, 1,
    0, 0.26786f, 0.48407f, 0.65359f, 0.78162f, 0.87363f, 0.93532f, 0.97267f, 0.99182f, 0.99893f, 1,
    0, 0.26856f, 0.48734f, 0.65972f, 0.78975f, 0.88224f, 0.94279f, 0.97777f, 0.99423f, 0.99942f, 1,
    0, 0.27649f, 0.50324f, 0.68198f, 0.81531f, 0.90772f, 0.96477f, 0.99359f, 1.00275f, 1.00181f, 1,
    0, 0.28623f, 0.52349f, 0.71124f, 0.85073f, 0.94503f, 0.9993f,  1.02091f, 1.01969f, 1.0079f,  1,
    0, 0.29479f, 0.54314f, 0.74218f, 0.89103f, 0.99094f, 1.04567f, 1.06171f, 1.0489f,  1.02123f, 1,
    0, 0.30096f, 0.56004f, 0.77212f, 0.93399f, 1.04458f, 1.10525f, 1.12022f, 1.09724f, 1.04906f, 1,
    0, 0.30477f, 0.57404f, 0.80089f, 0.97993f, 1.10753f, 1.18205f, 1.20407f, 1.17679f, 1.10642f, 1,
    0, 0.30704f, 0.58651f, 0.83036f, 1.03154f, 1.18417f, 1.28356f, 1.32609f, 1.30851f, 1.22458f, 1,
    0, 0.30915f, 0.6f,     0.86424f, 1.09408f, 1.28234f, 1.42234f, 1.50739f, 1.52901f, 1.46875f, 1,
    0, 0.31287f, 0.61803f, 0.90798f, 1.17557f, 1.41421f, 1.61803f, 1.78201f, 1.90211f, 1.97538f, 1,
};

// Damping K, same layout.
constexpr float kDampingTable[QxPitchDetector::kTableEntries] = {
    2,        1.71821f, 1.49608f, 1.32611f, 1.20093f, 1.11331f, 1.05621f, 1.02277f, 1.00637f, 1.00072f, 1,
    1.91489f, 1.67581f, 1.48093f, 1.32643f, 1.20819f, 1.12193f, 1.06314f, 1.02696f, 1.00814f, 1.00107f, 1,
    1.70715f, 1.531f,   1.38353f, 1.26343f, 1.16909f, 1.0987f,  1.05009f, 1.02033f, 1.0055f,  1.00057f, 1,
    1.45825f, 1.34133f, 1.24241f, 1.16103f, 1.09683f, 1.04942f, 1.0181f,  1.0014f,  0.99642f, 0.99816f, 1,
    1.21543f, 1.14522f, 1.0866f,  1.03954f, 1.00412f, 0.9806f,  0.96907f, 0.96905f, 0.97842f, 0.99199f, 1,
    0.99227f, 0.95591f, 0.9278f,  0.90798f, 0.8968f,  0.89479f, 0.90257f, 0.92044f, 0.94731f, 0.9785f,  1,
    0.78587f, 0.77299f, 0.76648f, 0.76669f, 0.77413f, 0.78964f, 0.81432f, 0.84938f, 0.89542f, 0.95031f, 1,
    0.58928f, 0.59101f, 0.59814f, 0.61116f, 0.63087f, 0.65844f, 0.69558f, 0.74466f, 0.80887f, 0.89204f, 1,
    0.39527f, 0.40389f, 0.41692f, 0.43503f, 0.45924f, 0.49105f, 0.53275f, 0.588f,   0.6631f,  0.77138f, 1,
    0.1992f,  0.2072f,  0.21803f, 0.23231f, 0.25094f, 0.27533f, 0.30773f, 0.35206f, 0.41611f, 0.52063f, 1,
    0,        0,        0,        0,        0,        0,        0,        0,        0,        0,        1,
};

// clang-format on

constexpr int kColumns = 11;

} // namespace

// The stored tables end in zero padding; any index outside them reads that padding, so that
// resonance values outside 0..1 stay inside memory.
float QxPitchDetector::frequencyTable(int k) {
    return k >= 0 && k < kTableEntries ? kFrequencyTable[k] : 0.0f;
}

float QxPitchDetector::dampingTable(int k) {
    return k >= 0 && k < kTableEntries ? kDampingTable[k] : 0.0f;
}

QxPitchDetector::QxPitchDetector(QxSystemInfo& info, int base)
    : detectedNote(base), baseNote(base), samplesPerMs(info.samplesPerMs), sampleRate(info.sampleRate) {
    // Band notes come first because calcinit reads them; setParameter 0 then reads the column and
    // weights that calcinit stores, so these calls keep this order.
    for (int i = 0; i < kBands; ++i) bandNote[i] = float(base + i);
    zeroBank();
    std::fill(std::begin(bandLevel), std::end(bandLevel), 0.0f);
    calcinit(info);
    setParameter(0, resonance);
    setParameter(1, releaseParameter);
}

// bandLevel and bandNote are left out, so calcinit can rebuild the bank from the notes it already
// has.
void QxPitchDetector::zeroBank() {
    for (float* a : {bandFrequency, column, upperWeight, lowerWeight, coefficientG, dampingK, bandPass,
                     lowPass, highPass, peak, peakDecrement, releaseRate})
        std::fill(a, a + kBands, 0.0f);
}

void QxPitchDetector::init() {
    zeroBank();
    std::fill(std::begin(bandLevel), std::end(bandLevel), 0.0f);
    // These values agree with each other through setParameter 1: 0.05 × 1990 + 10 = 109.5 ms.
    releaseTime = 109.5f;
    releaseParameter = 0.05f;
    resonance = 0.9964f;
    threshold = 1.0f;
}

void QxPitchDetector::calcinit(QxSystemInfo& info) {
    for (int i = 0; i < kBands; ++i) {
        // The table's entry of MIDI note n sits at n + 36; notes outside it take its nearest end.
        const float n = bandNote[i] + 36.0f;
        const float clamped = std::clamp(n, 0.0f, float(kQxNumNoteFrequencies - 1));
        const int whole = int(clamped);
        // Interpolates inside the semitone, using entry [whole][0] as the frequency and [whole][1]
        // as the increment per whole note; note 60.5 (n = 96.5) takes entry 96 plus half its
        // increment.
        const float frequency =
            info.noteFrequencies[whole][0] + (clamped - float(whole)) * info.noteFrequencies[whole][1];
        bandFrequency[i] = frequency;
        // x is the frequency in twentieths of the sample rate, the table's column unit: 441 Hz at
        // 44100 Hz gives x = 0.2.
        const float x = frequency * (20.0f / sampleRate);
        // For x = 0.2, t = trunc(-0.3) = 0, so the band mixes column 0 with weight 0.8 and column
        // 1 with weight 0.2; from column 10 up the upper weight is 0 and only column 10 counts.
        const float t = std::trunc(x - 0.5f);
        column[i] = t > 10.0f ? 10.0f : (t < 0.0f ? 0.0f : t);
        upperWeight[i] = t < 10.0f ? x - t : 0.0f;
        lowerWeight[i] = 1.0f - upperWeight[i];
    }
}

void QxPitchDetector::setParameter(int index, float value) {
    switch (index) {
    case 0: {
        resonance = value;
        // Bilinear interpolation over rows r and r + 1 and columns column and column + 1: the
        // default resonance 0.9964 gives 9.964, r = 9 and f = 0.964, so row 9 weighs 0.036 and row
        // 10 weighs 0.964; resonance 1.0 gives r = 9 and f = 1, which is row 10 alone.
        const float r = std::trunc(value * 10.0f - 0.5f);
        const float f = value * 10.0f - r;
        for (int i = 0; i < kBands; ++i) {
            // far outside the tables every entry reads as padding; keep the index an int
            const float position = std::clamp(float(kColumns) * r + column[i], -2.0f * kColumns,
                                              float(kTableEntries + kColumns));
            const int i00 = std::isfinite(position) ? int(position) : -2 * kColumns;
            const int i01 = i00 + 1;
            const int i10 = std::clamp(i00 + kColumns, 0, kTableEntries - 1);
            const int i11 = std::clamp(i10 + 1, 0, kTableEntries - 1);
            const float a = (1.0f - f) * lowerWeight[i];
            const float b = (1.0f - f) * upperWeight[i];
            const float c = f * lowerWeight[i];
            const float d = f * upperWeight[i];
            coefficientG[i] = (a * frequencyTable(i00) + b * frequencyTable(i01)) +
                              (c * frequencyTable(i10) + d * frequencyTable(i11));
            dampingK[i] = (a * dampingTable(i00) + b * dampingTable(i01)) +
                          (c * dampingTable(i10) + d * dampingTable(i11));
        }
        break;
    }
    case 1: {
        releaseParameter = value;
        releaseTime = value * 1990.0f + 10.0f;
        // rate is the share of a fresh peak removed per sample, so the peak reaches zero after
        // releaseTime milliseconds: at 44.1 samples per millisecond, 109.5 ms is about 4829
        // samples and a rate of about 0.000207. The 1e-9 keeps the divisor nonzero when the
        // product is 0.
        const float rate = 1.0f / (releaseTime * samplesPerMs + 1e-9f);
        std::fill(std::begin(releaseRate), std::end(releaseRate), rate);
        break;
    }
    case 2:
        threshold = value;
        break;
    case 3:
        holdDecay = value;
        break;
    default:
        break;
    }
}

void QxPitchDetector::reset() {
    heldLevel = 0.0f;
    std::fill(std::begin(bandLevel), std::end(bandLevel), 0.0f);
    detectedNote = baseNote;
    // With the counter at 0, the first 61 evaluations (1952 samples) after a reset cannot move the
    // note.
    evaluationsSinceChange = 0;
}

void QxPitchDetector::analyse(float* samples, int count) {
    if (!samples) return;
    for (int s = 0; s < count; ++s) {
        const float x = samples[s];
        // High-pass of the previous sample first, then band-pass, low-pass and the new high-pass.
        for (int i = 0; i < kBands; ++i) {
            // Band-pass integrates the previous high-pass by G, low-pass integrates the new
            // band-pass, and high-pass is the input minus low-pass and K × band-pass; changing
            // this order changes the filter.
            bandPass[i] += coefficientG[i] * highPass[i];
            lowPass[i] += coefficientG[i] * bandPass[i];
            highPass[i] = x - (lowPass[i] + dampingK[i] * bandPass[i]);
        }
        // Peak follower: a new peak falls linearly to zero over the release time.
        for (int i = 0; i < kBands; ++i) {
            // p is the old peak less one step of its fall; a band-pass value above it becomes the
            // new peak and sets the step to that value × releaseRate, so it reaches zero after 1 /
            // releaseRate samples. Only the positive side is followed, and the result never goes
            // below 0.
            float p = peak[i] - peakDecrement[i];
            const bool higher = bandPass[i] > p;
            peakDecrement[i] = higher ? bandPass[i] * releaseRate[i] : peakDecrement[i];
            p = higher ? bandPass[i] : p;
            peak[i] = p < 0.0f ? 0.0f : p;
        }
        // sampleCounter is a member, so the count runs on across calls.
        if (++sampleCounter == kEvaluationInterval) {
            sampleCounter = 0;
            evaluate();
        }
    }
}

void QxPitchDetector::evaluate() {
    for (int i = 0; i < kBands; ++i)
        if (peak[i] > threshold) bandLevel[i] = (peak[i] + bandLevel[i]) * 0.5f;

    int first = -1, last = -1, strongest = -1;
    for (int i = 0; i < kBands; ++i) {
        // The negated test also skips NaN levels.
        if (!(bandLevel[i] > threshold)) continue;
        if (first < 0) first = i;
        last = i;
        if (strongest < 0 || bandLevel[i] > bandLevel[strongest]) strongest = i;
    }
    if (strongest >= 0) {
        // A selectionMode of 3 or more tests band 0.
        const int tested = selectionMode == 0   ? first
                           : selectionMode == 1 ? last
                           : selectionMode == 2 ? strongest
                                                : 0;
        // Clamped so that a detectedNote outside the bank still indexes an existing band.
        const int current = std::clamp(detectedNote - baseNote, 0, kBands - 1);
        // All four conditions must hold: the tested level beats the held level, at least 61
        // evaluations have passed, and the tested band is at least 0.1 above the current band;
        // with the current band at 1.5 and the tested band at 1.55, the note stays.
        if (bandLevel[tested] > heldLevel && evaluationsSinceChange >= kEvaluationsBetweenChanges &&
            std::fabs(bandLevel[current] - bandLevel[tested]) >= 0.1f &&
            !(bandLevel[current] > bandLevel[tested])) {
            // The note moves to the strongest band, whichever band was tested.
            detectedNote = baseNote + strongest;
            evaluationsSinceChange = 0;
            heldLevel = bandLevel[tested];
        }
    }
    if (heldLevel < 0.0001f) heldLevel = 0.0f;
    // The held level shrinks by 0.8 per evaluation at holdDecay 0 and by 0.999 at holdDecay 1, so
    // a held level of 2 falls to 1.6 after one evaluation at holdDecay 0, and below 0.0001 it
    // drops to 0.
    heldLevel *= 0.8f + 0.199f * holdDecay;
    ++evaluationsSinceChange;
}

bool doWaveTableCatchPitched(const float* buffer, uint64_t count, QxSystemInfo& info,
                             QxWaveCycleList& cycles) {
    // Instantiates the shared cycle-cutting template with this detector type.
    return qxsamplers::waveTableCatchPitched<QxPitchDetector>(buffer, count, info, cycles);
}
