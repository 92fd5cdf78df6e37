// The PipeWire rates against real servers (scripts/pipewire-server,
// scripts/audio-server). Each suite is registered with its own server; CTest gives
// the test the server's PIPEWIRE_REMOTE, XDG_RUNTIME_DIR and PULSE_SERVER.
//   DefaultPipeWire         PipeWire's default configuration (the graph at 48000 Hz)
//   PipeWireAllowing96000   a configuration that allows 48000 and 96000 Hz
//   PulseAudioServer        the private PulseAudio server

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/sound/pipewire_rates.h"

namespace kavo::sound {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Sets a key of the server's settings as another program would, with PipeWire's
// own tool.
void setSetting(const std::string& key, const std::string& value) {
    const std::string command =
        "pw-metadata -n settings 0 " + key + " '" + value + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

class DefaultPipeWire : public ::testing::Test {
  protected:
    // The allow test changes the server's runtime settings: every test leaves them
    // as the configuration made them.
    void TearDown() override {
        setSetting("clock.force-rate", "0");
        setSetting("clock.allowed-rates", "[ 48000 ]");
    }
};

TEST_F(DefaultPipeWire, ReportsPipeWireThatRunsOnlyAtItsDefaultRate) {
    const PipeWireRates rates = queryPipeWireRates();
    ASSERT_EQ(rates.reach, PipeWireReach::PipeWire);
    EXPECT_FALSE(rates.version.empty());
    EXPECT_TRUE(rates.fromSettings);
    EXPECT_EQ(rates.clockRate, 48000);
    EXPECT_EQ(rates.allowedRates, std::vector<int>{48000});
    EXPECT_EQ(rates.forcedRate, 0);
    EXPECT_FALSE(rates.canRunAt(96000));
}

TEST_F(DefaultPipeWire, ReadsRatesThatAnotherProgramSetAtRunTime) {
    struct Case {
        const char* key;
        const char* value;
        std::vector<int> allowed;
        int forced;
    };
    const Case cases[] = {
        {"clock.allowed-rates", "[ 44100 48000 ]", {44100, 48000}, 0},
        {"clock.allowed-rates", "[ 96000, 48000 ]", {48000, 96000}, 0},
        {"clock.force-rate", "44100", {48000}, 44100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.value);
        setSetting(c.key, c.value);
        const PipeWireRates rates = queryPipeWireRates();
        ASSERT_EQ(rates.reach, PipeWireReach::PipeWire);
        EXPECT_EQ(rates.allowedRates, c.allowed);
        EXPECT_EQ(rates.forcedRate, c.forced);
        TearDown();
    }
}

TEST_F(DefaultPipeWire, AllowingAddsTheRateUntilTheServerRestartsAndKeepsTheOthers) {
    setSetting("clock.allowed-rates", "[ 44100 48000 ]");
    const AllowRateResult allowed = allowPipeWireRate(96000);
    EXPECT_EQ(allowed.outcome, AllowOutcome::Added);
    EXPECT_EQ(allowed.rates.allowedRates, (std::vector<int>{44100, 48000, 96000}));
    EXPECT_FALSE(allowed.forcedByOther());
    EXPECT_TRUE(allowed.rates.canRunAt(96000));

    // The server keeps it for every client, not just for the connection that wrote it.
    const PipeWireRates rates = queryPipeWireRates();
    EXPECT_EQ(rates.allowedRates, (std::vector<int>{44100, 48000, 96000}));
    EXPECT_TRUE(rates.canRunAt(96000));

    EXPECT_EQ(allowPipeWireRate(96000).outcome, AllowOutcome::AlreadyAllowed);
}

TEST_F(DefaultPipeWire, AllowingLeavesARateForcedByAnotherProgramAndSaysSo) {
    setSetting("clock.force-rate", "44100");
    const AllowRateResult allowed = allowPipeWireRate(96000);
    EXPECT_EQ(allowed.outcome, AllowOutcome::Added);
    EXPECT_TRUE(allowed.forcedByOther());
    EXPECT_EQ(allowed.rates.forcedRate, 44100);
    EXPECT_FALSE(allowed.rates.canRunAt(96000));

    const PipeWireRates rates = queryPipeWireRates();
    EXPECT_EQ(rates.forcedRate, 44100);
    EXPECT_TRUE(rates.allows(96000));
}

TEST(PipeWireAllowing96000, ReportsTheConfiguredRates) {
    const PipeWireRates rates = queryPipeWireRates();
    ASSERT_EQ(rates.reach, PipeWireReach::PipeWire);
    EXPECT_EQ(rates.clockRate, 48000);
    EXPECT_EQ(rates.allowedRates, (std::vector<int>{48000, 96000}));
    EXPECT_TRUE(rates.canRunAt(96000));
    EXPECT_EQ(allowPipeWireRate(96000).outcome, AllowOutcome::AlreadyAllowed);
}

// A PulseAudio server has no PipeWire socket: both calls say so without waiting
// for their deadline.
TEST(PulseAudioServer, IsNotPipeWire) {
    auto start = Clock::now();
    EXPECT_EQ(queryPipeWireRates().reach, PipeWireReach::NotPipeWire);
    EXPECT_LT(Clock::now() - start, kPipeWireDeadline);
    start = Clock::now();
    EXPECT_EQ(allowPipeWireRate(96000).outcome, AllowOutcome::NotPipeWire);
    EXPECT_LT(Clock::now() - start, kPipeWireDeadline);
}

}  // namespace
}  // namespace kavo::sound
