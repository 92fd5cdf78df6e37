// The pure parts of the PipeWire rates: reading the server's rate lists, judging a
// rate, and the texts a message shows.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sound/pipewire_rates.h"
#include "platform/sound/pipewire_rates_text.h"

namespace kavo::sound {
namespace {

struct ListCase {
    const char* text;
    std::vector<int> rates;
};

TEST(PipeWireRateList, ReadsTheFormsTheServerAndItsConfigurationUse) {
    const ListCase cases[] = {
        {"[ 48000, 96000 ]", {48000, 96000}},  // the settings metadata
        {"[ 48000 96000 ]", {48000, 96000}},   // the daemon's configuration
        {"[44100,48000,88200]", {44100, 48000, 88200}},
        {"48000", {48000}},
        {"  [\t48000\n]  ", {48000}},
        {"[ ]", {}},
        {"", {}},
        // A list the server would not parse ends at the first word that is no rate.
        {"[ 48000, 96k ]", {48000}},
        {"[ 48000, -96000 ]", {48000}},
        {"[ 0 ]", {}},
        {"[ 2147483647 ]", {2147483647}},
        {"[ 2147483648 ]", {}},
        {"[ 99999999999999999999 ]", {}},
    };
    for (const ListCase& c : cases)
        EXPECT_EQ(parsePipeWireRateList(c.text), c.rates) << '"' << c.text << '"';
}

struct JudgeCase {
    std::vector<int> allowed;
    int forced;
    bool allows96000;
    bool runs96000;
};

TEST(PipeWireRates, AForcedRateDecidesWhateverIsAllowed) {
    const JudgeCase cases[] = {
        {{48000}, 0, false, false},
        {{48000, 96000}, 0, true, true},
        {{48000, 96000}, 48000, true, false},
        {{48000}, 96000, false, true},
        {{}, 0, false, false},
    };
    for (const JudgeCase& c : cases) {
        PipeWireRates rates;
        rates.reach = PipeWireReach::PipeWire;
        rates.allowedRates = c.allowed;
        rates.forcedRate = c.forced;
        SCOPED_TRACE(describeRates(c.allowed) + ", forced " + std::to_string(c.forced));
        EXPECT_EQ(rates.allows(96000), c.allows96000);
        EXPECT_EQ(rates.canRunAt(96000), c.runs96000);
    }
}

TEST(PipeWireRateText, NamesTheRatesForAMessage) {
    EXPECT_EQ(describeRates({}), "no rate");
    EXPECT_EQ(describeRates({48000}), "48000 Hz");
    EXPECT_EQ(describeRates({48000, 96000}), "48000 and 96000 Hz");
    EXPECT_EQ(describeRates({44100, 48000, 96000}), "44100, 48000 and 96000 Hz");
}

TEST(PipeWireRateText, GivesTheConfigurationLineThatTheServerReadsBack) {
    const std::string line = allowedRatesConfigLine({48000, 96000});
    EXPECT_EQ(line, "context.properties = { default.clock.allowed-rates = [ 48000 96000 ] }");
    // The list in the line is one the server's parser takes as it is.
    const auto open = line.find('['), close = line.find(']');
    ASSERT_NE(close, std::string::npos);
    EXPECT_EQ(parsePipeWireRateList(line.substr(open, close - open + 1)),
              (std::vector<int>{48000, 96000}));
}

// pipewire-pulse names itself after PipeWire; the PulseAudio daemon does not.
TEST(PipeWireRateText, TellsPipeWireByTheServerName) {
    EXPECT_TRUE(isPipeWireServer("PulseAudio (on PipeWire 0.3.65)"));
    EXPECT_FALSE(isPipeWireServer("pulseaudio"));
    EXPECT_FALSE(isPipeWireServer(""));
}

TEST(PipeWireRateText, PutsTheConfigurationFileInTheUsersConfigurationFolder) {
    struct Case {
        const char* xdgConfigHome;
        const char* home;
        const char* file;
    };
    const Case cases[] = {
        {"/cfg", "/home/op", "/cfg/pipewire/pipewire.conf.d/kavo-rates.conf"},
        {nullptr, "/home/op", "/home/op/.config/pipewire/pipewire.conf.d/kavo-rates.conf"},
        {"", "/home/op", "/home/op/.config/pipewire/pipewire.conf.d/kavo-rates.conf"},
        // A relative XDG_CONFIG_HOME is not valid and is ignored.
        {"cfg", "/home/op", "/home/op/.config/pipewire/pipewire.conf.d/kavo-rates.conf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(allowedRatesConfigFile(c.xdgConfigHome, c.home), c.file)
            << (c.xdgConfigHome ? c.xdgConfigHome : "(unset)");
}

}  // namespace
}  // namespace kavo::sound
