// RealFft forward + inverse at n = 2048 beside FFTW's r2c/c2r (FFTW_MEASURE).
//
// Besides the usual benchmark table, the ratios to FFTW are measured side by side: rounds
// that alternate a batch of our pairs with a batch of FFTW's, timed in the thread's CPU
// time, so that both see the same machine load; the fastest batch of each is compared.

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "dsp/aligned_doubles.h"
#include "dsp/real_fft.h"

namespace {

constexpr int kN = 2048;

std::vector<double> noise() {
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> dist(-32768.0, 32767.0);
    std::vector<double> v(kN);
    for (double& x : v) x = dist(rng);
    return v;
}

kavo::AlignedDoubles alignedNoise() {
    const std::vector<double> v = noise();
    kavo::AlignedDoubles a(v.size());
    std::copy(v.begin(), v.end(), a.data());
    return a;
}

// One of our plans, or FFTW's pair of plans, each on its own aligned data.
struct Ours {
    explicit Ours(kavo::RealFftIsa isa) : plan(kN, isa), data(alignedNoise()) {}
    void pair() {
        plan.forward(data.data());
        plan.inverse(data.data());
    }
    kavo::RealFftPlan plan;
    kavo::AlignedDoubles data;
};

struct Fftw {
    Fftw()
        : in(fftw_alloc_real(kN)),
          out(fftw_alloc_complex(kN / 2 + 1)),
          forward(fftw_plan_dft_r2c_1d(kN, in, out, FFTW_MEASURE)),
          inverse(fftw_plan_dft_c2r_1d(kN, out, in, FFTW_MEASURE)) {
        const std::vector<double> data = noise();
        std::copy(data.begin(), data.end(), in);
    }
    ~Fftw() {
        fftw_destroy_plan(forward);
        fftw_destroy_plan(inverse);
        fftw_free(in);
        fftw_free(out);
    }
    Fftw(const Fftw&) = delete;
    Fftw& operator=(const Fftw&) = delete;
    // c2r is unscaled: each pair multiplies by n = 2^11. Rescale by 2^-352 every 32
    // pairs so the values stay finite without charging FFTW a pass per pair.
    void pair() {
        fftw_execute(forward);
        fftw_execute(inverse);
        if (++sinceRescale == 32) {
            sinceRescale = 0;
            for (int i = 0; i < kN; ++i) in[i] = std::ldexp(in[i], -352);
        }
    }
    double* in;
    fftw_complex* out;
    fftw_plan forward;
    fftw_plan inverse;
    int sinceRescale = 0;
};

void BM_RealFftPlan_Pair2048(benchmark::State& state, kavo::RealFftIsa isa) {
    Ours ours(isa);
    state.SetLabel(ours.plan.kernelName());
    for (auto _ : state) {
        ours.pair();
        benchmark::DoNotOptimize(ours.data.data());
    }
    state.SetItemsProcessed(state.iterations());
}

// The free function, with its shared plan and scratch on the stack, on unaligned data.
void BM_RealFft_Pair2048(benchmark::State& state) {
    std::vector<double> data = noise();
    for (auto _ : state) {
        kavo::RealFft(data.data(), kN, 0);
        kavo::RealFft(data.data(), kN, 1);
        benchmark::DoNotOptimize(data.data());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Fftw_Pair2048(benchmark::State& state) {
    Fftw fftw;
    for (auto _ : state) {
        fftw.pair();
        benchmark::DoNotOptimize(fftw.in);
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK_CAPTURE(BM_RealFftPlan_Pair2048, Best, kavo::RealFftIsa::Best);
BENCHMARK_CAPTURE(BM_RealFftPlan_Pair2048, Baseline, kavo::RealFftIsa::Baseline);
BENCHMARK_CAPTURE(BM_RealFftPlan_Pair2048, Scalar, kavo::RealFftIsa::Scalar);
BENCHMARK(BM_RealFft_Pair2048);
BENCHMARK(BM_Fftw_Pair2048);

namespace {

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// CPU nanoseconds per pair of the fastest of `rounds` batches, for each contender, the
// batches of all contenders alternating within every round.
template <class... Contenders>
std::vector<double> fastestBatches(int rounds, int pairsPerBatch, Contenders&... contenders) {
    std::vector<double> best(sizeof...(Contenders), 1e30);
    for (int round = 0; round < rounds; ++round) {
        std::size_t i = 0;
        (
            [&](auto& c) {
                const double start = threadSeconds();
                for (int p = 0; p < pairsPerBatch; ++p) c.pair();
                const double ns = 1e9 * (threadSeconds() - start) / pairsPerBatch;
                best[i] = std::min(best[i], ns);
                ++i;
            }(contenders),
            ...);
    }
    return best;
}

void printSideBySide() {
    Ours best(kavo::RealFftIsa::Best), baseline(kavo::RealFftIsa::Baseline);
    Fftw fftw;
    const std::vector<double> ns = fastestBatches(400, 100, best, baseline, fftw);
    std::printf("side by side, fastest of 400 alternating batches of 100 pairs, CPU time:\n");
    std::printf(
        "  RealFftPlan %-9s / FFTW r2c+c2r (FFTW_MEASURE), n=2048: %.0f ns / %.0f ns = %.2fx\n",
        best.plan.kernelName(), ns[0], ns[2], ns[0] / ns[2]);
    std::printf(
        "  RealFftPlan %-9s / FFTW r2c+c2r (FFTW_MEASURE), n=2048: %.0f ns / %.0f ns = %.2fx\n",
        baseline.plan.kernelName(), ns[1], ns[2], ns[1] / ns[2]);
}

// Console output as usual, plus the CPU time per pair of each run for the ratio lines.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                nsPerPair[run.benchmark_name()] = run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> nsPerPair;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& t = reporter.nsPerPair;
    const auto fftw = t.find("BM_Fftw_Pair2048");
    for (const char* ours : {"BM_RealFftPlan_Pair2048/Best", "BM_RealFftPlan_Pair2048/Baseline",
                             "BM_RealFftPlan_Pair2048/Scalar", "BM_RealFft_Pair2048"}) {
        const auto it = t.find(ours);
        if (it != t.end() && fftw != t.end() && fftw->second > 0)
            std::printf("%s / FFTW r2c+c2r (FFTW_MEASURE), n=2048: %.0f ns / %.0f ns = %.2fx\n",
                        ours, it->second, fftw->second, it->second / fftw->second);
    }
    printSideBySide();
    benchmark::Shutdown();
    return 0;
}
