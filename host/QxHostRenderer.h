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
    std::vector<QxHostMidiEvent> midi;              // in any order; events on one beat keep their order
    double tailSeconds = 0;                         // silence rendered after the input
};

class QxHostRenderer {
public:
    using Progress = std::function<void(int64_t done, int64_t total)>;

    // main thread. Renders `input` through a new instance of the loaded plug-in. The output has
    // the component's channel count and the input's rate. False with a message for bad settings,
    // unknown parameters or a plug-in that fails.
    static bool render(QxHost& host, const QxHostAudio& input, const QxHostRenderSettings& settings,
                       QxHostAudio& output, std::string& error, const Progress& progress = {});

    // Checks the settings on their own (block size, tempo, loop, beats, values). False with a message.
    static bool validate(const QxHostRenderSettings& settings, std::string& error);
    // Applies settings to an instance (identifiers resolved as findParameter does). False names
    // the first unknown parameter or a value outside 0..1.
    static bool apply(QxHostInstance& instance, const std::vector<QxHostParameterSetting>& settings,
                      std::string& error);
};
