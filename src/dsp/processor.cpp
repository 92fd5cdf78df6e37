/*
 * Translates stereo capture in separate blocks: doBuffer applies a pending reset, takes the
 * settings and collects frames, and each full block goes through blockStep into the two rings that
 * doSample plays from. A reset is split between threads: doReset only clears the shared state and
 * counts a request, and the capture side clears its own buffers when it sees the count change.
 */
#include "dsp/processor.h"

#include "core/memory_stream.h"
#include "dsp/bin_moves.h"

namespace kavo {

ThiInlineCode_3D2D170::ThiInlineCode_3D2D170() = default;

void ThiInlineCode_3D2D170::doReset(TData& /*value*/) {
    // Silence at once for the playback side; the capture side zeroes again when it applies
    // the request, in case a block step was writing meanwhile.
    pump_.clear();
    txMode_.store(1, kRelaxed);
    rxMode_.store(0, kRelaxed);
    pump_.resetChoices();
    captureResetRequests_.fetch_add(1, kRelaxed);
    pump_.requestPlaybackReset();
}

void ThiInlineCode_3D2D170::applyCaptureReset() noexcept {
    // The count is read once, before the clearing: requests made since the last buffer merge into
    // one reset, while one arriving during the clearing still differs next time and causes
    // another.
    const std::uint32_t requested = captureResetRequests_.load(kRelaxed);
    if (requested == captureResetsApplied_) return;
    captureResetsApplied_ = requested;
    leftBlock_.fill(0.0);
    rightBlock_.fill(0.0);
    work_.fill(0.0);
    blockFill_.store(0, kRelaxed);
    ringWrite_.store(0, kRelaxed);
    fftLength_ = kBlockLength;
    fftInverse_ = 0;
    voiceTap_.clear();
    pump_.clear();
}

void ThiInlineCode_3D2D170::doBuffer(TData& value) {
    applyCaptureReset();

    // The settings fall back to their own defaults; the operation's value is the buffer
    // and must stay on it for the buffer input below.
    TData none;
    // An unlinked mode input gives 7, so the modes stored by doReset last only until the next
    // buffer.
    txMode_.store(TxMode.readInt(none, 7), kRelaxed);
    rxMode_.store(RxMode.readInt(none, 7), kRelaxed);
    const std::int32_t duplex = Duplex.readInt(none, 0);
    pump_.setChoices(duplex, OutChannel.readInt(none, 1));

    std::int16_t leftPeak = 0;
    std::int16_t rightPeak = 0;
    const TData buffer = Buffer.readData(value);
    MemoryStream* stream = buffer.toStream();
    // Without a stream the new settings stay in force, but no frames are collected and no meter
    // event is raised.
    if (!stream) return;
    // A partial block waits for the next buffer: 1500 frames held and 1000 new ones make one block
    // step and leave 452.
    const std::int32_t fill =
        collectFrames(*stream, leftBlock_.data(), rightBlock_.data(), blockFill_.load(kRelaxed),
                      blockLength_, leftPeak, rightPeak, [this] { blockStep(); });
    blockFill_.store(fill, kRelaxed);
    raiseMeters(onLeftColor, onLeftPeak, onRightColor, onRightPeak, leftPeak, rightPeak);
}

void ThiInlineCode_3D2D170::blockStep() noexcept {
    // ringWrite_ is the last entry written, so after a reset the first block fills entries 1 to
    // 2048 and entry 0 is reached only by the fourth.
    const std::int32_t base = ringWrite_.load(kRelaxed) + 1;

    // The transforms work in place; the copy keeps leftBlock_ intact for the voice tap below.
    work_ = leftBlock_;
    fftLength_ = kBlockLength;
    fftInverse_ = 0;
    fft_.run(work_.data(), fftInverse_);
    transmitMove(work_.data(), txMode_.load(kRelaxed));
    fftInverse_ = 1;
    fft_.run(work_.data(), fftInverse_);
    pump_.storeTransmit(base, work_.data(), kBlockLength);

    work_ = rightBlock_;
    fftInverse_ = 0;
    fft_.run(work_.data(), fftInverse_);
    receiveMove(work_.data(), rxMode_.load(kRelaxed));
    blockFill_.store(0, kRelaxed);
    fftInverse_ = 1;
    fft_.run(work_.data(), fftInverse_);
    pump_.storeReceive(base, work_.data(), kBlockLength);
    if (VoiceSink* sink = voiceTap_.listener())
        voiceTap_.hand(*sink, work_.data(), leftBlock_.data());

    // base - 1 is the old index; the mask wraps it, as in 6144 + 2048 = 8192, which becomes 0.
    ringWrite_.store(static_cast<std::int32_t>(OutputPump::ringIndex(base - 1 + kBlockLength)),
                     kRelaxed);
}

void ThiInlineCode_3D2D170::doSample(TData& /*value*/) {
    onSample.raise(pump_.next());
}

}  // namespace kavo
