// The renderer against a bundle that reports what it received: every MIDI event of the list reaches
// the block and the offset its beat gives, whatever order the caller listed them in.
#include "QxHost.h"
#include "QxHostRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

QxHostMidiEvent note(double beat, uint8_t key) {
    QxHostMidiEvent e;
    e.beat = beat;
    e.data[0] = 0x90;
    e.data[1] = key;
    e.data[2] = 100;
    e.length = 3;
    return e;
}

} // namespace

TEST(HostRenderer, MidiInAnyOrderArrivesAtItsBeatAndTiesKeepTheirOrder) {
    QxHost host;
    std::string error;
    ASSERT_TRUE(host.load(QX_PROBE_BUNDLE, error)) << error;

    QxHostAudio input;
    input.channels = 1;
    input.sampleRate = 48000; // 24000 samples a beat at 120 BPM
    input.samples.assign(96000, 0.f);
    QxHostRenderSettings s;
    s.blockSize = 500;
    s.startBeat = 0.5;
    // Out of order, a tie between 20 and 21 (listed in that order), one inside a block after a
    // later one, one before the start and one past the end: both of those are dropped.
    s.midi = {note(3.0, 30), note(1.0, 10),  note(2.0, 20), note(0.75, 5), note(2.0, 21),
              note(0.25, 1), note(2.51, 25), note(9.0, 90), note(2.5, 24)};

    QxHostAudio output;
    ASSERT_TRUE(QxHostRenderer::render(host, input, s, output, error)) << error;
    ASSERT_EQ(output.channels, 1);
    ASSERT_EQ(output.samples.size(), input.samples.size());

    const std::map<size_t, float> expected = {{6000, 5},   {12000, 10}, {36000, 2021},
                                              {48000, 24}, {48240, 25}, {60000, 30}};
    std::map<size_t, float> seen;
    for (size_t i = 0; i < output.samples.size(); ++i)
        if (output.samples[i] != 0) seen[i] = output.samples[i];
    EXPECT_EQ(seen, expected);

    s.midi.push_back(note(std::nan(""), 7));
    EXPECT_FALSE(QxHostRenderer::render(host, input, s, output, error));
    EXPECT_NE(error.find("MIDI event 10"), std::string::npos) << error;
}
