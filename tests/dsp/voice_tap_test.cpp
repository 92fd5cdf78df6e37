// The receive voice tap of both translators: what it hands a sink is the receive voice
// exactly as the translator plays it where Out and Listen play the receive voice
// (OutChannel 0, Duplex 1: left slots), beside the left input of the same moment (the
// input delayed by the translator's own delay). Buffers of an odd size, so that runs
// and buffers never line up, and long enough for the output ring to wrap.

#include <gtest/gtest.h>

#include <random>

#include "processor_harness.h"

namespace kavo::test {
namespace {

// What reaches the sink, in order. Test only: it allocates.
struct Heard : VoiceSink {
    void voiceFrames(const std::int16_t* frames, std::int32_t count) noexcept override {
        for (std::int32_t i = 0; i < count; ++i) {
            received.push_back(frames[2 * i]);
            own.push_back(frames[2 * i + 1]);
        }
    }
    std::vector<std::int16_t> received, own;
};

Frames noiseFrames(std::size_t count, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> dist(-32768, 32767);
    Frames f(count);
    for (auto& [l, r] : f)
        r = static_cast<std::int16_t>(dist(rng)), l = static_cast<std::int16_t>(dist(rng));
    return f;
}

template <class Processor>
class VoiceTapTest : public ::testing::Test {
  protected:
    // The translator's own delay: the left input that a receive voice frame belongs to.
    static constexpr std::size_t kDelay =
        std::is_same_v<Processor, OverlappedTranslator> ? OverlappedTranslator::kDelay : 0;

    VoiceTapTest() {
        h.outChannel.set(0);
        h.duplex.set(1);
        h.p.setVoiceSink(&heard);
    }

    // Hands `frames` over in buffers of 700 and after each plays every ring entry that
    // is complete; returns the receive slots played since the last mark (the first
    // answers ring entry 0, before any input: silence).
    const std::vector<std::int32_t>& run(const Frames& frames) {
        for (std::size_t at = 0; at < frames.size(); at += 700) {
            const auto end =
                frames.begin() + static_cast<std::ptrdiff_t>(std::min(frames.size(), at + 700));
            h.buffer(Frames(frames.begin() + static_cast<std::ptrdiff_t>(at), end));
            // Ring entry e answers tap frame e - 1 of this run.
            const std::size_t complete = heard.received.size() - heardBefore + 1;
            const auto slots = h.pull(2 * (complete - played_.size()));
            for (std::size_t i = 0; i < slots.size(); i += 2) {
                played_.push_back(slots[i]);
                EXPECT_EQ(slots[i + 1], 0) << "the transmit slot is muted";
            }
        }
        return played_;
    }

    // The tap's frames since the last mark against what was played and captured.
    void expectTapMatches(const Frames& input, const std::vector<std::int32_t>& played) {
        const std::size_t count = heard.received.size() - heardBefore;
        ASSERT_GE(count, input.size() - 2048);
        ASSERT_EQ(played.size(), count + 1);
        EXPECT_EQ(played[0], 0);
        for (std::size_t i = 0; i < count; ++i) {
            ASSERT_EQ(heard.received[heardBefore + i], played[i + 1]) << "frame " << i;
            const std::int16_t own = i < kDelay ? 0 : input[i - kDelay].first;
            ASSERT_EQ(heard.own[heardBefore + i], own) << "frame " << i;
        }
    }
    // After a reset: the tap's frames and the slots played count from here.
    void mark() {
        heardBefore = heard.received.size();
        played_.clear();
    }

    ComponentHarness<Processor> h;
    Heard heard;
    std::size_t heardBefore = 0;
    std::vector<std::int32_t> played_;
};

using Translators = ::testing::Types<ThiInlineCode_3D2D170, OverlappedTranslator>;
TYPED_TEST_SUITE(VoiceTapTest, Translators);

TYPED_TEST(VoiceTapTest, GivesThePlayedReceiveVoiceBesideTheLeftInputOfItsMoment) {
    // Receive modes: one of each sideband and one outside the table (the right input's
    // voice band kept in place).
    for (const std::int32_t mode : {0, 7, 12}) {
        SCOPED_TRACE(::testing::Message() << "receive mode " << mode);
        this->h.reset();
        this->mark();
        this->h.rxMode.set(mode);
        const Frames input = noiseFrames(20000, static_cast<unsigned>(mode) + 3);
        this->expectTapMatches(input, this->run(input));
    }
}

// A reset starts the tap over with the translator: the delayed left input from silence,
// the receive voice again equal to what is played from ring entry 0.
TYPED_TEST(VoiceTapTest, AResetStartsTheTapOver) {
    this->run(noiseFrames(5000, 1));
    this->h.reset();
    this->mark();
    const Frames input = noiseFrames(9000, 2);
    this->expectTapMatches(input, this->run(input));
}

// Only an attached sink hears; one attached anew hears the left input from silence
// again, as after a reset.
TYPED_TEST(VoiceTapTest, OnlyAnAttachedSinkHearsAndHearsFromSilence) {
    const Frames first = noiseFrames(6000, 4);
    this->run(first);
    this->h.p.setVoiceSink(nullptr);
    const std::size_t before = this->heard.received.size();
    this->run(noiseFrames(3000, 5));
    EXPECT_EQ(this->heard.received.size(), before);

    this->h.p.setVoiceSink(&this->heard);
    this->h.buffer(noiseFrames(4096, 6));
    ASSERT_GE(this->heard.own.size(), before + this->kDelay);
    for (std::size_t i = 0; i < this->kDelay; ++i)
        ASSERT_EQ(this->heard.own[before + i], 0) << "frame " << i;
}

}  // namespace
}  // namespace kavo::test
