#pragma once
// What the tests against a real PulseAudio server share: callbacks that note what
// they saw, devices loaded for one test, and a server of a test's own.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <numbers>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/sound/sound_library.h"
#include "support/deadline.h"
#include "support/environment_value.h"
#include "support/sound_commands.h"
#include "support/tone_measure.h"

namespace kavo::sound::test {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The tests' one wait with a deadline, one measure of a tone and one way to run a
// command.
using kavo::test::commandOutput;
using kavo::test::tonePower;
using kavo::test::waitUntil;

// The device number of the source whose server name is `name`.
inline std::optional<std::uint32_t> findSource(SoundLibrary& library, const std::string& name) {
    DeviceInfo info;
    for (std::uint32_t i = 0; library.recordGetDeviceInfo(i, info); ++i) {
        if (info.driver == name) return i;
    }
    return std::nullopt;
}

// What a recording callback saw.
struct Recorded {
    std::atomic<int> calls{0};
    std::atomic<std::uint64_t> bytes{0};
    std::atomic<bool> oddLength{false};
    std::atomic<std::uint32_t> firstLength{0};
    std::atomic<bool> unevenLength{false};  // a buffer of another length than the first
    std::atomic<bool> inside{false};
    std::atomic<bool> keepGoing{true};
    std::atomic<std::chrono::microseconds::rep> pause{0};  // per callback
    std::mutex mutex;
    std::thread::id thread;
    std::vector<std::int16_t> samples;  // kept while `keep` is set
    std::atomic<bool> keep{false};

    static bool callback(Handle, const void* buffer, std::uint32_t length, void* user) {
        auto& self = *static_cast<Recorded*>(user);
        self.inside.store(true);
        {
            std::lock_guard lock(self.mutex);
            self.thread = std::this_thread::get_id();
            if (self.keep.load()) {
                const auto* s = static_cast<const std::int16_t*>(buffer);
                self.samples.insert(self.samples.end(), s, s + length / 2);
            }
        }
        if (length % 4 != 0) self.oddLength.store(true);
        std::uint32_t first = 0;
        if (!self.firstLength.compare_exchange_strong(first, length) && first != length)
            self.unevenLength.store(true);
        self.bytes.fetch_add(length);
        self.calls.fetch_add(1);
        if (const auto pause = self.pause.load())
            std::this_thread::sleep_for(std::chrono::microseconds(pause));
        self.inside.store(false);
        return self.keepGoing.load();
    }
};

// A fill callback that writes a tone on each channel and notes what it was asked.
// The tones repeat after a whole number of frames: that stretch is computed once, so
// that the callback keeps real time also under an emulator, where a sine per sample
// takes a good part of a core.
struct Played {
    std::atomic<int> calls{0};
    std::atomic<bool> oddLength{false};
    std::atomic<bool> inside{false};
    std::atomic<std::chrono::microseconds::rep> pause{0};
    std::mutex mutex;
    std::thread::id thread;
    static constexpr int kLeftHz = 3000;
    static constexpr int kRightHz = 9375;
    std::uint64_t frame = 0;  // playback thread only

    // One stretch of both tones, interleaved, that repeats exactly.
    static const std::vector<std::int16_t>& period() {
        static const std::vector<std::int16_t> samples = [] {
            const int frames =
                std::lcm(96000 / std::gcd(96000, kLeftHz), 96000 / std::gcd(96000, kRightHz));
            std::vector<std::int16_t> s;
            for (int j = 0; j < frames; ++j) {
                const double t = static_cast<double>(j) / 96000.0;
                s.push_back(static_cast<std::int16_t>(
                    8000.0 * std::sin(2 * std::numbers::pi * kLeftHz * t)));
                s.push_back(static_cast<std::int16_t>(
                    8000.0 * std::sin(2 * std::numbers::pi * kRightHz * t)));
            }
            return s;
        }();
        return samples;
    }

