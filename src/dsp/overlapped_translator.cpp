#include "dsp/overlapped_translator.h"

#include "core/memory_stream.h"
#include "dsp/captured_frames.h"

namespace kavo {

OverlappedTranslator::OverlappedTranslator() = default;

void OverlappedTranslator::doReset(TData& /*value*/) {
    // Silence at once for the playback side; the capture side zeroes again when it applies
    // the request, in case a hop was writing meanwhile.
    pump_.clear();
    txMode_.store(1, kRelaxed);
    rxMode_.store(0, kRelaxed);
    pump_.resetChoices();
    captureResetRequests_.fetch_add(1, kRelaxed);
    pump_.requestPlaybackReset();
}

void OverlappedTranslator::applyCaptureReset() noexcept {
    const std::uint32_t requested = captureResetRequests_.load(kRelaxed);
    if (requested == captureResetsApplied_) return;
    captureResetsApplied_ = requested;
    leftHop_.fill(0.0);
    rightHop_.fill(0.0);
    transmit_.reset();
    receive_.reset();
    hopFill_.store(0, kRelaxed);
    ringWrite_.store(0, kRelaxed);
    voiceTap_.clear();
    pump_.clear();
}

void OverlappedTranslator::doBuffer(TData& value) {
    applyCaptureReset();

    // The settings fall back to their own defaults; the operation's value is the buffer
    // and must stay on it for the buffer input below.
    TData none;
    txMode_.store(TxMode.readInt(none, 7), kRelaxed);
    rxMode_.store(RxMode.readInt(none, 7), kRelaxed);
    const std::int32_t duplex = Duplex.readInt(none, 0);
    pump_.setChoices(duplex, OutChannel.readInt(none, 1));

    std::int16_t leftPeak = 0;
    std::int16_t rightPeak = 0;
    const TData buffer = Buffer.readData(value);
    MemoryStream* stream = buffer.toStream();
    if (!stream) return;
    const std::int32_t fill =
        collectFrames(*stream, leftHop_.data(), rightHop_.data(), hopFill_.load(kRelaxed), kHop,
                      leftPeak, rightPeak, [this] { hopStep(); });
    hopFill_.store(fill, kRelaxed);
    raiseMeters(onLeftColor, onLeftPeak, onRightColor, onRightPeak, leftPeak, rightPeak);
}

void OverlappedTranslator::hopStep() noexcept {
    const std::int32_t base = ringWrite_.load(kRelaxed) + 1;
    transmit_.step(leftHop_.data(), out_.data(), TranslatorPath::Transmit, txMode_.load(kRelaxed));
    pump_.storeTransmit(base, out_.data(), kHop);
    receive_.step(rightHop_.data(), out_.data(), TranslatorPath::Receive, rxMode_.load(kRelaxed));
    pump_.storeReceive(base, out_.data(), kHop);
    if (VoiceSink* sink = voiceTap_.listener()) voiceTap_.hand(*sink, out_.data(), leftHop_.data());
    ringWrite_.store(static_cast<std::int32_t>(OutputPump::ringIndex(base - 1 + kHop)), kRelaxed);
}

void OverlappedTranslator::doSample(TData& /*value*/) {
    onSample.raise(pump_.next());
}

}  // namespace kavo
