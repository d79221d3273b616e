// The modulation view's "Clear Midi" set the learned connection without the edit lock, while the
// audio thread takes an armed learn from it (reads it into a list, then clears it). Here one
// thread arms a learn and clears it through the view again and again beside an audio thread that
// sends a controller every block; under ThreadSanitizer an unguarded write is reported as a race.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "PluginFixture.h"
#include "QxOptionMenu.h"
#include "QxUniClientEditor.h"
#include "T2ModulationView.h"

TEST(LearnClearThreads, TheModulationViewClearsALearnBetweenBlocks) {
    PluginTestHome home;
    RecordingHost host;
    host.setTransport(true, 0.0);
    std::unique_ptr<QxUniClient> client = makePlugin();
    T2GuiHelper* gui = &client->getClientEditor()->guiHelper;
    gui->currentLane = 0;
    gui->selectedParam[0] = 1;
    constexpr int kRounds = 200, kController = 30;
    const T2RemoteConnection armed{-1, 0, -1, 2, 7};
    std::atomic<int> rounds{0};
    {
        T2ModulationView view(VSTGUI::CRect(0, 0, 2048, 188), nullptr, 1004, gui);
        QxOptionMenu* menu = view.midiLearnMenu;
        ASSERT_NE(menu, nullptr);
        menu->setAdditionalID(8); // the "Offset" knob
        std::thread audio([&] {
            std::vector<float> l(64, 0.25f), r(64, -0.25f);
            float* io[2] = {l.data(), r.data()};
            for (int b = 0; rounds.load() < kRounds; ++b) {
                VstMidiEvent e{};
                e.deltaFrames = 3;
                e.midiData[0] = char(0xB0);
                e.midiData[1] = char(kController);
                e.midiData[2] = char(b % 128);
                VstEvents list{};
                list.numEvents = 1;
                list.events[0] = reinterpret_cast<VstEvent*>(&e);
                client->processEvents(&list);
                client->processReplacing(io, io, 64);
            }
        });
        for (int i = 0; i < kRounds; ++i) {
            client->armMidiLearn(armed);
            menu->setValue(1); // "Clear Midi"
            view.valueChanged(menu);
            rounds.fetch_add(1);
        }
        audio.join();
    }
    gui->modulationView = nullptr;
    EXPECT_EQ(rounds.load(), kRounds);
    EXPECT_EQ(client->editRequest.load(), 0);
}
