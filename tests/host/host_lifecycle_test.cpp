// The host library against the real bundle, over the mono and the stereo component: create,
// nothing processes before the instance's packet arrives, process, parameter echo, a state round
// trip through a fresh instance (same bytes, same audio), remove.
#include "HostTestSupport.h"
#include "QxHost.h"
#include "QxHostAudioThread.h"
#include "QxHostThreadCheck.h"
#include "gui/PixelTestSupport.h" // the view timer opens the editor, which draws text

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

class HostLifecycle : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        QxHostThreadCheck::takeViolations();
        std::string error;
        ASSERT_TRUE(host.load(QX_TEST_BUNDLE, error)) << error;
        host.transport().setSampleRate(44100);
        host.transport().setTempo(120);
        host.transport().locate(0);
        host.transport().setPlaying(true);
    }
    void TearDown() override {
        host.unload();
        EXPECT_EQ(QxHostThreadCheck::takeViolations(), std::vector<std::string>{});
    }

    void fillInput(QxHostInstance& instance, int frames, int offset) {
        const auto signal = hostTestSignal(frames + offset, 2, 44100);
        for (int c = 0; c < instance.channels(); ++c)
            for (int i = 0; i < frames; ++i)
                instance.input(c)[i] = signal[size_t(i + offset) * 2 + size_t(c)];
    }

    QxHost host;
    QxHostAudioThread audio;
};

} // namespace

TEST_P(HostLifecycle, NoProcessingBeforeThePacketThenProcessesAndEchoesParameters) {
    const int channels = GetParam();
    std::string error;
    auto instance = host.createUninitialized(channels, error);
    ASSERT_TRUE(instance) << error;
    ASSERT_TRUE(instance->initialize(error, /*generateCoefficients=*/false)) << error;
    EXPECT_EQ(instance->listParameters().size(), 124u);
    instance->prepare(256);
    fillInput(*instance, 256, 0);
    for (int c = 0; c < channels; ++c) std::fill_n(instance->output(c), 256, 7.0f);

    QxHostInstance* self = instance.get();
    audio.run([&] {
        self->setBlock(256);
        host.processBlock(&self, 1, 256);
    });
    EXPECT_FALSE(instance->hasWrapperPacket());
    // Without its instance's address the procedure cannot reach the plug-in: the output is left
    // alone or silenced, never the plug-in's sound.
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < 256; ++i)
            ASSERT_TRUE(instance->output(c)[i] == 7.0f || instance->output(c)[i] == 0.0f)
                << "processed at " << i;

    instance->generateCoefficients();
    audio.run([&] {
        self->setBlock(256);
        host.processBlock(&self, 1, 256);
    });
    EXPECT_TRUE(instance->hasWrapperPacket());
    for (int c = 0; c < channels; ++c) {
        for (int i = 0; i < 256; ++i) ASSERT_TRUE(std::isfinite(instance->output(c)[i])) << i;
        float peak = 0;
        for (int i = 0; i < 256; ++i) peak = std::max(peak, std::fabs(instance->output(c)[i]));
        EXPECT_GT(peak, 0.01f) << "no sound after the packet";
        EXPECT_NE(instance->output(c)[100], 7.0f);
    }

    // A set request comes back as exactly one update, and the value sticks.
    EXPECT_EQ(instance->setParameter("98", 1.0), AAX_SUCCESS);
    EXPECT_EQ(instance->pump(), 0); // already echoed
    double value = 0;
    ASSERT_TRUE(instance->getParameter("98", value));
    EXPECT_EQ(value, 1.0);
    std::string id;
    ASSERT_TRUE(instance->findParameter("Delay - Wet", id));
    EXPECT_EQ(id, "106");
    ASSERT_TRUE(instance->findParameter("bypass", id));
    EXPECT_FALSE(instance->findParameter("no such parameter", id));

    instance->remove();
    EXPECT_EQ(instance->parameters(), nullptr);
}

