/*
 * Records pushed frames to a file through a writer thread of its own. push puts frames in the ring
 * and stamps their arrival; the writer drains the ring, downsamples and writes, and adds silence
 * for dropped frames and for gaps in the arrivals. start sets up file, converter and counters
 * before it opens the ring to pushes and launches the thread. stop closes the ring, lets the
 * writer make a last pass and joins it. A write error ends the writer early, but stop is still
 * needed before the next start.
 */
#include "record/qso_recorder.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace kavo::record {

namespace {

// Arrivals, the stop and the writer's ticks are all stamped with this clock, as GapFill subtracts
// one from another.
std::chrono::nanoseconds steadyNow() noexcept {
    return std::chrono::steady_clock::now().time_since_epoch();
}

// Refuses a folder that no file can be created in: tried with a file of our own, since
// the rights alone say nothing of a read-only file system, nor of root's rights.
void checkFolder(const std::filesystem::path& folder) {
    struct stat s {};
    if (::stat(folder.c_str(), &s) != 0)
        throw RecordError(folder.string() + ": cannot record there: " + std::strerror(errno));
    if (!S_ISDIR(s.st_mode))
        throw RecordError(folder.string() + ": cannot record there: not a folder");
    // The process number keeps two programs that check the same folder apart.
    const std::filesystem::path probe =
        folder / (".kavo-write-check-" + std::to_string(::getpid()));
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw RecordError(folder.string() + ": cannot record there: " + std::strerror(errno));
    ::close(fd);
    ::unlink(probe.c_str());

    // Checked here so that a library without FLAC shows up when the recorder is made, not at the
    // first recording.
    SF_INFO info{};
    info.samplerate = Downsampler::kOutputRate;
    info.channels = 2;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    if (!sf_format_check(&info)) throw RecordError("cannot record: this libsndfile writes no FLAC");
}

}  // namespace

QsoRecorder::QsoRecorder(std::filesystem::path folder, LineOutput lines)
    : folder_(std::move(folder)),
      lines_(std::move(lines)),
      chunk_(Downsampler::kMostInput * FrameRing::kChannels, 0) {
    checkFolder(folder_);
}

QsoRecorder::~QsoRecorder() {
    // The thread must be joined before its members go; destroying a joinable std::thread ends the
    // program.
    stop();
}

// finish calls this on the writer thread, so lines_ must be fit to be called there.
void QsoRecorder::say(const std::string& line) const {
    if (lines_) {
        lines_(line);
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    }
}

std::filesystem::path QsoRecorder::start() {
    // Also true after the writer has ended on an error: until stop is called, start returns the
    // old path and begins nothing.
    if (writer_.joinable()) return file();
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    ::localtime_r(&now, &local);
    // Held locally until the Downsampler exists: if its constructor throws, the new file object
    // goes and file_ stays empty.
    auto file = std::make_unique<RecordFile>(folder_, local, kFileRate,
                                             static_cast<std::int32_t>(FrameRing::kChannels));
    downsampler_ = std::make_unique<Downsampler>();
    file_ = std::move(file);
    {
        // file() may read path_ from another thread.
        const std::lock_guard lock(fileMutex_);
        path_ = file_->path();
    }
    // Whatever a push left in the ring after the last stop belongs to no recording.
    while (ring_.pop(chunk_.data(), Downsampler::kMostInput) > 0) {
    }
    dropped_.store(0, std::memory_order_relaxed);
    timeline_.store(0, std::memory_order_relaxed);
    silence_.store(0, std::memory_order_relaxed);
    failed_.store(false, std::memory_order_relaxed);
    const auto startedAt = steadyNow();
    gap_.start(startedAt);
    lastArrivalNs_.store(startedAt.count(), std::memory_order_relaxed);
    // No lock is needed: the writer does not exist yet, and starting the thread publishes this.
    stopping_ = false;
    // Stored after the resets, so that a push that sees it cannot have its count or arrival time
    // overwritten by them. Frames pushed before the writer runs wait in the ring.
    accepting_.store(true, std::memory_order_release);
    writer_ = std::thread([this] { writerLoop(); });
    return file_->path();
}

void QsoRecorder::push(const std::int16_t* frames, std::int32_t count) noexcept {
    if (count <= 0 || !accepting_.load(std::memory_order_acquire)) return;
    if (!ring_.push(frames, static_cast<std::size_t>(count)))
        dropped_.fetch_add(static_cast<std::uint64_t>(count), std::memory_order_relaxed);
    // Stamped even when the run was dropped: the writer fills dropped frames by their count, and
    // an old arrival time would let GapFill fill the same time again.
    lastArrivalNs_.store(steadyNow().count(), std::memory_order_release);
}

