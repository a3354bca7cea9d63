// BuildCodeLines against the cost of copying the source raster once.
// I2V_SIMD forces the processor dispatch's way, as in the programs; the way
// in use heads the output ("simd_way").
//
// Every conversion case reports `x_memcpy`: its mean time per run divided by
// the mean time of a warm memcpy of the 4096 x 4096 raster's 64 MiB, measured
// in this same process just before. The 1 x 1 cases also report the peak
// memory a run adds and the line list's memory per byte of text.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/defaults.h"
#include "engine/cell_sampler.h"
#include "engine/code_generation.h"
#include "engine/memory.h"
#include "engine/raster.h"
#include "engine/simd_way.h"

namespace i2v {
namespace {

using Clock = std::chrono::steady_clock;

// Smooth gradients and soft shapes with per-channel noise: neighbouring
// pixels are close but mostly not equal, as in a photograph, so Selection
// meets realistic counts (mostly distinct values, some repeats).
Raster PhotoLike(std::int32_t size) {
  Raster raster(size, size);
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  auto noise = [&state]() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<int>(state % 9) - 4;
  };
  const double scale = 4096.0 / size;
  for (std::int32_t y = 0; y < size; ++y) {
    PackedColor* row = raster.Row(y);
    for (std::int32_t x = 0; x < size; ++x) {
      const double u = x * scale, v = y * scale;
      const double sky = 0.5 + 0.5 * std::sin(u / 700.0 + v / 1300.0);
      const double hill = 0.5 + 0.5 * std::cos(std::hypot(u - 2500.0, v - 2900.0) / 260.0);
      auto channel = [&](double value) {
        const int c = static_cast<int>(value) + noise();
        return c < 0 ? 0 : c > 255 ? 255 : c;
      };
      const int r = channel(40 + 180 * sky * hill);
      const int g = channel(30 + 150 * hill + 40 * (v / 4096.0));
      const int b = channel(60 + 190 * sky * (1.0 - 0.5 * hill));
      row[x] = r | g << 8 | b << 16;
    }
  }
  return raster;
}

const Raster& Source(std::int32_t size) {
  static std::map<std::int32_t, Raster> rasters;
  auto found = rasters.find(size);
  if (found == rasters.end()) found = rasters.emplace(size, PhotoLike(size)).first;
  return found->second;
}

std::size_t RasterBytesOf(const Raster& raster) {
  return static_cast<std::size_t>(raster.Width()) * raster.Height() * sizeof(PackedColor);
}

// Mean seconds of one warm memcpy of the 4096 x 4096 raster.
double BaselineSeconds() {
  static const double seconds = [] {
    const Raster& source = Source(4096);
    const std::size_t bytes = RasterBytesOf(source);
    LargeBuffer target(bytes);
    std::memset(target.data(), 1, bytes);
    std::memcpy(target.data(), source.Pixels(), bytes);
    constexpr int kRuns = 30;
    const auto start = Clock::now();
    for (int i = 0; i < kRuns; ++i) {
      std::memcpy(target.data(), source.Pixels(), bytes);
      benchmark::ClobberMemory();
    }
    return std::chrono::duration<double>(Clock::now() - start).count() / kRuns;
  }();
  return seconds;
}

void BM_MemcpyBaseline(benchmark::State& state) {
  const Raster& source = Source(4096);
  const std::size_t bytes = RasterBytesOf(source);
  LargeBuffer target(bytes);
  std::memset(target.data(), 1, bytes);
  for (auto _ : state) {
    std::memcpy(target.data(), source.Pixels(), bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

std::size_t StatusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::size_t length = std::strlen(field);
  while (std::getline(status, line)) {
    if (line.compare(0, length, field) == 0) return std::stoul(line.substr(length + 1));
  }
  return 0;
}

// Writing 5 to clear_refs resets the peak resident size, so the next reading
// of VmHWM is the peak of what follows.
void ResetPeakResident() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

void BM_BuildCodeLines(benchmark::State& state) {
  const auto size = static_cast<std::int32_t>(state.range(0));
  ConversionSettings settings;
  settings.CellWidth = static_cast<std::int32_t>(state.range(1));
  settings.CellHeight = static_cast<std::int32_t>(state.range(2));
  // Modes: 0 Summing, 1 Selection, then Perceptual without mixing (2), with
  // the ordered mixing (3) and with diffusion (4).
  const auto mode = state.range(3);
  settings.SamplingMode = mode == 0   ? SamplingMode::Summing
                          : mode == 1 ? SamplingMode::Selection
                                      : SamplingMode::Perceptual;
  settings.Mixing = mode == 3   ? ColourMixing::Ordered
                    : mode == 4 ? ColourMixing::Diffusion
                                : ColourMixing::None;
  settings.LineTemplate = defaults::kLineTemplate;
  settings.LineBreakText = defaults::kLineBreakText;
  const Raster& source = Source(size);
  const double baseline = BaselineSeconds();
  // The window keeps its preview from run to run.
  Preview preview;
  BuildCodeLines(source, settings, preview);

  ResetPeakResident();
  const std::size_t residentBefore = StatusKiB("VmRSS:");
  double listMemoryPerTextByte = 0;
  std::size_t lines = 0;
  const auto start = Clock::now();
  for (auto _ : state) {
    LineList list = BuildCodeLines(source, settings, preview);
    lines = list.size();
    listMemoryPerTextByte =
        static_cast<double>(list.MemoryBytes()) / static_cast<double>(list.TextWithBreaks().size());
    benchmark::DoNotOptimize(list);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const std::size_t peak = StatusKiB("VmHWM:");

  state.counters["x_memcpy"] = seconds / static_cast<double>(state.iterations()) / baseline;
  state.counters["ns_per_pixel"] =
      seconds / static_cast<double>(state.iterations()) * 1e9 / (double(size) * size);
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["peak_added_MiB"] =
      static_cast<double>(peak - std::min(peak, residentBefore)) / 1024.0;
  state.counters["list_mem_per_text_byte"] = listMemoryPerTextByte;
}

// The colour of every 8 x 12 cell of the 4096 x 4096 raster by Selection
// alone, with each way of counting small cells this processor has
// (0 automatic, 1 table, 2 general), side by side.
void BM_SelectionCells(benchmark::State& state) {
  const auto way = static_cast<CellSampler::SmallCells>(state.range(0));
  if (!CellSampler::Supported(way)) {
    state.SkipWithError("this processor lacks the instructions");
    return;
  }
  const Raster& source = Source(4096);
  constexpr std::int32_t kCellWidth = 8, kCellHeight = 12;
  const std::int32_t columns = source.Width() / kCellWidth;
  std::vector<PackedColor> colours(static_cast<std::size_t>(columns));
  CellSampler sampler(way);
  const auto start = Clock::now();
  for (auto _ : state) {
    for (std::int32_t top = 0; top + kCellHeight <= source.Height(); top += kCellHeight) {
      sampler.ReduceRow(source, top, kCellWidth, kCellHeight, columns, SamplingMode::Selection,
                        colours.data());
      benchmark::DoNotOptimize(colours.data());
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  state.counters["x_memcpy"] =
      seconds / static_cast<double>(state.iterations()) / BaselineSeconds();
}

[[maybe_unused]] const bool kWayShown =
    (benchmark::AddCustomContext("simd_way", SimdWayName(ActiveSimdWay())), true);

BENCHMARK(BM_MemcpyBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectionCells)->ArgName("way")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
// Arguments: picture size, cell width, cell height, mode (0 Summing,
// 1 Selection, 2 Perceptual, 3 Perceptual with the ordered mixing,
// 4 Perceptual with diffusion).
BENCHMARK(BM_BuildCodeLines)
    ->ArgNames({"size", "cw", "ch", "mode"})
    ->Args({4096, 8, 12, 0})
    ->Args({4096, 8, 12, 1})
    ->Args({4096, 8, 12, 2})
    ->Args({4096, 8, 12, 3})
    ->Args({4096, 8, 12, 4})
    ->Args({1024, 8, 12, 0})
    ->Args({2048, 8, 12, 0})
    ->Args({1024, 8, 12, 1})
    ->Args({2048, 8, 12, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildCodeLines)
    ->ArgNames({"size", "cw", "ch", "mode"})
    ->Args({4096, 1, 1, 0})
    ->Args({4096, 1, 1, 1})
    ->Args({4096, 1, 1, 2})
    ->Args({4096, 1, 1, 3})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace i2v

BENCHMARK_MAIN();
