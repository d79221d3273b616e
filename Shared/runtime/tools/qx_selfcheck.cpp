// Prints the framework runtime's load-time tables and default system information, so a person can
// see at a glance that the runtime builds and computes sensible values.
#include <cstdio>

#include "QxChordAnalyse.h"
#include "QxScales.h"
#include "QxSyncList.h"
#include "QxSystemInfo.h"

namespace {

// Reads only fields that the QxSystemInfo constructor filled in; the buffers line reports isValid,
// the same check main turns into the exit code.
void printSystemInfo(const QxSystemInfo& info) {
    std::printf("System information (defaults)\n");
    std::printf("  tempo %.1f BPM, sample rate %.0f Hz, block size %d\n", info.bpm, info.sampleRate,
                info.blockSize);
    std::printf("  samples per beat %.2f, per divisor beat %.4f (divisor %.0f)\n", info.samplesPerBeat,
                info.samplesPerDivisorBeat, info.rateDivisor);
    std::printf("  samples per ms %.3f, rate ratio %.4f, block per rate %.9f\n", info.samplesPerMs,
                info.rateRatio, info.blockPerRate);
    std::printf("  instance %u, buffers %s\n", info.instanceNumber, info.isValid() ? "allocated" : "MISSING");
}

void printPitchTables(const QxSystemInfo& info) {
    std::printf("\nNote frequencies (MIDI note: Hz)\n");
    for (int note : {0, 21, 48, 60, 69, 81, 108, 127})
        std::printf("  %3d: %10.4f\n", note, info.noteFrequencies[note + 36][0]);
    std::printf("\nTranspose factors (semitones: factor)\n");
    for (int semis : {-24, -12, -7, -1, 0, 1, 7, 12, 24})
        std::printf("  %+4d: %.6f\n", semis, info.transposeFactors[semis + 128][0]);
}

void printChords() {
    // Up to four held notes; count says how many of them are fed to the analyser.
    struct Held {
        const char* label;
        unsigned notes[4];
        int count;
    };
    const Held sets[] = {
        {"C E G", {60, 64, 67}, 3},        {"E G C", {64, 67, 72}, 3},       {"A C E", {69, 72, 76}, 3},
        {"G H D F#", {67, 71, 74, 78}, 4}, {"D F A C", {62, 65, 69, 72}, 4}, {"C D", {60, 62}, 2},
    };
    std::printf("\nChords of held notes\n");
    for (const Held& held : sets) {
        // A new analyser per set, so the notes of one set are never counted in the next.
        ChordAnalyse analyse;
        for (int i = 0; i < held.count; ++i) analyse.addnote(held.notes[i]);
        std::printf("  %-9s -> %s %s\n", held.label, analyse.getScale(), analyse.getChord());
    }
    std::printf("\nScales: %s, %s, %s (%d in all)\n", getScaleName(1), getScaleName(12), getScaleName(25),
                kQxNumScales);
}

void printSync(QxSystemInfo& info) {
    std::printf("\nSync divisions at %.0f BPM (name: bars, samples)\n", info.bpm);
    for (int row : {QxSync1_1, QxSync1_4, QxSync1_16, QxSync1_4T, QxSync1_8P, QxSync1_128T}) {
        // The list holds plain ints, so each row is cast back to the enum the sync functions take.
        const QxSyncTypes t = static_cast<QxSyncTypes>(row);
        std::printf("  %-7s %12.8f %10.1f\n", getSyncName(t), getSyncValue(t), getSamplesForSync(t, info));
    }
    // Prints the full list's row count and the counts of its three derived lists: straight,
    // triplet and dotted.
    const QxPowerSyncList* power = getDefaultPowerSyncList();
    std::printf("  default power list: %u rows, derived %u / %u / %u\n", power->fullList->count,
                power->straightList->count, power->straightTripletList->count,
                power->straightDottedList->count);
    char text[32];
    std::printf("  knob texts: %s, %s, %s\n", getTextForSyncModeDreplan(0, 0.0f, text, sizeof(text)),
                getTextForSyncModeDreplan(1, 0.5f, text + 8, 8),
                getTextForSyncModeDreplan(2, 0.5f, text + 16, 16));
}

} // namespace

int main() {
    // Declared before info so that both outlive it; info is given their addresses.
    QxMemoryManager memory;
    QxBPMChangeManager tempo;
    QxSystemInfo info(1, &memory, &tempo, nullptr);
    printSystemInfo(info);
    printPitchTables(info);
    printChords();
    printSync(info);
    std::printf("\nself-check done\n");
    // Exits with 1 when the buffers were not allocated, so a script can tell a failed run from the
    // printout.
    return info.isValid() ? 0 : 1;
}
