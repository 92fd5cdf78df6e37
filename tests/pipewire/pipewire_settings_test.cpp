// How the server's settings and its daemon's configuration become the rates the
// graph may run at, in the cases a desktop can present.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sound/pipewire/pipewire_settings.h"
#include "platform/sound/pipewire_rates_text.h"

namespace kavo::sound {
namespace {

// One row of the table: what the server's settings and its daemon's configuration hold, and the
// rates expected from the two together.
struct SettingsCase {
    const char* what;
    // False passes a null pointer instead of an empty map, so missing metadata and metadata
    // without a list stay separate cases. It is also the expected fromSettings.
    bool hasSettings;
    PipeWireProperties settings;
    PipeWireProperties daemon;
    int clockRate;
    // Compared element by element, so a row must list its rates in ascending order and without
    // repeats.
    std::vector<int> allowed;
    // 0 stands for no forced rate, which is also what an unusable value such as "-1" must give.
    int forced;
};

TEST(PipeWireSettings, GiveTheRatesAsTheServerAppliesThem) {
    // Names no allowed rates, so a row that falls back to it expects the default rate alone,
    // {48000}.
    const PipeWireProperties plainDaemon = {{"default.clock.rate", "48000"}};
    const PipeWireProperties ratesDaemon = {{"default.clock.rate", "48000"},
                                            {"default.clock.allowed-rates", "[ 48000 96000 ]"}};
    // The fallback goes in steps: "[ 96000 ]" lacks the default 48000, so the daemon's "[ 44100
    // 48000 ]" counts instead; a daemon list that lacks its own default, 44100, leaves just
    // {44100}.
    const SettingsCase cases[] = {
        {"the default configuration",
         true,
         {{"clock.rate", "48000"}, {"clock.allowed-rates", "[ 48000 ]"}, {"clock.force-rate", "0"}},
         plainDaemon,
         48000,
         {48000},
         0},
        {"rates in the configuration",
         true,
         {{"clock.rate", "48000"}, {"clock.allowed-rates", "[ 48000, 96000 ]"}},
         ratesDaemon,
         48000,
         {48000, 96000},
         0},
        {"a forced rate",
         true,
         {{"clock.force-rate", "96000"}},
         plainDaemon,
         48000,
         {48000},
         96000},
        {"repeated and unordered rates",
         true,
         {{"clock.allowed-rates", "[ 96000, 48000, 48000 ]"}},
         plainDaemon,
         48000,
         {48000, 96000},
         0},
        {"a list without the default rate falls back to the configuration",
         true,
         {{"clock.allowed-rates", "[ 96000 ]"}},
         {{"default.clock.rate", "48000"}, {"default.clock.allowed-rates", "[ 44100 48000 ]"}},
         48000,
         {44100, 48000},
         0},
        {"a deleted list falls back to the configuration",
         true,
         {},
         ratesDaemon,
         48000,
         {48000, 96000},
         0},
        {"a default rate changed at run time",
         true,
         {{"clock.rate", "44100"}, {"clock.allowed-rates", "[ 44100 96000 ]"}},
         plainDaemon,
         44100,
         {44100, 96000},
         0},
        {"no settings metadata: the configuration",
         false,
         {},
         ratesDaemon,
         48000,
         {48000, 96000},
         0},
        {"no settings and no configuration: 48000 Hz", false, {}, {}, 48000, {48000}, 0},
        {"a configured list without the configured default rate",
         false,
         {},
         {{"default.clock.rate", "44100"}, {"default.clock.allowed-rates", "[ 48000 96000 ]"}},
         44100,
         {44100},
         0},
        {"unusable values",
         true,
         {{"clock.rate", "fast"}, {"clock.allowed-rates", "all"}, {"clock.force-rate", "-1"}},
         plainDaemon,
         48000,
         {48000},
         0},
    };
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(c.what);
        const PipeWireRates rates =
            applyPipeWireSettings(c.hasSettings ? &c.settings : nullptr, c.daemon);
        // Tells whether metadata was there at all, not whether it was usable: an empty map and a
        // map of unusable values both expect true.
        EXPECT_EQ(rates.fromSettings, c.hasSettings);
        EXPECT_EQ(rates.clockRate, c.clockRate);
        EXPECT_EQ(rates.allowedRates, c.allowed);
        EXPECT_EQ(rates.forcedRate, c.forced);
    }
}

// Writes a list and reads it back through the same function that judges the server's settings, so
// the writer and the reader cannot drift apart unnoticed.
TEST(PipeWireSettings, WriteARateListTheServerReadsBack) {
    // Unordered and with a repeat on purpose: the writer has to sort the rates and drop the second
    // 48000.
    const std::string value = pipeWireRateList({96000, 48000, 48000});
    EXPECT_EQ(value, "[ 48000 96000 ]");
    const PipeWireProperties settings = {{"clock.allowed-rates", value}};
    // With no daemon configuration the default rate is 48000. The list counts only because it
    // contains that rate; without it the result would be {48000}, whatever was written.
    EXPECT_EQ(applyPipeWireSettings(&settings, {}).allowedRates, (std::vector<int>{48000, 96000}));
}

}  // namespace
}  // namespace kavo::sound