void QsoRecorder::stop() {
    if (!writer_.joinable()) return;
    // Pushes are refused first, so the writer's last drain of the ring comes to an end.
    accepting_.store(false, std::memory_order_release);
    {
        // Flag and time are set together under the lock, so the writer never sees a stop without
        // its moment, nor misses the wake-up between its test and its wait.
        const std::lock_guard lock(wakeMutex_);
        stopping_ = true;
        stoppedAt_ = steadyNow();
    }
    wake_.notify_one();
    writer_.join();
    // Only after the join, as the writer uses both until finish returns.
    file_.reset();
    downsampler_.reset();
}

std::filesystem::path QsoRecorder::file() const {
    const std::lock_guard lock(fileMutex_);
    return path_;
}

bool QsoRecorder::writeOutput(std::span<const std::int16_t> samples) {
    // The converter may give nothing for a short block, which counts as success. The span counts
    // samples, the file frames: 1364 samples are 682 frames.
    return samples.empty() || file_->write(samples.data(), samples.size() / FrameRing::kChannels);
}

bool QsoRecorder::writeInput(const std::int16_t* frames, std::size_t count) {
    if (!writeOutput(downsampler_->process(frames, count))) return false;
    // Counted in input frames, before downsampling, and silence counts as well.
    timeline_.fetch_add(count, std::memory_order_relaxed);
    return true;
}

// Silence goes through the converter like sound, in pieces it can take: 10000 frames become 4096,
// 4096 and 1808. Each piece is counted once written, so a failure leaves the count true.
bool QsoRecorder::writeSilence(std::uint64_t count) {
    while (count > 0) {
        const auto n =
            static_cast<std::size_t>(std::min<std::uint64_t>(count, Downsampler::kMostInput));
        if (!writeInput(nullptr, n)) return false;
        silence_.fetch_add(n, std::memory_order_relaxed);
        count -= n;
    }
    return true;
}

void QsoRecorder::writerLoop() {
    std::uint64_t droppedSeen = 0;
    auto lastSync = std::chrono::steady_clock::now();
    bool ok = true;
    for (;;) {
        bool stopping = false;
        std::chrono::nanoseconds stoppedAt{0};
        {
            // Read before the ring is drained: a stop that comes during the drain gets one more
            // full pass instead of ending the loop with frames left.
            const std::lock_guard lock(wakeMutex_);
            stopping = stopping_;
            stoppedAt = stoppedAt_;
        }
        // What came, then silence for what was dropped meanwhile, then for a loss.
        bool arrived = false;
        while (ok) {
            const std::size_t n = ring_.pop(chunk_.data(), Downsampler::kMostInput);
            if (n == 0) break;
            arrived = true;
            ok = writeInput(chunk_.data(), n);
        }
        const std::uint64_t dropped = dropped_.load(std::memory_order_relaxed);
        // The counter runs for the whole recording, so just the growth is filled: 1440 now after
        // 960 seen adds 480 frames.
        if (ok && dropped != droppedSeen) {
            ok = writeSilence(dropped - droppedSeen);
            droppedSeen = dropped;
        }
        if (ok) {
            const std::chrono::nanoseconds lastArrival{
                lastArrivalNs_.load(std::memory_order_acquire)};
            // The end is the moment of the stop, however long the last writes take.
            const std::int64_t due =
                gap_.due(arrived, lastArrival, stopping ? stoppedAt : steadyNow(), stopping);
            if (due > 0) ok = writeSilence(static_cast<std::uint64_t>(due));
        }
        if (ok && std::chrono::steady_clock::now() - lastSync >= kSyncPeriod) {
            ok = file_->sync();
            lastSync = std::chrono::steady_clock::now();
        }
        // After an error the loop ends at once; on a stop it ends after this pass, which has
        // drained the ring and filled the last gap.
        if (!ok || stopping) break;
        std::unique_lock lock(wakeMutex_);
        // Wakes at every tick or at once on a stop; the flag as predicate also catches a stop made
        // before the wait began.
        wake_.wait_for(lock, kTick, [this] { return stopping_; });
    }
    finish();
}

void QsoRecorder::finish() {
    // Needed when an error ended the loop: nobody empties the ring any more, so pushes are turned
    // away.
    accepting_.store(false, std::memory_order_release);
    // The converter still holds the last frames back. They are written unless the file has already
    // failed; the outcome is judged by close below.
    if (!file_->failed()) writeOutput(downsampler_->finish());
    const bool closed = file_->close();
    const std::string name = file_->path().string();
    if (!closed) {
        failed_.store(true, std::memory_order_release);
        say(name + ": recording stopped: " + file_->reason());
        return;
    }
    const std::uint64_t dropped = dropped_.load(std::memory_order_relaxed);
    if (dropped > 0) {
        char seconds[32];
        // Dropped frames are counted at the input rate, so the division gives seconds.
        std::snprintf(seconds, sizeof seconds, "%.1f", static_cast<double>(dropped) / kInputRate);
        say(name + ": " + seconds + " s of audio held as silence: the writer fell behind");
    }
}

}  // namespace kavo::record
