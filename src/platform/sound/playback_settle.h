#pragma once
// Where the playback's reads of the program's output settle after a capture start.
//
// The program computes its output in blocks of kBlockFrames captured frames into rings
// that the playback reads freely; how far the reads trail the block being written is
// most of the monitoring latency, and without a rule it is wherever the reads happen
// to be when the first block after a start is complete (anything from nothing to a
// whole ring). Every capture start follows the processor's reset, and the reset puts
// the reads at the rings' start the next time the playback reads: read number c then
// reads captured frame c.
//
// So from each start the playback writes silence instead of reading (the output of
// a start is silence until its blocks come either way) while the first kAnchorBlocks
// blocks come in. A server hands the capture on in pieces of its own (often 10 ms),
// so a block comes late by up to a piece, by an amount that depends on where the
// start fell: the latest of those blocks, less the block times between, marks when
// any block comes at the latest (the anchor). The reads are then placed so that
// captured frame c is due to be read kDistance after the anchor plus c frames: the
// playback writes silence first, or reads and drops what is already past. From then
// on the reads trail every block by the same distance, for as long as both devices
// keep the same clock.
//
// kDistance is the slack between the reads and the blocks' coming: a playback reads a
// whole request (7.5 to 10 ms) at once, ahead of its due time, and a capture period may
// come late by what the scheduler makes it wait. Reads that overtook the block being
// written would play audio a ring (85 ms) old.
//
// The settle counts the frames the playback reads of the program's output from the
// start's placement on (what it drops and what it plays, or what a resampler between
// takes), so that read number c stays known. Two events place the reads again without
// a reset:
// - a playback stream made anew (its output lost, or PipeWire's restart), or one that
//   ran dry (the output then plays what comes next as much later): its first
//   request places the reads on the anchor as a start's first request does, silence
//   first or reads dropped, so that the latency is that after a start; while no
//   capture runs, the reads are not placed beyond the frames that came in. The frames
//   the capture delivered since the anchor are counted at its own pace against the
//   machine's clock: a card's crystal and the machine's clock differ by tens of ppm
//   (more where the card is another than the output's), so counted at the nominal rate
//   an hour's reads would land a few hundred ms off, beyond the rings. The pace is the
//   slope of the blocks' lateness: the earliest block of every kPaceBlocks, against
//   the earliest of the first kPaceBlocks after the anchoring began;
// - the capture's stream connected anew (PipeWire's restart): its frames keep their
//   numbers, but come later by the time it was away, so the anchor is found anew from
//   the first kAnchorBlocks blocks after it, and the playback holds until then.
//
// Threads: captureStarting, captureRestarted and captureAbandoned on the window thread,
// while no recording callback runs (the old capture's stream has stopped, the new one
// not begun); playbackRemade on any thread; handedOn on the recording thread;
// next and read on the playback thread. They share atomics only.

#include <atomic>
#include <chrono>
#include <cstdint>

#include "core/signal_format.h"

namespace kavo::sound {

class PlaybackSettle {
  public:
    using Clock = std::chrono::steady_clock;
    // The processor's block: one capture period at 96000 Hz.
    static constexpr std::uint64_t kBlockFrames = kCapturePeriodFrames;
    // The blocks that place the anchor (171 ms at 96000 Hz).
    static constexpr std::uint64_t kAnchorBlocks = 8;
    // The blocks over which the earliest marks the capture's pace (2 s at 96000 Hz).
    static constexpr std::uint64_t kPaceBlocks = 94;
    static constexpr std::chrono::microseconds kDistance{15'000};

    // What the playback does with a request before it reads: `silent` frames of silence
    // first, then `dropped` frames read and dropped, then the rest read and played.
    struct Step {
        std::uint64_t silent = 0;
        std::uint64_t dropped = 0;
    };

    // A capture is about to start: the playback holds until its anchor is known.
    void captureStarting() noexcept;
    // The capture goes on in a stream connected anew, without a reset: the playback
    // holds until the anchor is found anew.
    void captureRestarted() noexcept;
    // The start or the restart failed: the playback reads again at once.
    void captureAbandoned() noexcept;
    // A playback stream was made anew, or ran dry: its next request places the reads
    // again.
    void playbackRemade() noexcept;
    // The recording callback has taken `frames` more frames (at `rate`) at `now`.
    void handedOn(std::uint64_t frames, std::uint32_t rate, Clock::time_point now) noexcept;
    // A request for `frames` frames (at `rate`) at `now`.
    Step next(std::uint64_t frames, std::uint32_t rate, Clock::time_point now) noexcept;
    // The playback has read `frames` frames of the program's output (dropped or played).
    void read(std::uint64_t frames) noexcept;

  private:
    static constexpr auto kRelaxed = std::memory_order_relaxed;

    // Window thread, while no recording callback runs: the anchor is looked for
    // anew, from the next block that comes whole.
    void beginAnchoring() noexcept;
    // Playback thread: the reads are placed for `anchoring` and the remade stream
    // `remade`: the silence first or the reads to drop.
    void place(std::uint32_t start, std::uint32_t anchoring, std::uint32_t remade,
               std::uint32_t rate, Clock::time_point now) noexcept;

    // Window thread: the starts so far, and the anchorings so far (a start or a
    // restart each begins one), the last anchoring that failed, and the playback
    // streams made anew so far.
    std::atomic<std::uint32_t> start_{0};
    std::atomic<std::uint32_t> anchoring_{0};
    std::atomic<std::uint32_t> abandoned_{0};
    std::atomic<std::uint32_t> remade_{0};
    // Recording thread; set by the window thread when an anchoring begins, while no
    // callback runs: the frames handed on since the start, the first block the
    // anchoring waits for (counted from the start), the latest block so far as late.
    std::atomic<std::uint64_t> handed_{0};
    std::atomic<std::uint64_t> firstBlock_{1};
    std::atomic<Clock::rep> latest_{0};
    // The anchoring whose anchor is known, and the anchor (recording thread).
    std::atomic<std::uint32_t> anchored_{0};
    std::atomic<Clock::rep> anchor_{0};
    // Recording thread: of the kPaceBlocks being handed on, the earliest block (when
    // block 1 would have come had it come as early, and which block it is, counted from
    // the anchoring's first), and the same of the anchoring's first kPaceBlocks; the
    // capture's frames per frame at the nominal rate on the machine's clock, as
    // measured for the anchoring `paced_`.
    std::atomic<Clock::rep> earliest_{0};
    std::atomic<std::uint64_t> earliestBlock_{0};
    std::atomic<Clock::rep> earliestFirst_{0};
    std::atomic<std::uint64_t> earliestFirstBlock_{0};
    std::atomic<double> pace_{1.0};
    std::atomic<std::uint32_t> paced_{0};
    // Playback thread only: the anchoring and the remade stream the reads were placed
    // for last, whether that placement is done, and what it still has to write or
    // drop; the frames read since the start `readsStart_` was placed, and whether the
    // reads now are that start's.
    std::uint32_t placedAnchoring_ = 0;
    std::uint32_t placedRemade_ = 0;
    bool settled_ = true;
    std::uint64_t silenceLeft_ = 0;
    std::uint64_t dropLeft_ = 0;
    std::uint32_t readsStart_ = 0;
    std::uint64_t reads_ = 0;
    bool counting_ = false;
};

}  // namespace kavo::sound
