// ReadBmp and EncodeBmp on a 4096 x 4096 24-bit picture, each beside a
// memcpy of the same bytes, in one binary and one run.
//
// The memcpy rows come in two kinds: into a fresh buffer (its pages are
// touched for the first time, as a decoder's new raster and a writer's new
// file image are) and into a buffer reused across iterations (the bare copy).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "engine/memory.h"
#include "engine/preview.h"
#include "engine/raster.h"
#include "pictures/bmp_reader.h"
#include "pictures/bmp_writer.h"

namespace {

constexpr int kSide = 4096;
constexpr std::size_t kRowBytes = std::size_t{kSide} * 3;
constexpr std::size_t kPixelBytes = kRowBytes * kSide;

void PutU32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// A 24-bit bottom-up BMP whose pixels vary smoothly with some noise.
const std::string& SampleBmp() {
  static const std::string bytes = [] {
    std::string b(54 + kPixelBytes, '\0');
    b[0] = 'B';
    b[1] = 'M';
    PutU32(b, 2, static_cast<std::uint32_t>(b.size()));
    PutU32(b, 10, 54);
    PutU32(b, 14, 40);
    PutU32(b, 18, kSide);
    PutU32(b, 22, kSide);
    b[26] = 1;
    b[28] = 24;
    PutU32(b, 34, static_cast<std::uint32_t>(kPixelBytes));
    std::uint32_t seed = 1;
    for (std::size_t y = 0; y < kSide; ++y) {
      for (std::size_t x = 0; x < kSide; ++x) {
        seed = seed * 1664525u + 1013904223u;
        char* p = &b[54 + y * kRowBytes + x * 3];
        p[0] = static_cast<char>(x / 16 + (seed >> 29));
        p[1] = static_cast<char>(y / 16 + (seed >> 28 & 7));
        p[2] = static_cast<char>((x + y) / 32);
      }
    }
    return b;
  }();
  return bytes;
}

// A 4096 x 4096 preview painted in cells of the given size.
i2v::Preview SamplePreview(int cellWidth, int cellHeight) {
  i2v::Preview preview;
  preview.Resize(kSide, kSide);
  preview.SetCellGrid(cellWidth, cellHeight, kSide / cellWidth, kSide / cellHeight);
  for (int row = 0; row < preview.Rows(); ++row) {
    for (int column = 0; column < preview.Columns(); ++column) {
      preview.PaintCell(
          column, row,
          static_cast<i2v::PackedColor>((column * 37 + row * 101) * 2654435761u & 0xFFFFFF));
    }
  }
  return preview;
}

void ReportBytes(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_ReadBmp(benchmark::State& state) {
  const std::string& bytes = SampleBmp();
  for (auto _ : state) {
    i2v::Raster raster = i2v::ReadBmp(bytes);
    benchmark::DoNotOptimize(raster.Pixels());
  }
  ReportBytes(state, bytes.size());
}

void BM_MemcpyBmpBytesFresh(benchmark::State& state) {
  const std::string& bytes = SampleBmp();
  for (auto _ : state) {
    std::unique_ptr<char[]> copy(new char[bytes.size()]);
    std::memcpy(copy.get(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(copy.get());
    benchmark::ClobberMemory();
  }
  ReportBytes(state, bytes.size());
}

// A fresh buffer with huge pages asked for, as the readers' rasters get.
void BM_MemcpyBmpBytesFreshHugePages(benchmark::State& state) {
  const std::string& bytes = SampleBmp();
  for (auto _ : state) {
    i2v::LargeBuffer copy(bytes.size());
    std::memcpy(copy.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  ReportBytes(state, bytes.size());
}

void BM_MemcpyBmpBytesReused(benchmark::State& state) {
  const std::string& bytes = SampleBmp();
  std::unique_ptr<char[]> copy(new char[bytes.size()]);
  std::memset(copy.get(), 0, bytes.size());
  for (auto _ : state) {
    std::memcpy(copy.get(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(copy.get());
    benchmark::ClobberMemory();
  }
  ReportBytes(state, bytes.size());
}

// 8 x 12 cells are the default; 1 x 1 cells make every row differ.
void BM_EncodeBmp(benchmark::State& state) {
  const i2v::Preview preview =
      SamplePreview(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  std::size_t size = 0;
  for (auto _ : state) {
    const std::string bytes = i2v::EncodeBmp(preview);
    size = bytes.size();
    benchmark::DoNotOptimize(bytes.data());
  }
  ReportBytes(state, size);
}

// The encoding alone: rows handed to a sink that keeps nothing, as
// SavePreviewFile streams them to the file.
void BM_WriteBmpStreamed(benchmark::State& state) {
  const i2v::Preview preview =
      SamplePreview(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  std::size_t size = 0;
  for (auto _ : state) {
    size = 0;
    i2v::WriteBmp(preview, [&size](std::string_view piece) {
      benchmark::DoNotOptimize(piece.data());
      size += piece.size();
    });
  }
  ReportBytes(state, size);
}

}  // namespace

BENCHMARK(BM_ReadBmp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MemcpyBmpBytesFresh)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MemcpyBmpBytesFreshHugePages)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MemcpyBmpBytesReused)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncodeBmp)->Args({8, 12})->Args({1, 1})->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK(BM_WriteBmpStreamed)
    ->Args({8, 12})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
