#pragma once
// Whether a PipeWire graph lets 96000 Hz pass, asked once a run. PipeWire's
// devices report 96000 Hz to the PulseAudio API whatever the graph runs at, so
// on PipeWire the graph's own rates are asked, through libpipewire, on a thread
// of its own: libpipewire connects and waits there, and the start goes on.
//
// start and stop are for the window thread; `tell` runs on the check's thread.

#include <functional>
#include <string>
#include <thread>

#include "platform/sound/pulse_connection.h"

namespace kavo::sound {

class GraphRateCheck {
  public:
    // Tells GraphRate: the warning and the offer to mend it. Must not wait for
    // the window thread.
    using Tell = std::function<void(const std::string& text)>;

    GraphRateCheck() = default;
    ~GraphRateCheck() { stop(); }
    GraphRateCheck(const GraphRateCheck&) = delete;
    GraphRateCheck& operator=(const GraphRateCheck&) = delete;

    // When the server behind `c` is PipeWire and it was not asked since the last
    // stop: asks the graph's rates in the background, and when 96000 Hz cannot
    // pass, writes the warning on standard error and runs `tell`.
    void start(const PulseConnection& c, Tell tell);
    // Waits for a question under way to end; the next start asks again.
    void stop();

  private:
    std::thread thread_;
    bool asked_ = false;
};

}  // namespace kavo::sound
