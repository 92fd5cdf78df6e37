// What the user reads about a PipeWire graph's rates: the warning when the graph
// cannot run at 96000 Hz, and the report after allowing the rate at run time. One
// table per function: no answer, a forced rate, the rate already allowed, the rate
// added.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sound/rate_check.h"

namespace kavo::sound {
namespace {

// Both tests only hand this path to the functions and look for it in the text that comes back.
constexpr const char* kConfigFile = "/home/op/.config/pipewire/pipewire.conf.d/kavo-rates.conf";

// The clock rate is 48000 in every row, even where PipeWire gave no answer, which is why the
// expected lists start with 48000. A forced rate of 0 stands for none.
PipeWireRates graph(PipeWireReach reach, std::vector<int> allowed, int forced = 0) {
    PipeWireRates rates;
    rates.reach = reach;
    rates.clockRate = 48000;
    rates.allowedRates = std::move(allowed);
    rates.forcedRate = forced;
    return rates;
}

// The text lists are fragments found anywhere in the warning, so its other wording may change
// freely. A row with `warned` false leaves them empty, since the loop moves on before reading
// them.
struct WarningCase {
    const char* name;
    PipeWireRates graph;
    bool warned;
    std::vector<std::string> says;     // when warned
    std::vector<std::string> saysNot;  // when warned
};

TEST(GraphWarning, WarnsOnlyWhenTheGraphCannotRunAt96000) {
    // One unbroken fragment, so the rates, the file and the restart must follow each other in
    // exactly this order.
    const std::string lasting = "default.clock.allowed-rates = [ 48000 96000 ] }\" in " +
                                std::string(kConfigFile) + " and restart PipeWire";
    // A forced rate outweighs the allowed list: {48000, 96000} forced to 44100 warns, while
    // {48000} forced to 96000 does not.
    const WarningCase cases[] = {
        {"no answer", graph(PipeWireReach::NoAnswer, {}), false, {}, {}},
        {"not PipeWire", graph(PipeWireReach::NotPipeWire, {}), false, {}, {}},
        {"default rate only",
         graph(PipeWireReach::PipeWire, {48000}),
         true,
         {"may only run at 48000 Hz", "above 24000 Hz cannot pass", lasting},
         {"forces", "44100"}},
        {"allowed but another rate forced",
         graph(PipeWireReach::PipeWire, {48000, 96000}, 44100),
         true,
         {"forces its rate to 44100 Hz", "clock.force-rate", lasting},
         {}},
        {"already allowed", graph(PipeWireReach::PipeWire, {48000, 96000}), false, {}, {}},
        {"forced to 96000", graph(PipeWireReach::PipeWire, {48000}, 96000), false, {}, {}},
    };
    for (const WarningCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto warning = graphWarning(c.graph, kConfigFile);
        // A mismatch ends the whole test here, so an empty warning past this point is an expected
        // one.
        ASSERT_EQ(warning.has_value(), c.warned);
        if (!warning) continue;
        for (const std::string& part : c.says)
            EXPECT_NE(warning->find(part), std::string::npos) << *warning;
        for (const std::string& part : c.saysNot)
            EXPECT_EQ(warning->find(part), std::string::npos) << *warning;
    }
}

// `outcome` and `after` vary separately: Added reads differently with no forced rate than with
// 44100 forced.
struct ReportCase {
    const char* name;
    AllowOutcome outcome;
    PipeWireRates after;
    std::vector<std::string> says;
    std::vector<std::string> saysNot;
};

TEST(AllowedRateReport, SaysWhatBecameOfTheRate) {
    // Ends at the path, leaving open what the report says after it.
    const std::string lasting =
        "default.clock.allowed-rates = [ 48000 96000 ] }\" in " + std::string(kConfigFile);
    // Required in the three rows where the rate is allowed, and forbidden where there was no
    // answer or a refusal.
    const std::string allowed = "may now run at 96000 Hz until the sound server restarts";
    const ReportCase cases[] = {
        {"no answer",
         AllowOutcome::NoAnswer,
         graph(PipeWireReach::NoAnswer, {}),
         // Nothing is known of the graph's rates: the lasting fix must still keep
         // the default rate, or PipeWire ignores the line.
         {"did not answer", "96000 Hz may not be allowed", lasting},
         {allowed, "forced"}},
        {"added",
         AllowOutcome::Added,
         graph(PipeWireReach::PipeWire, {48000, 96000}),
         {allowed, "started its streams again", lasting},
         {"forced", "did not"}},
        {"already allowed",
         AllowOutcome::AlreadyAllowed,
         graph(PipeWireReach::PipeWire, {48000, 96000}),
         {allowed, lasting},
         {"forced", "did not"}},
        {"added, another rate forced",
         AllowOutcome::Added,
         graph(PipeWireReach::PipeWire, {48000, 96000}, 44100),
         {allowed, "stays forced to 44100 Hz by another program", "clock.force-rate"},
         {"did not"}},
        {"refused",
         AllowOutcome::Refused,
         graph(PipeWireReach::PipeWire, {48000}),
         {"did not take 96000 Hz", lasting},
         {allowed}},
    };
    for (const ReportCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every outcome yields a text, so there is no empty result to check first.
        const std::string report = allowedRateReport({c.outcome, c.after}, kConfigFile);
        for (const std::string& part : c.says)
            EXPECT_NE(report.find(part), std::string::npos) << report;
        // The search is by exact substring: "forced" does not match the setting's name
        // "clock.force-rate", so a report may name the setting and still pass.
        for (const std::string& part : c.saysNot)
            EXPECT_EQ(report.find(part), std::string::npos) << report;
    }
}

}  // namespace
}  // namespace kavo::sound
