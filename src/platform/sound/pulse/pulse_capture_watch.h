#pragma once
// The recording in progress as the loop threads see it, and the word of its loss.
// Its loss (its source removed, its stream ended on its own or not come back, the
// server gone) is told once, and only when no recording callback runs any more:
// the loss resets the processor, which a block step still under way would fill
// again. The source and sink events it listens to also tell of recording devices and
// outputs that come and go.
//
// watch, forget, followRestart and listen are for the window thread; sourceRemoved,
// captureLost and serverGone for any thread (the loop threads). One mutex orders
// them, and a loss is told under it.

#include <pulse/context.h>
#include <pulse/subscribe.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "platform/sound/pulse/pulse_channel.h"
#include "platform/sound/pulse/pulse_connection.h"
#include "platform/sound/sound_library.h"

namespace kavo::sound {

class PulseCaptureWatch {
  public:
    // Passes CaptureLost (text: the device), DevicesChanged and OutputsChanged on to
    // the notice callback; must not wait for the window thread.
    using Notify = std::function<void(Notice, const std::string&)>;

    explicit PulseCaptureWatch(Notify notify) : notify_(std::move(notify)) {}
    PulseCaptureWatch(const PulseCaptureWatch&) = delete;
    PulseCaptureWatch& operator=(const PulseCaptureWatch&) = delete;

    // The recording on `channel`, from the source with the server's index
    // `sourceIndex`. Set before the stream runs, so that its source's removal is
    // never missed.
    void watch(PulseChannel& channel, std::uint32_t sourceIndex);
    // No recording any more (it is being stopped).
    void forget();
    // The recording goes on in `fresh`, its stream connected anew (the PipeWire
    // restart). False, and nothing watched any more, when it was told lost
    // meanwhile or is not watched.
    bool followRestart(const PulseChannel& old, PulseChannel& fresh);

    // Listens to the source and sink events of connection `c` (lock not held); they
    // run on its loop thread.
    void listen(PulseConnection& c);

    // The recording's stream ended on its own or did not come back.
    void captureLost();
    // The server went away: the recording is over for good, and the server's loss
    // is told instead of its own.
    void serverGone();

  private:
    static void onSourceEvent(pa_context*, pa_subscription_event_type_t type, std::uint32_t index,
                              void* watch);
    void sourceRemoved(std::uint32_t index);
    void tellLost();  // mutex_ held

    struct Capture {
        PulseChannel* channel = nullptr;
        std::uint32_t sourceIndex = 0;
    };

    Notify notify_;
    std::mutex mutex_;
    std::optional<Capture> capture_;
};

}  // namespace kavo::sound
