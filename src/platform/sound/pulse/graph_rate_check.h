#pragma once
// Whether a PipeWire graph lets 96000 Hz pass, asked once a run. PipeWire's
// devices report 96000 Hz to the PulseAudio API whatever the graph runs at, so
// on PipeWire the graph's own rates are asked, through libpipewire, on a thread
// of its own: libpipewire connects and waits there, and the start goes on.
//
// start and stop are for the window thread; `warn` runs on the check's thread.

#include <functional>
#include <string>
#include <thread>

#include "platform/sound/pulse/pulse_connection.h"

namespace kavo::sound {

class GraphRateCheck {
  public:
    // Tells the user (the GraphRate notice) the warning and the offer to mend it.
    // Must not wait for the window thread.
    using Warn = std::function<void(const std::string& warningAndOffer)>;

    GraphRateCheck() = default;
    ~GraphRateCheck() { stop(); }
    GraphRateCheck(const GraphRateCheck&) = delete;
    GraphRateCheck& operator=(const GraphRateCheck&) = delete;

    // When the server behind `c` is PipeWire and it was not asked since the last
    // stop: asks the graph's rates in the background, and when 96000 Hz cannot
    // pass, writes the warning on standard error and runs `warn`.
    void start(const PulseConnection& c, Warn warn);
    // Waits for a question under way to end; the next start asks again.
    void stop();

  private:
    std::thread thread_;
    bool asked_ = false;
};

}  // namespace kavo::sound
