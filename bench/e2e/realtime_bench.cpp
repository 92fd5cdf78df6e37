// The program against a running audio server: end-to-end latency (a tone burst
// played into the capture side until it leaves the output device, translated) and
// the program's CPU load, split per thread, while audio flows, and with a recording device on a
// clock of its own with the rate matching on and off. Needs PULSE_SERVER pointing at a
// server with the virtual devices kavo_in and kavo_out (scripts/audio-server); scripts/bench starts
// one.
//
// The latency is measured on one clock: the burst's first sample is due at the
// capture device when its write returns plus the playback stream's latency; it is
// seen at the output when the record read that holds it returns, minus the samples
// after it in that read and the record stream's latency.

#include <benchmark/benchmark.h>
#include <errno.h>
#include <fcntl.h>
#include <pulse/simple.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "audio/recording_panel.h"
#include "platform/sound/pulse/pulse_sound_library.h"
#include "shell/main_form.h"
#include "support/serve_events.h"
#include "support/sound_commands.h"
#include "thread_times.h"

namespace kavo {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRate = 96000;
constexpr int kChunkFrames = 480;  // 5 ms

pa_simple* openStream(pa_stream_direction_t direction, const char* device, int latencyMs) {
    const pa_sample_spec format{PA_SAMPLE_S16LE, kRate, 2};
    pa_buffer_attr attr;
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = direction == PA_STREAM_PLAYBACK
                       ? static_cast<std::uint32_t>(kRate * 4 * latencyMs / 1000)
                       : static_cast<std::uint32_t>(-1);
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = direction == PA_STREAM_RECORD
                        ? static_cast<std::uint32_t>(kRate * 4 * latencyMs / 1000)
                        : static_cast<std::uint32_t>(-1);
    int error = 0;
    return pa_simple_new(nullptr, "kavo-bench", direction, device, "bench", &format, nullptr, &attr,
                         &error);
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The whole program, started and set to record the device whose name holds `device`
// (kavo_in's monitor unless told), in a working directory of its own.
struct RunningProgram {
    explicit RunningProgram(const char* device = "kavo_in") {
        dir = std::filesystem::temp_directory_path() / ("kavo-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        previous = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        // Receive and transmit on 25 kHz upper sideband; transmit on the right channel.
        std::ofstream("KAVO.ini", std::ios::binary) << "0;0;0;0\r\n";
        scheme = std::make_unique<TClassMainForm_25F1510>(sound);
        scheme->start();
        QCoreApplication::processEvents();
        THIComboBox& devices = scheme->recordingPanel().deviceList();
        for (int i = 0; i < devices.widget().count(); ++i)
            if (devices.widget().itemText(i).contains(device)) devices.selectForTest(i);
        scheme->recordingPanel().inputList().selectForTest(0);
    }
    ~RunningProgram() {
        scheme->mainWindow().window().close();
        QCoreApplication::processEvents();
        scheme.reset();
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(dir);
    }
    sound::PulseSoundLibrary sound;
    std::unique_ptr<TClassMainForm_25F1510> scheme;
    std::filesystem::path dir, previous;
};

using test::whileServingEvents;

// One burst: silence, then a 937.5 Hz tone on the left input, which leaves the
// transmit channel (right) at 25921.875 Hz. Returns the latency in seconds, or a
// negative value when the burst was not seen.
double measureBurst(pa_simple* player, pa_simple* recorder) {
    std::vector<std::int16_t> silence(kChunkFrames * 2, 0), tone(kChunkFrames * 2, 0);
    for (int j = 0; j < kChunkFrames; ++j)
        tone[static_cast<std::size_t>(2 * j)] =
            static_cast<std::int16_t>(16000 * std::cos(2 * M_PI * 20 * j / 2048.0));
    std::atomic<bool> stop{false};
    std::atomic<double> seen{-1.0};
    std::thread reader([&] {
        std::vector<std::int16_t> chunk(kChunkFrames * 2);
        int error = 0;
        while (!stop.load()) {
            if (pa_simple_read(recorder, chunk.data(), chunk.size() * 2, &error) < 0) return;
            const auto now = Clock::now();
            for (int j = 0; j < kChunkFrames; ++j) {
                if (std::abs(chunk[static_cast<std::size_t>(2 * j + 1)]) > 4000 &&
                    seen.load() < 0) {
                    const double after = static_cast<double>(kChunkFrames - j) / kRate;
                    const double latency =
                        static_cast<double>(pa_simple_get_latency(recorder, &error)) / 1e6;
                    seen.store(seconds(now.time_since_epoch()) - after - latency);
                }
            }
        }
    });
    int error = 0;
    for (int i = 0; i < 200; ++i)
        pa_simple_write(player, silence.data(), silence.size() * 2, &error);  // 1 s
    pa_simple_write(player, tone.data(), tone.size() * 2, &error);
    const double due = seconds(Clock::now().time_since_epoch()) +
                       static_cast<double>(pa_simple_get_latency(player, &error)) / 1e6 -
                       static_cast<double>(kChunkFrames) / kRate;
    for (int i = 0; i < 100; ++i)
        pa_simple_write(player, tone.data(), tone.size() * 2, &error);  // 0.5 s
    for (int i = 0; i < 100; ++i)
        pa_simple_write(player, silence.data(), silence.size() * 2, &error);
    stop.store(true);
    reader.join();
    return seen.load() < 0 ? -1.0 : seen.load() - due;
}

void BM_EndToEndLatency(benchmark::State& state) {
    if (!std::getenv("PULSE_SERVER")) {
        state.SkipWithError("PULSE_SERVER is not set: run scripts/bench");
        return;
    }
    RunningProgram program;
    pa_simple* player = openStream(PA_STREAM_PLAYBACK, "kavo_in", 10);
    pa_simple* recorder = openStream(PA_STREAM_RECORD, "kavo_out.monitor", 5);
    if (!player || !recorder) {
        state.SkipWithError("cannot open the test streams");
        return;
    }
    std::vector<double> latencies;
    for (auto _ : state) {
        double latency = -1;
        whileServingEvents([&] { latency = measureBurst(player, recorder); });
        if (latency > 0) latencies.push_back(latency);
        state.SetIterationTime(std::max(latency, 1e-6));
    }
    pa_simple_free(player);
    pa_simple_free(recorder);
    // Whatever ran dry or overran since the program started, its start included.
    state.counters["playback_underflows"] = static_cast<double>(program.sound.playbackUnderflows());
    state.counters["recording_overflows"] = static_cast<double>(program.sound.recordOverflows());
    std::sort(latencies.begin(), latencies.end());
    if (!latencies.empty()) {
        state.counters["latency_ms_median"] = latencies[latencies.size() / 2] * 1e3;
        state.counters["latency_ms_min"] = latencies.front() * 1e3;
        state.counters["latency_ms_max"] = latencies.back() * 1e3;
    }
}
BENCHMARK(BM_EndToEndLatency)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// Steady tones into the capture side at the server's pace, `chunks` of 5 ms: 937.5 Hz on
// the left input, 25921.875 Hz on the right, both translated at 25 kHz upper sideband.
void playSteadyTones(pa_simple* player, int chunks) {
    std::vector<std::int16_t> tones(kChunkFrames * 2);
    int error = 0;
    for (int i = 0; i < chunks; ++i) {
        for (int j = 0; j < kChunkFrames; ++j) {
            const int n = i * kChunkFrames + j;
            tones[static_cast<std::size_t>(2 * j)] =
                static_cast<std::int16_t>(8000 * std::cos(2 * M_PI * 20 * n / 2048.0));
            tones[static_cast<std::size_t>(2 * j + 1)] =
                static_cast<std::int16_t>(8000 * std::cos(2 * M_PI * 553 * n / 2048.0));
        }
        pa_simple_write(player, tones.data(), tones.size() * 2, &error);
    }
}

// One row per thread name: the CPU share of one core and the sleeps (each ended by
// a wake-up) per second, over `wall` seconds between two snapshots.
struct ThreadShare {
    double cpuPercent = 0;
    double sleepsPerSecond = 0;
};

std::map<std::string, ThreadShare> sharesByName(const bench::ThreadTimes& before,
                                                const bench::ThreadTimes& after,
                                                const std::set<int>& threads, double wall) {
    std::map<std::string, ThreadShare> shares;
    for (const auto& [tid, now] : after) {
        if (!threads.count(tid)) continue;
        const auto then = before.find(tid);
        const std::uint64_t cpu0 = then == before.end() ? 0 : then->second.cpuNs;
        const std::uint64_t sleeps0 = then == before.end() ? 0 : then->second.sleeps;
        ThreadShare& share = shares[tid == ::getpid() ? std::string("window") : now.name];
        share.cpuPercent += 100.0 * static_cast<double>(now.cpuNs - cpu0) / 1e9 / wall;
        share.sleepsPerSecond += static_cast<double>(now.sleeps - sleeps0) / wall;
    }
    return shares;
}

// Processes that keep every core busy while they live.
class BusyCores {
  public:
    BusyCores() {
        for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i) {
            const pid_t pid = ::fork();
            if (pid == 0)
                for (;;) {
                }
            if (pid > 0) children_.push_back(pid);
        }
    }
    ~BusyCores() {
        for (const pid_t pid : children_) ::kill(pid, SIGKILL);
        for (const pid_t pid : children_) ::waitpid(pid, nullptr, 0);
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;

  private:
    std::vector<pid_t> children_;
};

// 20 s of steady tones through the program, on an idle machine (argument 0) or with
// every core kept busy by other processes (1): the CPU time of the program's threads
// (the window thread, the audio threads and what Qt and libpulse run beside them),
// split per thread, and how often the server reported the program's playback running
// dry (underflows) or its recording overrunning (overflows). The threads that feed the
// capture side belong to the benchmark and are shown apart. Run it on a virtual
// display (DISPLAY set, e.g. under xvfb-run) to include the cost of the window system;
// without one the window is drawn off screen.
void BM_SteadyTones(benchmark::State& state) {
    if (!std::getenv("PULSE_SERVER")) {
        state.SkipWithError("PULSE_SERVER is not set: run scripts/bench");
        return;
    }
    RunningProgram program;
    // Let the capture settle, then take the program's threads as they are now.
    whileServingEvents([] { std::this_thread::sleep_for(std::chrono::milliseconds(500)); });
    std::set<int> programThreads;
    for (const auto& [tid, t] : bench::threadTimes()) programThreads.insert(tid);

    pa_simple* player = openStream(PA_STREAM_PLAYBACK, "kavo_in", 20);
    if (!player) {
        state.SkipWithError("cannot open the test stream");
        return;
    }
    for (auto _ : state) {
        std::optional<BusyCores> busy;
        if (state.range(0) != 0) busy.emplace();
        const std::uint64_t underflows0 = program.sound.playbackUnderflows();
        const std::uint64_t overflows0 = program.sound.recordOverflows();
        const bench::ThreadTimes before = bench::threadTimes();
        const auto wall0 = Clock::now();
        whileServingEvents([&] { playSteadyTones(player, 4000); });  // 20 s
        const double wall = seconds(Clock::now() - wall0);
        const bench::ThreadTimes after = bench::threadTimes();
        const std::uint64_t underflows = program.sound.playbackUnderflows() - underflows0;
        const std::uint64_t overflows = program.sound.recordOverflows() - overflows0;
        busy.reset();
        state.SetIterationTime(wall);

        std::set<int> feeders;
        for (const auto& [tid, t] : after)
            if (!programThreads.count(tid)) feeders.insert(tid);
        const auto shares = sharesByName(before, after, programThreads, wall);
        const auto feeding = sharesByName(before, after, feeders, wall);
        double total = 0, sleeps = 0;
        std::printf("%-22s %8s %10s\n", "thread", "cpu %", "sleeps/s");
        for (const auto& [name, share] : shares) {
            std::printf("%-22s %8.2f %10.0f\n", name.c_str(), share.cpuPercent,
                        share.sleepsPerSecond);
            total += share.cpuPercent;
            sleeps += share.sleepsPerSecond;
            state.counters["cpu_" + name] = share.cpuPercent;
        }
        std::printf("%-22s %8.2f %10.0f\n", "program", total, sleeps);
        for (const auto& [name, share] : feeding)
            std::printf("%-22s %8.2f %10.0f  (the benchmark's feeder)\n", name.c_str(),
                        share.cpuPercent, share.sleepsPerSecond);
        std::printf("%s: %llu playback underflows, %llu recording overflows in %.1f s\n",
                    state.range(0) != 0 ? "every core busy" : "idle",
                    static_cast<unsigned long long>(underflows),
                    static_cast<unsigned long long>(overflows), wall);
        state.counters["cpu_percent_of_one_core"] = total;
        state.counters["sleeps_per_second"] = sleeps;
        state.counters["playback_underflows"] = static_cast<double>(underflows);
        state.counters["recording_overflows"] = static_cast<double>(overflows);
    }
    pa_simple_free(player);
    if (program.scheme->upperMeter().position() == 0 &&
        program.scheme->lowerMeter().position() == 0)
        state.SkipWithError("no audio reached the meters");
}
BENCHMARK(BM_SteadyTones)
    ->ArgName("busy")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// kavo-headless started as a service starts it, in a folder of its own, recording
// kavo_in's monitor with the choices of RunningProgram; ended by SIGTERM.
class HeadlessProcess {
  public:
    explicit HeadlessProcess(const std::vector<std::string>& options) {
        dir_ = std::filesystem::temp_directory_path() /
               ("kavo-bench-headless-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        std::ofstream(dir_ / "KAVO.ini", std::ios::binary) << "0;0;0;0\r\n";
        const std::string errors = (dir_ / "stderr").string();
        std::vector<std::string> args{KAVO_HEADLESS_PROGRAM, "--device", "kavo_in.monitor"};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (err < 0 || ::chdir(dir_.c_str()) != 0) ::_exit(127);
            ::dup2(err, 2);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        // Recording once its line says so.
        const auto end = Clock::now() + std::chrono::seconds(15);
        while (Clock::now() < end && !recording_) {
            std::ifstream in(errors);
            const std::string text((std::istreambuf_iterator<char>(in)), {});
            recording_ = text.find("recording from") != std::string::npos;
            if (!recording_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~HeadlessProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        std::filesystem::remove_all(dir_);
    }
    HeadlessProcess(const HeadlessProcess&) = delete;
    HeadlessProcess& operator=(const HeadlessProcess&) = delete;

    bool recording() const { return recording_; }
    pid_t pid() const { return pid_; }

  private:
    std::filesystem::path dir_;
    pid_t pid_ = -1;
    bool recording_ = false;
};

// The CPU share of one core and the sleeps per second of a set of threads between
// two snapshots `wall` seconds apart.
ThreadShare totalShare(const bench::ThreadTimes& before, const bench::ThreadTimes& after,
                       const std::set<int>& threads, double wall) {
    ThreadShare total;
    for (const auto& [name, share] : sharesByName(before, after, threads, wall)) {
        total.cpuPercent += share.cpuPercent;
        total.sleepsPerSecond += share.sleepsPerSecond;
    }
    return total;
}

std::set<int> idsOf(const bench::ThreadTimes& times) {
    std::set<int> ids;
    for (const auto& [tid, t] : times) ids.insert(tid);
    return ids;
}

// The same 20 s of tones both ways (transmit and receive at 25 kHz upper sideband)
// through the window program and through kavo-headless, the latter with its own
// overlapped translator and with the window's block translator: the CPU share of one
// core that each takes, all its threads together, side by side.
void BM_CpuSideBySide(benchmark::State& state) {
    if (!std::getenv("PULSE_SERVER")) {
        state.SkipWithError("PULSE_SERVER is not set: run scripts/bench");
        return;
    }
    pa_simple* player = openStream(PA_STREAM_PLAYBACK, "kavo_in", 20);
    if (!player) {
        state.SkipWithError("cannot open the test stream");
        return;
    }
    constexpr int kChunks = 4000;  // 20 s
    struct Row {
        const char* program;
        const char* counter;
        ThreadShare share;
    };
    std::vector<Row> rows;
    for (auto _ : state) {
        {
            RunningProgram program;
            whileServingEvents([] { std::this_thread::sleep_for(std::chrono::milliseconds(500)); });
            const std::set<int> threads = idsOf(bench::threadTimes());
            const bench::ThreadTimes before = bench::threadTimes();
            const auto wall0 = Clock::now();
            whileServingEvents([&] { playSteadyTones(player, kChunks); });
            const double wall = seconds(Clock::now() - wall0);
            rows.push_back({"kavo (window, block translator)", "cpu_window",
                            totalShare(before, bench::threadTimes(), threads, wall)});
        }
        for (const bool block : {false, true}) {
            HeadlessProcess headless(block ? std::vector<std::string>{"--window-translator"}
                                           : std::vector<std::string>{});
            if (!headless.recording()) {
                state.SkipWithError("kavo-headless did not start recording");
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            const std::string pid = std::to_string(headless.pid());
            const std::set<int> threads = idsOf(bench::threadTimes(pid));
            const bench::ThreadTimes before = bench::threadTimes(pid);
            const auto wall0 = Clock::now();
            playSteadyTones(player, kChunks);
            const double wall = seconds(Clock::now() - wall0);
            rows.push_back({block ? "kavo-headless --window-translator"
                                  : "kavo-headless (overlapped translator)",
                            block ? "cpu_headless_block" : "cpu_headless",
                            totalShare(before, bench::threadTimes(pid), threads, wall)});
        }
        state.SetIterationTime(1.0);
    }
    pa_simple_free(player);
    std::printf("%-40s %8s %10s\n", "program, 20 s of tones both ways", "cpu %", "sleeps/s");
    for (const Row& row : rows) {
        std::printf("%-40s %8.2f %10.0f\n", row.program, row.share.cpuPercent,
                    row.share.sleepsPerSecond);
        state.counters[row.counter] = row.share.cpuPercent;
    }
}
BENCHMARK(BM_CpuSideBySide)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// A recording device on a clock of its own: PulseAudio's module-pipe-source reads a
// FIFO and takes its pace from this writer, which sends steady tones (937.5 Hz left,
// 25921.875 Hz right) at 96000 x (1 + ppm / 10^6) frames a second of the machine's clock,
// on which the null sinks play. A card that nobody reads loses its frames: the FIFO holds
// 10 ms, and what does not fit is dropped.
class CardOnItsOwnClock {
  public:
    explicit CardOnItsOwnClock(double ppm) : rate_(kRate * (1.0 + ppm * 1e-6)) {
        fifo_ = std::filesystem::temp_directory_path() /
                ("kavo-bench-card-" + std::to_string(::getpid()));
        module_ = std::atoi(test::pactl("load-module module-pipe-source source_name=kavo_card"
                                        " file=" +
                                        fifo_.string() +
                                        " format=s16le rate=96000 channels=2"
                                        " source_properties=device.description=kavo_card")
                                .c_str());
        if (module_ > 0) writer_ = std::thread([this] { write(); });
    }
    ~CardOnItsOwnClock() {
        stop_ = true;
        if (writer_.joinable()) writer_.join();
        if (module_ > 0) test::pactl("unload-module " + std::to_string(module_));
    }
    CardOnItsOwnClock(const CardOnItsOwnClock&) = delete;
    CardOnItsOwnClock& operator=(const CardOnItsOwnClock&) = delete;
    bool ready() const { return module_ > 0; }

  private:
    void write() {
        const int fd = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd < 0) return;
        ::fcntl(fd, F_SETPIPE_SZ, 4096);
        std::vector<std::int16_t> chunk(kChunkFrames * 2);
        const auto began = Clock::now();
        for (std::int64_t frame = 0; !stop_; frame += kChunkFrames) {
            std::this_thread::sleep_until(began +
                                          std::chrono::duration_cast<Clock::duration>(
                                              std::chrono::duration<double>(frame / rate_)));
            for (int j = 0; j < kChunkFrames; ++j) {
                const std::int64_t n = frame + j;
                chunk[static_cast<std::size_t>(2 * j)] = static_cast<std::int16_t>(
                    8000 * std::cos(2 * M_PI * static_cast<double>(20 * n % 2048) / 2048.0));
                chunk[static_cast<std::size_t>(2 * j + 1)] = static_cast<std::int16_t>(
                    8000 * std::cos(2 * M_PI * static_cast<double>(553 * n % 2048) / 2048.0));
            }
            if (::write(fd, chunk.data(), chunk.size() * 2) < 0 && errno != EAGAIN) break;
        }
        ::close(fd);
    }

    const double rate_;
    std::filesystem::path fifo_;
    int module_ = 0;
    std::atomic<bool> stop_{false};
    std::thread writer_;
};

// The CPU share of the program with audio flowing both ways from a recording device on a
// clock of its own (0 or 1000 ppm off the output's), with the rate matching on (the
// playback resampled at the capture's rate; on one clock, frames passed through) and
// switched off (KAVO_RATE_MATCH=off: the playback reads at the output's pace, as a
// program without it). The program's threads over 20 s, from 12 s after the pick, when
// the clock match has long engaged.
void BM_TwoClocksCpu(benchmark::State& state) {
    if (!std::getenv("PULSE_SERVER")) {
        state.SkipWithError("PULSE_SERVER is not set: run scripts/bench");
        return;
    }
    const auto ppm = static_cast<double>(state.range(0));
    const bool matched = state.range(1) != 0;
    const bench::ThreadTimes beforeCard = bench::threadTimes();
    CardOnItsOwnClock card(ppm);
    std::set<int> writer;  // the card's, the benchmark's
    for (const auto& [tid, t] : bench::threadTimes())
        if (!beforeCard.count(tid)) writer.insert(tid);
    if (!card.ready()) {
        state.SkipWithError("module-pipe-source did not load");
        return;
    }
    if (!matched) ::setenv("KAVO_RATE_MATCH", "off", 1);
    std::optional<RunningProgram> program;
    program.emplace("kavo_card");
    ::unsetenv("KAVO_RATE_MATCH");
    std::set<int> programThreads;
    whileServingEvents([] { std::this_thread::sleep_for(std::chrono::milliseconds(500)); });
    for (const auto& [tid, t] : bench::threadTimes())
        if (!writer.count(tid)) programThreads.insert(tid);
    whileServingEvents([] { std::this_thread::sleep_for(std::chrono::seconds(12)); });
    for (auto _ : state) {
        const bench::ThreadTimes before = bench::threadTimes();
        const auto wall0 = Clock::now();
        whileServingEvents([] { std::this_thread::sleep_for(std::chrono::seconds(20)); });
        const double wall = seconds(Clock::now() - wall0);
        const bench::ThreadTimes after = bench::threadTimes();
        state.SetIterationTime(wall);
        double total = 0;
        for (const auto& [name, share] : sharesByName(before, after, programThreads, wall)) {
            total += share.cpuPercent;
            state.counters["cpu_" + name] = share.cpuPercent;
        }
        std::printf("%+5.0f ppm, rate matching %-3s: the program uses %.2f %% of one core\n", ppm,
                    matched ? "on" : "off", total);
        state.counters["cpu_percent_of_one_core"] = total;
    }
    if (program->scheme->upperMeter().position() == 0 &&
        program->scheme->lowerMeter().position() == 0)
        state.SkipWithError("no audio reached the meters");
}
BENCHMARK(BM_TwoClocksCpu)
    ->ArgNames({"ppm", "matched"})
    ->ArgsProduct({{0, 1000}, {0, 1}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace kavo

int main(int argc, char** argv) {
    // On a (virtual) display the window is drawn through the window system, as users
    // see it; without one, off screen.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