    static std::uint32_t callback(Handle, void* buffer, std::uint32_t length, void* user) {
        auto& self = *static_cast<Played*>(user);
        self.inside.store(true);
        {
            std::lock_guard lock(self.mutex);
            self.thread = std::this_thread::get_id();
        }
        if (length % 4 != 0) self.oddLength.store(true);
        auto* s = static_cast<std::int16_t*>(buffer);
        const std::vector<std::int16_t>& tones = period();
        const std::uint64_t frames = tones.size() / 2;
        for (std::uint32_t i = 0; i + 1 < length / 2; i += 2, ++self.frame) {
            const std::size_t at = static_cast<std::size_t>(self.frame % frames) * 2;
            s[i] = tones[at];
            s[i + 1] = tones[at + 1];
        }
        self.calls.fetch_add(1);
        if (const auto pause = self.pause.load())
            std::this_thread::sleep_for(std::chrono::microseconds(pause));
        self.inside.store(false);
        return length;
    }
};

// A null sink loaded for one test (its monitor is a recording device), unloaded
// at the end unless the test did so already.
class NullSink {
  public:
    explicit NullSink(const std::string& name, int rate = 96000, int channels = 2)
        : module_(std::atoi(::kavo::test::pactl("load-module module-null-sink sink_name=" + name +
                                                " rate=" + std::to_string(rate) +
                                                " channels=" + std::to_string(channels) +
                                                " sink_properties=device.description=" + name)
                                .c_str())) {}
    ~NullSink() { unload(); }
    NullSink(const NullSink&) = delete;
    NullSink& operator=(const NullSink&) = delete;

    bool loaded() const { return module_ > 0; }
    void unload() {
        if (module_ > 0) ::kavo::test::pactl("unload-module " + std::to_string(module_));
        module_ = 0;
    }

  private:
    int module_ = 0;
};

// A private server of the test's own (its directory is fixed, so the fixture's
// cleanup stops it even after a crash).
class OwnServer {
  public:
    bool start() { return run("start", " >/dev/null"); }
    bool stop() { return run("stop", ""); }
    ~OwnServer() { stop(); }
    std::string address() const { return std::string("unix:") + KAVO_LOST_SERVER_DIR + "/native"; }
    // The server's process id, 0 when it does not run.
    int pid() const {
        FILE* in = std::fopen(KAVO_LOST_SERVER_DIR "/server.pid", "r");
        if (!in) return 0;
        int id = 0;
        if (std::fscanf(in, "%d", &id) != 1) id = 0;
        std::fclose(in);
        return id;
    }

  private:
    static bool run(const char* command, const char* redirect) {
        const std::string line = std::string(KAVO_AUDIO_SERVER_SCRIPT) + " " + command + " " +
                                 KAVO_LOST_SERVER_DIR + redirect;
        return std::system(line.c_str()) == 0;
    }
};

// PULSE_SERVER names `address` while the object lives; at its end the value from
// before comes back, or none if there was none, however the test ended.
class ServerAddressInUse {
  public:
    explicit ServerAddressInUse(const std::string& address) : value_("PULSE_SERVER", address) {}
    bool set() const { return value_.set(); }

  private:
    kavo::test::EnvironmentValue value_;
};

// A private server of the test's own in place of the shared one, while it lives.
// The test may stop and start `server`; the address stays the same.
class OwnServerInUse {
  public:
    OwnServerInUse() : started_(server.start()), address_(server.address()) {}
    bool started() const { return started_ && address_.set(); }

    OwnServer server;

  private:
    bool started_;
    ServerAddressInUse address_;  // last: the shared address is back before the server stops
};

// The notices a library told, in order, from whatever thread.
class NoticeLog {
  public:
    static void callback(Notice notice, const std::string& text, void* user) {
        auto& self = *static_cast<NoticeLog*>(user);
        std::lock_guard lock(self.mutex_);
        self.notices_.emplace_back(notice, text);
    }
    std::size_t count(Notice notice) const {
        std::lock_guard lock(mutex_);
        std::size_t n = 0;
        for (const auto& entry : notices_) n += entry.first == notice ? 1 : 0;
        return n;
    }
    // The text of the first such notice, if any came.
    std::optional<std::string> text(Notice notice) const {
        std::lock_guard lock(mutex_);
        for (const auto& entry : notices_)
            if (entry.first == notice) return entry.second;
        return std::nullopt;
    }

    // The texts of every such notice, in order.
    std::vector<std::string> texts(Notice notice) const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> found;
        for (const auto& entry : notices_)
            if (entry.first == notice) found.push_back(entry.second);
        return found;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::pair<Notice, std::string>> notices_;
};

}  // namespace kavo::sound::test
