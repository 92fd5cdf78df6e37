// The offer to allow 96000 Hz comes from the server alone: the PulseAudio layer
// tells it (a GraphRate notice) only on a PipeWire graph that cannot run at
// 96000 Hz, never on PulseAudio nor on a PipeWire that already allows the rate.
// Registered once per private server, with the number of offers expected there in
// KAVO_EXPECTED_GRAPH_OFFERS.

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sound/pulse/pulse_sound_library.h"

namespace kavo::sound {
namespace {

// The texts of the GraphRate notices, from whatever thread.
struct GraphOffers {
    static void callback(Notice notice, const std::string& text, void* user) {
        auto& self = *static_cast<GraphOffers*>(user);
        std::lock_guard lock(self.mutex);
        if (notice == Notice::GraphRate) self.texts.push_back(text);
    }
    std::mutex mutex;
    std::vector<std::string> texts;
};

TEST(GraphRateNotice, OfferedOnlyWhereTheGraphCannotRunAt96000) {
    const char* expected = std::getenv("KAVO_EXPECTED_GRAPH_OFFERS");
    ASSERT_NE(expected, nullptr) << "run through CTest: it names the server and what it expects";
    GraphOffers offers;
    PulseSoundLibrary library;
    library.setNotices(&GraphOffers::callback, &offers);
    ASSERT_TRUE(library.init(-1, 96000, 0, 0)) << "error " << library.errorGetCode();
    library.free();  // waits for the check of the graph's rates, which runs on a thread
    std::lock_guard lock(offers.mutex);
    ASSERT_EQ(offers.texts.size(), static_cast<std::size_t>(std::atoi(expected)));
    for (const std::string& text : offers.texts)
        EXPECT_NE(text.find("Allow 96000 Hz now?"), std::string::npos) << text;
}

}  // namespace
}  // namespace kavo::sound
