#pragma once
// The tests' hands on a real audio server: pacat plays a file into a device,
// parecord records a device's monitor or one stream alone, pactl lists what the
// server has. Every child runs under a time limit and ends with its object (see
// support/child_process.h).

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/joined_thread.h"

namespace kavo::test {

using Samples = std::vector<std::int16_t>;  // interleaved stereo, 96000 Hz

// Raw interleaved stereo s16le at `rate` frames per second, 20 ms at a time.
inline std::vector<std::string> rawFormat(int rate = 96000) {
    return {"--raw", "--rate=" + std::to_string(rate), "--channels=2", "--format=s16le",
            "--latency-msec=20"};
}

// Writes `samples` to `path` for a player to read.
inline bool writeSamples(const std::string& path, const Samples& samples) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(samples.data()),
              static_cast<std::streamsize>(samples.size() * sizeof(std::int16_t)));
    return static_cast<bool>(out);
}

// Plays the raw file `path` (stereo at `rate`) into `device` at the server's pace
// until it ends or the object goes.
class Player {
  public:
    Player(const std::string& path, const std::string& device, int rate = 96000)
        : child_(command(device, rate), {.input = path}) {}
    bool started() const { return child_.started(); }
    // pacat's wait status once it ended within `limit`; none while it plays.
    std::optional<int> finished(std::chrono::milliseconds limit) { return child_.reap(limit); }

  private:
    static std::vector<std::string> command(const std::string& device, int rate) {
        std::vector<std::string> argv = {"pacat", "--playback", "-d", device};
        const std::vector<std::string> format = rawFormat(rate);
        argv.insert(argv.end(), format.begin(), format.end());
        return argv;
    }
    ChildProcess child_;
};

// A recording that runs until the object goes: `parecord` on a source or on one
// stream alone (`--monitor-stream=INDEX`), read on a thread of its own that notes
// when each piece arrived.
class Recording {
  public:
    // `limitSeconds`: how long parecord may run at most.
    explicit Recording(const std::vector<std::string>& target, unsigned limitSeconds = 30)
        : child_(command(target), {.readOutput = true, .limitSeconds = limitSeconds}),
          reader_(
              "the recording's reader", [this] { read(); }, [this] { child_.kill(SIGKILL); }) {}

    // The samples so far.
    Samples samples() const {
        std::lock_guard lock(mutex_);
        return samples_;
    }
    std::size_t frames() const {
        std::lock_guard lock(mutex_);
        return samples_.size() / 2;
    }
    // When the frame at `frame` played, as near as the pieces tell: a piece cannot
    // arrive before its last frame played, so the piece that came soonest after
    // its frames bounds the clock from above.
    std::chrono::steady_clock::time_point playedAt(std::size_t frame) const {
        std::lock_guard lock(mutex_);
        return start_ + frameTime(frame) + earliest_;
    }
    bool started() const { return child_.started(); }

  private:
    static std::vector<std::string> command(const std::vector<std::string>& target) {
        std::vector<std::string> argv = {"parecord", "--record"};
        const std::vector<std::string> format = rawFormat();
        argv.insert(argv.end(), format.begin(), format.end());
        argv.insert(argv.end(), target.begin(), target.end());
        return argv;
    }

    void read() {
        std::vector<std::uint8_t> carry;  // the bytes of a frame split between reads
        std::uint8_t buffer[16384];
        for (;;) {
            const ssize_t n = ::read(child_.outputFd(), buffer, sizeof buffer);
            if (n <= 0) return;
            const auto now = std::chrono::steady_clock::now();
            carry.insert(carry.end(), buffer, buffer + n);
            const std::size_t whole = carry.size() / 4 * 4;
            if (whole == 0) continue;
            std::lock_guard lock(mutex_);
            if (samples_.empty()) start_ = now;
            const std::size_t old = samples_.size();
            samples_.resize(old + whole / 2);
            std::memcpy(samples_.data() + old, carry.data(), whole);
            carry.erase(carry.begin(), carry.begin() + static_cast<std::ptrdiff_t>(whole));
            // How late this piece came on a clock that plays frame f at start_ + f / rate;
            // the least late piece sets the clock.
            const auto offset = now - (start_ + frameTime(samples_.size() / 2));
            if (!measured_ || offset < earliest_) earliest_ = offset;
            measured_ = true;
        }
    }

    static std::chrono::microseconds frameTime(std::size_t frame) {
        return std::chrono::microseconds(static_cast<long long>(frame) * 1000 / 96);
    }

    ChildProcess child_;
    mutable std::mutex mutex_;
    Samples samples_;
    std::chrono::steady_clock::time_point start_{};
    std::chrono::steady_clock::duration earliest_{};
    bool measured_ = false;
    JoinedThread reader_;  // last: reads once the rest is ready
};

// What a shell command printed; it runs under a time limit.
inline std::string commandOutput(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(("timeout -s KILL 10 " + command).c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    ::pclose(pipe);
    return out;
}

// What pactl prints for `arguments`, within a time limit.
inline std::string pactl(const std::string& arguments) {
    return commandOutput("pactl " + arguments + " 2>/dev/null");
}

// The server's sinks by name.
inline std::vector<std::string> sinkNames() {
    std::vector<std::string> names;
    std::istringstream lines(pactl("list short sinks"));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string index, name;
        if (fields >> index >> name) names.push_back(name);
    }
    return names;
}

// The index of the playback stream whose media name is `name`, if the server has one.
inline std::optional<std::uint32_t> sinkInputNamed(const std::string& name) {
    std::istringstream lines(pactl("list sink-inputs"));
    std::string line;
    std::optional<std::uint32_t> current;
    while (std::getline(lines, line)) {
        if (line.rfind("Sink Input #", 0) == 0) current = std::stoul(line.substr(12));
        if (current && line.find("media.name = \"" + name + "\"") != std::string::npos)
            return current;
    }
    return std::nullopt;
}

}  // namespace kavo::test
