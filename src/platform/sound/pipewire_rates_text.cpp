/*
 * Turns rate lists into numbers and back into text, for PipeWire's settings, its configuration
 * file and messages to the user. The functions keep no state; the writers of lists go through
 * sortedRates(), so their output is ascending and free of duplicates.
 */
#include "platform/sound/pipewire_rates_text.h"

#include <algorithm>
#include <climits>

namespace kavo::sound {

// Reads up to the first item that is not a positive int and keeps what came before, in order and
// with duplicates: "[ 44100, 48000 ]" gives both rates, "44100 48k" only 44100.
std::vector<int> parsePipeWireRateList(std::string_view text) {
    std::vector<int> rates;
    std::size_t i = 0;
    auto skipSeparators = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' ||
                                   text[i] == ',' || text[i] == '[' || text[i] == ']'))
            ++i;
    };
    for (skipSeparators(); i < text.size(); skipSeparators()) {
        long long value = 0;
        const std::size_t start = i;
        // The bound is tested before each digit, so value stops growing just past INT_MAX and
        // cannot overflow long long.
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && value <= INT_MAX)
            value = value * 10 + (text[i++] - '0');
        const bool endsHere = i == text.size() || text[i] == ' ' || text[i] == '\t' ||
                              text[i] == '\n' || text[i] == ',' || text[i] == ']';
        if (i == start || !endsHere || value <= 0 || value > INT_MAX) break;
        rates.push_back(static_cast<int>(value));
    }
    return rates;
}

std::string describeRates(const std::vector<int>& rates) {
    std::string text;
    for (std::size_t k = 0; k < rates.size(); ++k) {
        // Three rates read "44100, 48000 and 96000 Hz".
        if (k > 0) text += k + 1 == rates.size() ? " and " : ", ";
        text += std::to_string(rates[k]);
    }
    return text.empty() ? "no rate" : text + " Hz";
}

// A case-sensitive search anywhere in the name, since PipeWire's PulseAudio server calls itself
// "PulseAudio (on PipeWire 0.3.65)".
bool isPipeWireServer(std::string_view serverName) {
    return serverName.find("PipeWire") != std::string_view::npos;
}

std::vector<int> sortedRates(std::vector<int> rates) {
    std::sort(rates.begin(), rates.end());
    // std::unique drops only adjacent equals, hence the sort first.
    rates.erase(std::unique(rates.begin(), rates.end()), rates.end());
    return rates;
}

// {48000, 44100, 48000} becomes "[ 44100 48000 ]", which parsePipeWireRateList() reads back; an
// empty list becomes "[ ]".
std::string pipeWireRateList(std::vector<int> rates) {
    std::string text = "[";
    for (int rate : sortedRates(std::move(rates))) {
        text += ' ';
        text += std::to_string(rate);
    }
    return text + " ]";
}

std::string allowedRatesConfigLine(const std::vector<int>& rates) {
    return "context.properties = { default.clock.allowed-rates = " + pipeWireRateList(rates) + " }";
}

std::string allowedRatesConfigFile(const char* xdgConfigHome, const char* home) {
    const std::string leaf = "/pipewire/pipewire.conf.d/kavo-rates.conf";
    // A relative XDG_CONFIG_HOME is invalid and ignored, as the base directory rules say.
    if (xdgConfigHome && xdgConfigHome[0] == '/') return xdgConfigHome + leaf;
    // Also reached when XDG_CONFIG_HOME is unset or empty.
    return std::string(home ? home : "") + "/.config" + leaf;
}

}  // namespace kavo::sound
