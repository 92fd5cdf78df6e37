#pragma once
// QsoRecorder: the recording of the contacts that a live program without a window makes
// (kavo-headless --record DIR). One FLAC file per start (record_file.h: the name, never
// an existing file), two channels:
//   left   the received voice: the receive path's voice, whatever Out and Listen play;
//   right  the own voice: the left input as captured, of the same moment;
// as a translator's receive voice tap hands them over (dsp/voice_tap.h).
// 16000 Hz, 16-bit (downsampler.h: the resampler and why): voice up to 6.4 kHz, and at
// most 230.4 MB an hour for content that FLAC cannot compress (16000 x 2 channels x
// 2 bytes x 3600 s, plus under 0.1 % of frame headers); a voice gives far less (about
// 60 MB). It is the highest of the usual rates that keeps an hour under 300 MB
// whatever comes (22050 Hz: 318 MB); 8000 Hz would cut the own voice at 3.2 kHz.
//
// The capture thread hands frames over with push(): into a lock-free ring of 5.5 s,
// never waiting; when the ring is full (the disk too slow) the frames are dropped,
// counted and held as silence, so that the time line stays whole. A writer thread of its
// own wakes every kTick, downsamples what came, encodes it and writes it.
//
// Time line: the file keeps to the wall clock. While no frames arrive (the device lost,
// or not there yet at the start) the writer adds silence by the steady clock, and
// frames arriving again are not counted twice (gap_fill.h).
//
// On the disk: whatever the writer wrote is in the file at once (a kill loses only what
// waited for the next tick and the FLAC frame being filled, 0.3 s); every kSyncPeriod it
// is also put onto the disk (fdatasync), so that after a power cut all but the last
// 5.5 s or so is readable.
//
// A failed write (a full disk, a file size limit) ends the recording: one line through
// the line output, "FILE: recording stopped: REASON"; the file holds what was written up
// to there; push() returns at once from then on, and the live path goes on.
// stop() writes everything handed over, ends the time line at the moment of the stop
// (silence from the last frames on), completes the file (its length in the header) and
// puts it onto the disk. A file is a FLAC file from its start: stopped or killed before
// any frame came, it holds its header.
//
// Threads:
//   constructor, start, stop, destructor   the controlling thread, one at a time
//   push (voiceFrames)                      the capture thread, one at a time; allocates
//                                           nothing, takes no lock, never waits
//   the line output                         the writer thread
//   accessors                               any thread
// The sink must stay attached to no translator beyond the recorder's life: detach it
// and stop the capture first.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dsp/voice_tap.h"
#include "record/downsampler.h"
#include "record/frame_ring.h"
#include "record/gap_fill.h"
#include "record/record_error.h"
#include "record/record_file.h"

namespace kavo::record {

class QsoRecorder final : public VoiceSink {
  public:
    static constexpr std::int32_t kInputRate = Downsampler::kInputRate;
    static constexpr std::int32_t kFileRate = Downsampler::kOutputRate;
    static constexpr std::size_t kRingFrames = std::size_t{1} << 19;  // 5.46 s
    static constexpr std::chrono::milliseconds kTick{50};
    static constexpr std::chrono::seconds kSyncPeriod{5};

    // Where the recorder's lines go (one line, no newline); standard error by default.
    using LineOutput = std::function<void(const std::string&)>;

    // Refuses, with a RecordError of one line, a folder it cannot write a file in (none
    // there, not a folder, no right to write, a read-only file system) and a libsndfile
    // without FLAC. Allocates the ring.
    explicit QsoRecorder(std::filesystem::path folder, LineOutput lines = {});
    ~QsoRecorder();
    QsoRecorder(const QsoRecorder&) = delete;
    QsoRecorder& operator=(const QsoRecorder&) = delete;

    // Creates the file for the local time now and starts the writer; the file's path.
    // Throws RecordError (one line) when the file cannot be made. While a recording
    // runs, its path.
    std::filesystem::path start();
    // Hands over `count` interleaved frames (received voice, own voice) at 96000 Hz.
    void push(const std::int16_t* frames, std::int32_t count) noexcept;
    void voiceFrames(const std::int16_t* frames, std::int32_t count) noexcept override {
        push(frames, count);
    }
    // Writes what was handed over and completes the file; the writer ends. Nothing
    // when no recording runs.
    void stop();

    // The file of the last start.
    std::filesystem::path file() const;
    // Whether a write failed (the recording then stopped by itself).
    bool failed() const noexcept { return failed_.load(std::memory_order_acquire); }
    // Frames at 96000 Hz dropped because the ring was full.
    std::uint64_t droppedFrames() const noexcept {
        return dropped_.load(std::memory_order_relaxed);
    }
    // The time line so far in frames at 96000 Hz: frames written and silence added.
    std::uint64_t timelineFrames() const noexcept {
        return timeline_.load(std::memory_order_relaxed);
    }
    // Of the time line, the silence added for gaps and dropped frames.
    std::uint64_t silenceFrames() const noexcept {
        return silence_.load(std::memory_order_relaxed);
    }

  private:
    void writerLoop();
    bool writeInput(const std::int16_t* frames, std::size_t count);
    bool writeSilence(std::uint64_t count);
    bool writeOutput(std::span<const std::int16_t> samples);
    void finish();
    void say(const std::string& line) const;

    const std::filesystem::path folder_;
    const LineOutput lines_;
    FrameRing ring_{kRingFrames};
    std::vector<std::int16_t> chunk_;  // the writer's

    // The controlling thread's, handed to the writer at start.
    std::unique_ptr<RecordFile> file_;
    std::unique_ptr<Downsampler> downsampler_;
    GapFill gap_{kInputRate};
    std::thread writer_;
    mutable std::mutex fileMutex_;  // file path for accessors
    std::filesystem::path path_;

    std::atomic<bool> accepting_{false};          // push takes frames
    std::atomic<bool> failed_{false};             // a write failed
    std::atomic<std::int64_t> lastArrivalNs_{0};  // steady clock, the last push
    std::atomic<std::uint64_t> dropped_{0};       // push adds
    std::atomic<std::uint64_t> timeline_{0};      // writer stores
    std::atomic<std::uint64_t> silence_{0};       // writer stores
    std::mutex wakeMutex_;
    std::condition_variable wake_;
    bool stopping_ = false;                  // under wakeMutex_
    std::chrono::nanoseconds stoppedAt_{0};  // under wakeMutex_: when stop() came
};

}  // namespace kavo::record
