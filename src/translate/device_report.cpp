/*
 * Turns a device listing into the text of the sound check and prints it. reportDevices() fetches
 * the listing and chooses the stream and the exit status; deviceReport() builds the whole text in
 * one string and touches neither the library nor a stream, so it can be called on a listing made
 * by hand. The verdicts come from the shared sound checks, formatWarning() and graphWarning(); the
 * code here only places them.
 */
#include "translate/device_report.h"

#include <cstdio>

#include "platform/sound/pipewire_rates_text.h"
#include "platform/sound/rate_check.h"
#include "platform/sound/sound_library.h"
#include "translate/failure.h"

namespace kavo::translate {

namespace {

// One device: its line, then "  ! " and what is wrong with it, if anything.
void describe(std::string& out, const sound::ListedDevice& d, sound::DeviceRole role) {
    // The verdict is needed before the line starts, since it decides the mark. Both prefixes are
    // four characters wide, so marked and unmarked names line up, and the warning itself follows
    // on a line indented by six.
    const auto warning = sound::formatWarning({role, d.description, d.rate, d.channels});
    out += warning ? "  ! " : "    ";
    out += d.name + " (\"" + d.description + "\"): " + std::to_string(d.rate) + " Hz, " +
           std::to_string(d.channels) + (d.channels == 1 ? " channel, " : " channels, ") +
           d.format + (d.isDefault ? ", default" : "") + "\n";
    if (warning) out += "      " + *warning + "\n";
}

}  // namespace

std::string deviceReport(const sound::DeviceListing& listing) {
    std::string out = "Sound server: " + listing.server + "\n\nRecording devices:\n";
    for (const sound::ListedDevice& d : listing.recording)
        describe(out, d, sound::DeviceRole::Capture);
    if (listing.recording.empty()) out += "    none\n";
    out += "\nOutputs:\n";
    for (const sound::ListedDevice& d : listing.outputs)
        describe(out, d, sound::DeviceRole::Output);
    if (listing.outputs.empty()) out += "    none\n";
    // The graph section appears only when the listing carries a graph. One that did not answer
    // gets a single line, and its rates are not looked at.
    if (const auto& graph = listing.graph) {
        out += "\nPipeWire graph: ";
        if (graph->reach != sound::PipeWireReach::PipeWire) {
            out += "did not answer\n";
        } else {
            const auto warning = sound::graphWarning(*graph, sound::pipeWireConfigFile());
            // A forcedRate of 0 means that no rate is forced, so the line then ends after the
            // allowed rates.
            out +=
                std::string(warning ? "! " : "") + "may run at " +
                sound::describeRates(graph->allowedRates) +
                (graph->forcedRate != 0 ? ", forced to " + std::to_string(graph->forcedRate) + " Hz"
                                        : std::string()) +
                "\n";
            if (warning) out += "      " + *warning + "\n";
        }
    }
    out += "\nLines marked ! cannot carry KAVO's carriers as they are.\n";
    return out;
}

int reportDevices(sound::SoundLibrary& library) {
    sound::DeviceListing listing;
    // Only Listed goes on to the report. The other outcomes explain themselves on standard error,
    // which leaves standard output empty for a reader in a pipe.
    switch (library.listDevices(listing)) {
        case sound::ListingOutcome::Listed:
            break;
        case sound::ListingOutcome::NoServer:
            std::fprintf(stderr, "kavo-translate: no sound server: %s\n",
                         library.errorText(library.errorGetCode()).c_str());
            return kExitFailure;
        case sound::ListingOutcome::NoAnswer:
            std::fprintf(stderr, "kavo-translate: the sound server did not answer: %s\n",
                         library.errorText(library.errorGetCode()).c_str());
            return kExitFailure;
    }
    std::fputs(deviceReport(listing).c_str(), stdout);
    // The text may still sit in the stdio buffer; flushing here lets a failed write, as on a full
    // disk, show in the exit status.
    return std::fflush(stdout) == 0 ? 0 : kExitFailure;
}

}  // namespace kavo::translate
