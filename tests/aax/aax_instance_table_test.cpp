// The instance table: lifecycle, and readers on another thread while instances come and go.
#include "AAXFakes.h"

#include <gtest/gtest.h>

#include <new>
#include <thread>

namespace {

std::unique_ptr<QxAAXWrapperParameters> makeParameters() {
    return std::unique_ptr<QxAAXWrapperParameters>(
        static_cast<QxAAXWrapperParameters*>(QxAAXWrapperParameters::Create()));
}

int32_t tableCount() {
    return QxAAXInstanceTable::shared().count();
}

} // namespace

TEST(AAXInstanceTable, RemovalKeepsTheOrderOfTheOthers) {
    FakePluginScope fakes;
    ASSERT_EQ(tableCount(), 0);
    auto a = makeParameters(), b = makeParameters(), c = makeParameters();
    EXPECT_EQ(tableCount(), 3);
    {
        QxAAXInstanceTable::Reader r(QxAAXInstanceTable::shared());
        ASSERT_NE(r.get(), nullptr);
        EXPECT_EQ(r.get()->classlist2, (std::vector<QxAAXWrapperParameters*>{a.get(), b.get(), c.get()}));
    }
    a->Uninitialize();
    {
        QxAAXInstanceTable::Reader r(QxAAXInstanceTable::shared());
        EXPECT_EQ(r.get()->classlist2, (std::vector<QxAAXWrapperParameters*>{b.get(), c.get()}));
        EXPECT_EQ(r.get()->identlist2, (std::vector<AEffect*>{b->getEffect(), c->getEffect()}));
        EXPECT_EQ(r.find(c->getEffect()), c.get());
    }
    // Later instances are still found by their own record.
    EXPECT_EQ(fakeOf(*c)->callHostForTest(audioMasterVersion), 2);
    b->Uninitialize();
    c.reset(); // Uninitialize skipped: the destructor takes it out and deletes the plug-in
    EXPECT_EQ(tableCount(), 0);
    {
        QxAAXInstanceTable::Reader r(QxAAXInstanceTable::shared());
        EXPECT_EQ(r.get(), nullptr); // the last one out leaves no table
    }
    auto d = makeParameters();
    EXPECT_EQ(tableCount(), 1);
    d->Uninitialize();
    EXPECT_EQ(tableCount(), 0);
}

TEST(AAXInstanceTable, AFailedPluginAllocationLeavesNoEntryAndInitFails) {
    const auto previous = QxAAXWrapperParameters::s_createPlugin;
    QxAAXWrapperParameters::s_createPlugin = [](audioMasterCallback) -> AudioEffectX* {
        throw std::bad_alloc();
    };
    auto p = makeParameters();
    QxAAXWrapperParameters::s_createPlugin = previous;
    ASSERT_TRUE(p);
    EXPECT_EQ(p->getPlugin(), nullptr);
    EXPECT_EQ(tableCount(), 0);
    FakeController controller;
    EXPECT_EQ(p->Initialize(&controller), AAX_ERROR_NULL_OBJECT);
    uint32_t size = 1;
    EXPECT_EQ(p->GetChunkSize(kQxAAXChunkID, &size), AAX_ERROR_NULL_OBJECT);
    EXPECT_EQ(p->Uninitialize(), AAX_SUCCESS);
}

// Regression guard: the audio thread reads the table through the time query while the main thread
// adds and removes instances; a table freed under a reader would show here (ASan / TSan).
TEST(AAXInstanceTable, TimeQueriesRunWhileInstancesComeAndGo) {
    FakePluginScope fakes;
    FakeController controller;
    auto steady = makeParameters();
    ASSERT_EQ(steady->Initialize(&controller), AAX_SUCCESS);
    FakePlugin* plugin = fakeOf(*steady);

    std::atomic<bool> stop{false};
    std::atomic<int> answered{0};
    std::thread audio([&] {
        while (!stop.load()) {
            if (plugin->callHostForTest(audioMasterGetTime) != 0) answered.fetch_add(1);
            std::this_thread::yield();
        }
    });
    for (int round = 0; round < 200; ++round) {
        auto passing = makeParameters();
        if (round % 3 == 0) passing->Uninitialize();
    }
    // Let the reader have a few more answers after the last change.
    const int seen = answered.load();
    while (answered.load() < seen + 10) std::this_thread::yield();
    stop.store(true);
    audio.join();
    EXPECT_GT(answered.load(), 0);
    EXPECT_EQ(tableCount(), 1);
    steady->Uninitialize();
}