TEST_P(HostLifecycle, StateRoundTripGivesTheSameBytesAndTheSameAudio) {
    const int channels = GetParam();
    std::string error;
    auto first = host.createInstance(channels, error);
    ASSERT_TRUE(first) << error;
    for (auto [id, v] : {std::pair{"98", 1.0}, {"106", 0.6}, {"99", 0.3}, {"1", 0.8}, {"2", 0.25}})
        ASSERT_EQ(first->setParameter(id, v), AAX_SUCCESS);
    std::vector<uint8_t> saved;
    ASSERT_TRUE(first->getState(saved, error)) << "the plug-in gave no state: " << error;

    auto second = host.createInstance(channels, error);
    ASSERT_TRUE(second) << error;
    ASSERT_TRUE(second->setState(saved, error)) << error;
    second->pump();
    std::vector<uint8_t> again;
    ASSERT_TRUE(second->getState(again, error)) << error;
    EXPECT_EQ(again, saved);
    // The host's own parameter values follow a load only when the open view's timer rebuilds the
    // list, so the restored state is judged by its bytes and its sound.

    // Both in one batch of the component's procedure, fed the same input: the same output.
    const int block = 300;
    first->prepare(block);
    second->prepare(block);
    QxHostInstance* both[2] = {first.get(), second.get()};
    for (int b = 0; b < 40; ++b) {
        fillInput(*first, block, b * block);
        fillInput(*second, block, b * block);
        audio.run([&] {
            first->setBlock(block);
            second->setBlock(block);
            host.processBlock(both, 2, block);
        });
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < block; ++i)
                ASSERT_EQ(first->output(c)[i], second->output(c)[i])
                    << "block " << b << " channel " << c << " sample " << i;
    }
    first->remove();
    second->remove();
}

TEST_P(HostLifecycle, TheViewTimerBringsTheHostValuesOfARestoredState) {
    const int channels = GetParam();
    std::string error;
    auto first = host.createInstance(channels, error);
    ASSERT_TRUE(first) << error;
    ASSERT_EQ(first->setParameter("1", 0.8), AAX_SUCCESS);
    ASSERT_EQ(first->setParameter("2", 0.25), AAX_SUCCESS);
    std::vector<uint8_t> saved;
    ASSERT_TRUE(first->getState(saved, error)) << error;
    first->remove();

    auto second = host.createInstance(channels, error);
    ASSERT_TRUE(second) << error;
    EXPECT_FALSE(second->hasView());
    ASSERT_TRUE(second->setState(saved, error)) << error;
    second->pump();
    // As a host with the window open: the timer runs the rebuild the restore asked for.
    ASSERT_TRUE(second->runViewTimer(error)) << error;
    EXPECT_TRUE(second->hasView());
    double value = 0;
    ASSERT_TRUE(second->getParameter("1", value));
    EXPECT_NEAR(value, 0.8, 1e-6);
    ASSERT_TRUE(second->getParameter("2", value));
    EXPECT_NEAR(value, 0.25, 1e-6);
    EXPECT_EQ(second->listParameters().size(), 124u);

    // Closed and opened again, the view still drives the timer; removing the instance with the
    // view open takes the view down first.
    second->closeView();
    EXPECT_FALSE(second->hasView());
    ASSERT_TRUE(second->openView(error)) << error;
    ASSERT_TRUE(second->runViewTimer(error)) << error;
    second->remove();
    EXPECT_FALSE(second->hasView());
    EXPECT_FALSE(second->runViewTimer(error));
}

INSTANTIATE_TEST_SUITE_P(Components, HostLifecycle, ::testing::Values(1, 2),
                         [](const auto& info) { return info.param == 1 ? "Mono" : "Stereo"; });

TEST(HostDescription, ACollectionThatGivesNoDescriptorGetsNoEffect) {
    QxHost host;
    auto collection = std::make_unique<QxHostCollection>();
    collection->failNewDescriptor = true;
    std::string error;
    EXPECT_FALSE(host.load(QX_TEST_BUNDLE, error, std::move(collection)));
    EXPECT_EQ(host.describeResult(), AAX_ERROR_NULL_OBJECT);
    EXPECT_TRUE(host.description().effects.empty());
}

TEST(HostDescription, ARefusedComponentLeavesTheRestOfTheDescription) {
    QxHost host;
    auto collection = std::make_unique<QxHostCollection>();
    collection->refuseComponent = 0; // the mono one
    std::string error;
    ASSERT_TRUE(host.load(QX_TEST_BUNDLE, error, std::move(collection))) << error;
    const QxHostEffect* fx = host.effect();
    ASSERT_TRUE(fx);
    EXPECT_EQ(fx->id, "com.quorvix.aax.Tessaly2");
    ASSERT_EQ(fx->descriptor->components.size(), 1u);
    EXPECT_EQ(fx->descriptor->components[0]->inputChannels(), 2);
    EXPECT_TRUE(fx->descriptor->parametersFactory());
    EXPECT_EQ(fx->descriptor->names, std::vector<std::string>{"Tessaly2"});
    const auto assertions = host.services().takeAssertions();
    ASSERT_EQ(assertions.size(), 1u);
    EXPECT_NE(assertions[0].find("err == 0"), std::string::npos);
    EXPECT_FALSE(host.createInstance(1, error));
    EXPECT_NE(error.find("mono"), std::string::npos);
}
