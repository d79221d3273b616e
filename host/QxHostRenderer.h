#pragma once
// The host's main job: an audio file through one instance, with the transport running from a
// start position at a tempo, parameter settings, automation at beats and MIDI at beats.
#include "QxHost.h"
#include "QxHostAudioFile.h"
#include "QxHostMidiFile.h"

#include <functional>
#include <string>
#include <vector>

struct QxHostParameterSetting {
    std::string key; // identifier, "bypass" or name
    double value = 0;
    double beat = 0; // automation only: song position in beats, counted on from the start as if
                     // the transport never looped
};

struct QxHostRenderSettings {
    double tempo = 120;
    double startBeat = 0;
    bool loop = false;
    double loopStart = 0;
    double loopEnd = 0;
    int32_t blockSize = 512;
    int channels = 0;           // 1 mono or 2 stereo component; 0 follows the input (1 or 2 channels)
    std::vector<uint8_t> state; // loaded first when not empty
    std::vector<QxHostParameterSetting> settings;   // applied before playing
    std::vector<QxHostParameterSetting> automation; // applied at the first block at or after the beat
    // In any order; events on one beat keep their order. Beats are quarter notes played at
    // `tempo` (a MIDI file's own tempo changes do not move them). Controller and program changes
    // before the start are chased: the last of each (per channel and controller) plays at the
    // start, before the events there; other events before the start and those after the end are
    // not played.
    std::vector<QxHostMidiEvent> midi;
    double tailSeconds = 0; // silence rendered after the input
};

class QxHostRenderer {
public:
    using Progress = std::function<void(int64_t done, int64_t total)>;

    // main thread. Renders `input` through a new instance of the loaded plug-in, offline as a
    // bounce (the plug-in is told so; it may take its time in a block, and the result is the same
    // in every run). The output has the component's channel count and the input's rate. False
    // with a message for bad settings, unknown parameters or a plug-in that fails. `warnings`
    // gets what the user should know of a render that went through (MIDI events not played).
    static bool render(QxHost& host, const QxHostAudio& input, const QxHostRenderSettings& settings,
                       QxHostAudio& output, std::string& error, const Progress& progress = {},
                       std::vector<std::string>* warnings = nullptr);

    // The events of `midi` (ordered by beat) as they play from `startBeat`: those before it
    // chased (the last controller value per channel and controller, the last program per
    // channel), the rest from the start on.
    static std::vector<QxHostMidiEvent> chase(const std::vector<QxHostMidiEvent>& midi, double startBeat);

    // Checks the settings on their own (block size, tempo, loop, beats, values). False with a message.
    static bool validate(const QxHostRenderSettings& settings, std::string& error);
    // Whether the render of `input` with the settings' tail stays within what the host holds
    // (as many samples as it reads from a file), before anything is allocated. False with a message.
    static bool fits(const QxHostAudio& input, const QxHostRenderSettings& settings, std::string& error);
    // Applies settings to an instance (identifiers resolved as findParameter does). False names
    // the first unknown parameter or a value outside 0..1.
    static bool apply(QxHostInstance& instance, const std::vector<QxHostParameterSetting>& settings,
                      std::string& error);
};
