#pragma once
// GapFill: the silence that keeps a recording's time line on the wall clock.
//
// The recording's time line is its frames: those the capture delivers, at the device's
// rate. While none arrive (the device or the server lost, or the device not there yet
// after the start) that time line would stand still while the wall clock runs on.
// GapFill tells the writer how much silence to add, tick by tick:
//   - a gap runs from the last arrival (the end of the last captured run is taken to be
//     that moment; the start counts as an arrival);
//   - once nothing has arrived for kLossAfter, the gap is a loss: its silence is due from
//     the last arrival up to now, and at every later tick what the clock has run since;
//   - an arrival ends the gap: the time its frames cover is never filled as well (no
//     double count), and what goes unfilled is at most the time since the last tick.
//   - a tick in which frames came adds nothing, even where their arrival time is not
//     seen yet: the silence would land after them;
//   - the end (stop) is the end of a gap however short: its silence is due up to now,
//     so that the file is as long as the recording ran.
// kLossAfter is far above the capture's period (21 ms) and the wake-ups of a busy
// machine, so that a late run of frames is not taken for a loss; it delays nothing, as
// the silence of a loss covers the gap from its beginning.
//
// Pure: the clock is a parameter (steady clock, nanoseconds). One thread (the writer's).

#include <chrono>
#include <cstdint>

namespace kavo::record {

class GapFill {
  public:
    using Nanoseconds = std::chrono::nanoseconds;
    static constexpr Nanoseconds kLossAfter = std::chrono::milliseconds(500);

    // `rate`: frames per second of the time line.
    explicit GapFill(std::int32_t rate) noexcept : rate_(rate) {}

    // The recording starts at `now`: as an arrival.
    void start(Nanoseconds now) noexcept {
        gapFrom_ = now;
        filled_ = 0;
    }

    // One tick of the writer at `now`: `arrived` whether frames came in this tick,
    // `lastArrival` the latest arrival time seen, `end` whether it is the last (no frame
    // comes after it). The frames of silence due now.
    std::int64_t due(bool arrived, Nanoseconds lastArrival, Nanoseconds now,
                     bool end = false) noexcept;

  private:
    std::int32_t rate_;
    Nanoseconds gapFrom_{0};
    std::int64_t filled_ = 0;  // frames of silence added since gapFrom_
};

}  // namespace kavo::record
