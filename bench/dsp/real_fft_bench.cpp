// RealFft forward + inverse at n = 2048 beside FFTW's r2c/c2r (FFTW_MEASURE).

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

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

// The plan as this machine runs it (AVX2 where there is one), and the baseline x86-64
// build of the same transform, as machines without AVX2 run it.
void BM_RealFftPlan_Pair2048(benchmark::State& state, kavo::RealFftIsa isa) {
    kavo::RealFftPlan plan(kN, isa);
    std::vector<double> data = noise();
    for (auto _ : state) {
        plan.forward(data.data());
        plan.inverse(data.data());
        benchmark::DoNotOptimize(data.data());
    }
    state.SetItemsProcessed(state.iterations());
}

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
    double* in = fftw_alloc_real(kN);
    fftw_complex* out = fftw_alloc_complex(kN / 2 + 1);
    fftw_plan forward = fftw_plan_dft_r2c_1d(kN, in, out, FFTW_MEASURE);
    fftw_plan inverse = fftw_plan_dft_c2r_1d(kN, out, in, FFTW_MEASURE);
    const std::vector<double> data = noise();
    std::copy(data.begin(), data.end(), in);
    // c2r is unscaled: each pair multiplies by n = 2^11. Rescale by 2^-352 every 32
    // pairs so the values stay finite without charging FFTW a pass per pair.
    int sinceRescale = 0;
    for (auto _ : state) {
        fftw_execute(forward);
        fftw_execute(inverse);
        benchmark::DoNotOptimize(in);
        if (++sinceRescale == 32) {
            sinceRescale = 0;
            for (int i = 0; i < kN; ++i) in[i] = std::ldexp(in[i], -352);
        }
    }
    state.SetItemsProcessed(state.iterations());
    fftw_destroy_plan(forward);
    fftw_destroy_plan(inverse);
    fftw_free(in);
    fftw_free(out);
}

}  // namespace

BENCHMARK_CAPTURE(BM_RealFftPlan_Pair2048, Best, kavo::RealFftIsa::Best);
BENCHMARK_CAPTURE(BM_RealFftPlan_Pair2048, Baseline, kavo::RealFftIsa::Baseline);
BENCHMARK(BM_RealFft_Pair2048);
BENCHMARK(BM_Fftw_Pair2048);

namespace {

// Console output as usual, plus the CPU time per pair of each run for the ratio line.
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
                             "BM_RealFft_Pair2048"}) {
        const auto it = t.find(ours);
        if (it != t.end() && fftw != t.end() && fftw->second > 0)
            std::printf("%s / FFTW r2c+c2r (FFTW_MEASURE), n=2048: %.0f ns / %.0f ns = %.2fx\n",
                        ours, it->second, fftw->second, it->second / fftw->second);
    }
    benchmark::Shutdown();
    return 0;
}
