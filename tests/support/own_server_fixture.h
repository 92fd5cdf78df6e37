#pragma once
// A fixture for the tests that stop, kill or start a server: a PulseAudio library
// connected to a private server of the test's own, in place of the shared one, with
// its notices logged. The test may stop and start `server()`; the address stays the
// same, and the shared server is the one in PULSE_SERVER again afterwards.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "platform/sound/pulse/pulse_sound_library.h"
#include "support/pulse_test_support.h"

namespace kavo::sound::test {

class OwnServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr)
            << "run through CTest: it starts the shared server";
        own_.emplace();
        ASSERT_TRUE(own_->started());
        library.setNotices(&NoticeLog::callback, &notices);
        ASSERT_TRUE(library.init(-1, 96000, 0, 0)) << "error " << library.errorGetCode();
    }
    void TearDown() override {
        library.free();
        own_.reset();
    }

    OwnServer& server() { return own_->server; }

    // The server goes and comes back; both are told once.
    void loseAndRegainServer() {
        ASSERT_TRUE(server().stop());
        ASSERT_TRUE(waitUntil([&] { return notices.count(Notice::ServerLost) == 1; }));
        ASSERT_TRUE(server().start());
        ASSERT_TRUE(waitUntil([&] { return notices.count(Notice::ServerBack) == 1; }, 10000ms));
    }

    // First: the server outlives the library, however the test ends.
    std::optional<OwnServerInUse> own_;
    NoticeLog notices;
    PulseSoundLibrary library;
};

}  // namespace kavo::sound::test
