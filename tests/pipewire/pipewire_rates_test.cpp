// The PipeWire rates against real servers (scripts/pipewire-server,
// scripts/audio-server). Each suite is registered with its own server; CTest gives
// the test the server's PIPEWIRE_REMOTE, XDG_RUNTIME_DIR and PULSE_SERVER.
//   DefaultPipeWire         PipeWire's default configuration (the graph at 48000 Hz)
//   PipeWireAllowing96000   a configuration that allows 48000 and 96000 Hz
//   PulseAudioServer        the private PulseAudio server

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/sound/pipewire/pipewire_graph_rates.h"
#include "support/sound_commands.h"
#include "support/temp_folder.h"
#include "support/tone_measure.h"

namespace kavo::sound {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Sets a key of the server's settings as another program would, with PipeWire's
// own tool.
void setSetting(const std::string& key, const std::string& value) {
    const std::string command =
        "timeout -s KILL 10 pw-metadata -n settings 0 " + key + " '" + value + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Plays a 30 kHz tone into kavo_in at 96000 Hz and returns its amplitude (full
// scale 1) as recorded from kavo_in.monitor at 96000 Hz, the most of any half
// second of the recording; none when playing or recording failed. A graph that runs
// at 48000 Hz loses the tone on the way.
std::optional<double> toneThroughTheGraph() {
    constexpr int kRate = 96000;
    constexpr double kTone = 30000.0, kLevel = 0.3;
    constexpr int kToneBin = 640;  // kTone on the bins of 2048-frame blocks
    const test::TempFolder folder;
    const std::string file = (folder / "tone.raw").string();
    // Stereo both ways, so that no channel mixing changes the level.
    if (!test::writeSamples(file, test::twoTones(kToneBin, kToneBin, 32767 * kLevel, kRate * 2)))
        return std::nullopt;
    // The tone starts once the recording runs, and the recording goes on until the
    // player has played it all, and half a second more. The waits bound only a
    // broken run.
    test::Recording recording({"-d", "kavo_in.monitor"});
    if (!test::waitUntil([&] { return recording.frames() > 0; }, 20s)) return std::nullopt;
    test::Player player(file, "kavo_in");
    const std::optional<int> played = player.finished(20s);
    if (!played || !WIFEXITED(*played) || WEXITSTATUS(*played) != 0) return std::nullopt;
    const std::size_t enough = recording.frames() + kRate / 2;
    test::waitUntil([&] { return recording.frames() >= enough; }, 20s);
    const test::Samples recorded = recording.samples();
    const std::size_t frames = recorded.size() / 2;
    if (frames < static_cast<std::size_t>(kRate) * 5 / 2) return std::nullopt;
    // The tone's amplitude on the left channel, per half second.
    double most = 0.0;
    for (std::size_t first = 0; first + kRate / 2 <= frames; first += kRate / 10)
        most = std::max(
            most,
            2.0 * std::sqrt(test::tonePower(recorded, 2 * first, 2, kTone, kRate / 2)) / 32767.0);
    return most;
}

class DefaultPipeWire : public ::testing::Test {
  protected:
    // The allow test changes the server's runtime settings: every test leaves them
    // as the configuration made them.
    void TearDown() override { restore(); }
    static void restore() {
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

// Each call has a connection and loop of its own: calls from several threads at
// once do not disturb each other.
TEST_F(DefaultPipeWire, CallsFromSeveralThreadsAtOnceEachGetTheAnswer) {
    std::vector<PipeWireRates> answers(4);
    std::vector<std::thread> threads;
    for (PipeWireRates& answer : answers)
        threads.emplace_back([&answer] { answer = queryPipeWireRates(); });
    AllowRateResult allowed;
    threads.emplace_back([&allowed] { allowed = allowPipeWireRate(96000); });
    for (std::thread& thread : threads) thread.join();
    for (const PipeWireRates& answer : answers) {
        EXPECT_EQ(answer.reach, PipeWireReach::PipeWire);
        EXPECT_EQ(answer.clockRate, 48000);
    }
    EXPECT_EQ(allowed.outcome, AllowOutcome::Added);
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
        restore();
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

// What the allowed rates are for: once 96000 Hz is allowed, the graph runs new
// 96000 Hz streams at their rate, and carriers above 24 kHz pass.
TEST_F(DefaultPipeWire, TheGraphRunsAt96000OnceAllowed) {
    const auto before = toneThroughTheGraph();
    ASSERT_TRUE(before) << "playing or recording the tone failed";
    EXPECT_LT(*before, 0.01) << "the graph at 48000 Hz passed a 30 kHz tone";
    ASSERT_EQ(allowPipeWireRate(96000).outcome, AllowOutcome::Added);
    const auto after = toneThroughTheGraph();
    ASSERT_TRUE(after) << "playing or recording the tone failed";
    EXPECT_NEAR(*after, 0.3, 0.03);
}

// The server ignores an allowed-rates list without the graph's default rate and
// keeps its configured rates; the query says what the graph does, not what the
// metadata holds.
TEST_F(DefaultPipeWire, AListWithoutTheDefaultRateCountsForNothing) {
    setSetting("clock.allowed-rates", "[ 96000 ]");
    const PipeWireRates rates = queryPipeWireRates();
    EXPECT_EQ(rates.allowedRates, std::vector<int>{48000});
    EXPECT_FALSE(rates.canRunAt(96000));
    const auto level = toneThroughTheGraph();
    ASSERT_TRUE(level) << "playing or recording the tone failed";
    EXPECT_LT(*level, 0.01) << "the graph ran at 96000 Hz";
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
