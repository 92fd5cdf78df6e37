#pragma once
// A processor wired as the program wires it: its four settings inputs linked to small
// sources, its events linked to a recorder, buffers handed over as capture streams.
// For either translator component: the block translator (ProcessorHarness) or the
// overlapped one (OverlappedHarness), which have the same points.

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "core/link_dispatch.h"
#include "core/memory_stream.h"
#include "core/points.h"
#include "dsp/overlapped_translator.h"
#include "dsp/processor.h"
#include "support/frame_bytes.h"
#include "support/tone_measure.h"

namespace kavo::test {

// A data output with one integer value; settable from any thread.
struct IntSource {
    explicit IntSource(std::int32_t v) : value(v) {}
    void getValue(TData& result) { result = TData(value.load(std::memory_order_relaxed)); }
    void set(std::int32_t v) { value.store(v, std::memory_order_relaxed); }
    std::atomic<std::int32_t> value;
};

// Records what reaches it: (link index, integer value), in arrival order. One thread.
struct Recorder {
    void doEvent(TData& value, std::uint16_t index) { calls.emplace_back(index, value.toInt()); }
    std::vector<std::pair<std::uint16_t, std::int32_t>> calls;
};

// Link indices of the recorder, one per event.
enum EventIndex : std::uint16_t { kLeftColor = 1, kLeftPeak, kRightColor, kRightPeak, kSample };

using Frames = std::vector<std::pair<std::int16_t, std::int16_t>>;

inline std::int16_t toInt16(double v) {
    return static_cast<std::int16_t>(std::lround(std::fmax(-32768.0, std::fmin(32767.0, v))));
}

// A tone of `bin` cycles per 2048 frames: cosine or sine, amplitude `a`, rounded to int16.
inline std::vector<double> tone(std::int32_t bin, double a, bool sine, std::int32_t count = 2048) {
    std::vector<double> v(static_cast<std::size_t>(count));
    for (std::int32_t j = 0; j < count; ++j) {
        const double angle = binAngle(bin, j);
        v[static_cast<std::size_t>(j)] = toInt16(a * (sine ? std::sin(angle) : std::cos(angle)));
    }
    return v;
}

inline Frames framesOf(const std::vector<double>& left, const std::vector<double>& right) {
    Frames f(left.size());
    for (std::size_t i = 0; i < left.size(); ++i) f[i] = {toInt16(left[i]), toInt16(right[i])};
    return f;
}

inline void writeFrames(MemoryStream& stream, const Frames& frames) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(frames.size() * 4);
    for (const auto& [l, r] : frames) {
        appendSample(bytes, l);
        appendSample(bytes, r);
    }
    stream.setSize(0);
    stream.seek(0);
    stream.write(bytes.data(), bytes.size());
    stream.seek(0);
}

template <class Processor>
class ComponentHarness {
  public:
    ComponentHarness() {
        link_dispatch::set(true);
        p.TxMode.connect(output<&IntSource::getValue>(txMode));
        p.RxMode.connect(output<&IntSource::getValue>(rxMode));
        p.OutChannel.connect(output<&IntSource::getValue>(outChannel));
        p.Duplex.connect(output<&IntSource::getValue>(duplex));
        p.onLeftColor.connect(input<&Recorder::doEvent>(meters, kLeftColor));
        p.onLeftPeak.connect(input<&Recorder::doEvent>(meters, kLeftPeak));
        p.onRightColor.connect(input<&Recorder::doEvent>(meters, kRightColor));
        p.onRightPeak.connect(input<&Recorder::doEvent>(meters, kRightPeak));
        p.onSample.connect(input<&Recorder::doEvent>(samples, kSample));
    }

    void reset() {
        TData none;
        p.doReset(none);
    }
    // One captured buffer, as the capture side hands it over.
    void buffer(const Frames& frames) {
        writeFrames(stream, frames);
        TData value(&stream);
        p.doBuffer(value);
    }
    void rawBuffer(const std::vector<std::uint8_t>& bytes) {
        stream.setSize(0);
        stream.seek(0);
        stream.write(bytes.data(), bytes.size());
        stream.seek(0);
        TData value(&stream);
        p.doBuffer(value);
    }
    // `count` pulls of doSample; returns the values onSample carried.
    std::vector<std::int32_t> pull(std::size_t count) {
        samples.calls.clear();
        TData none;
        for (std::size_t i = 0; i < count; ++i) p.doSample(none);
        std::vector<std::int32_t> out;
        for (const auto& c : samples.calls) out.push_back(c.second);
        return out;
    }
    // The 2048 ring entries of the block that starts one past `ringWriteBefore`.
    std::vector<double> txBlock(std::int32_t ringWriteBefore = 0) const {
        std::vector<double> v(2048);
        for (std::int32_t j = 0; j < 2048; ++j)
            v[static_cast<std::size_t>(j)] = p.txRing(ringWriteBefore + 1 + j);
        return v;
    }
    std::vector<double> rxBlock(std::int32_t ringWriteBefore = 0) const {
        std::vector<double> v(2048);
        for (std::int32_t j = 0; j < 2048; ++j)
            v[static_cast<std::size_t>(j)] = p.rxRing(ringWriteBefore + 1 + j);
        return v;
    }

    IntSource txMode{7}, rxMode{7}, outChannel{1}, duplex{0};
    Recorder meters, samples;
    MemoryStream stream;
    // Large (about 200 KB): on the heap, as the main form keeps it.
    std::unique_ptr<Processor> owner = std::make_unique<Processor>();
    Processor& p = *owner;
};

using ProcessorHarness = ComponentHarness<ThiInlineCode_3D2D170>;
using OverlappedHarness = ComponentHarness<OverlappedTranslator>;

}  // namespace kavo::test
