#pragma once
// Plug-in objects for tests: built with the recording host's callback, and one object shared by a
// whole suite where building one per test would be slow under the sanitizers.
#include <gtest/gtest.h>

#include <memory>

#include "QxUniClient.h"
#include "RecordingHost.h"

// A plug-in object on the recording host; a RecordingHost and a PluginTestHome must be alive.
inline std::unique_ptr<QxUniClient> makePlugin() {
    return std::unique_ptr<QxUniClient>(new QxUniClient(RecordingHost::callback(), 0, false));
}

// One plug-in object, recording host and private home for the suite; each test puts back the
// shared settings it changes.
class SharedPluginFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        home = new PluginTestHome;
        host = new RecordingHost;
        shared = makePlugin().release();
    }
    static void TearDownTestSuite() {
        delete shared;
        delete host;
        delete home;
        shared = nullptr;
        host = nullptr;
        home = nullptr;
    }

    static inline PluginTestHome* home = nullptr;
    static inline RecordingHost* host = nullptr;
    static inline QxUniClient* shared = nullptr;
    QxUniClient* const client = shared;
};
