// How long the metafile player takes: every test metafile at its own size,
// and two hostile files drawn at 4096 x 4096 (a flood of full-picture fills,
// and a hundred thousand nested SaveDC records), which the one-second budget
// must end.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "metafile_player/metafile_player.h"
#include "pictures/metafile_reader.h"

namespace {

std::string DataFile(const std::string& name) {
  std::ifstream in(std::string(I2V_TEST_DATA_DIR) + "/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void Put32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i) & 0xFF);
}

// An EMF of 4096 x 4096 device pixels (10 per millimetre) with `count`
// copies of one record after a solid red brush.
std::string HostileEmf(std::uint32_t type, std::initializer_list<std::uint32_t> fields, int count) {
  std::string records;
  const auto add = [&](std::uint32_t t, std::initializer_list<std::uint32_t> f) {
    Put32(records, t);
    Put32(records, static_cast<std::uint32_t>(8 + 4 * f.size()));
    for (std::uint32_t v : f) Put32(records, v);
  };
  add(39, {1, 0, 0x0000FF, 0});
  add(37, {1});
  for (int i = 0; i < count; ++i) add(type, fields);
  add(14, {0, 16, 20});
  std::string file;
  for (std::uint32_t v :
       {1u, 88u, 0u, 0u, 4095u, 4095u, 0u, 0u, 40960u, 40960u, 0x464D4520u, 0x10000u})
    Put32(file, v);
  Put32(file, static_cast<std::uint32_t>(88 + records.size()));
  Put32(file, 0);
  Put32(file, 16);
  for (int i = 0; i < 3; ++i) Put32(file, 0);
  for (std::uint32_t v : {1000u, 1000u, 100u, 100u}) Put32(file, v);
  return file + records;
}

void DrawFile(benchmark::State& state, const std::string& bytes) {
  const i2v::MetafileSize size = i2v::DrawnMetafileSize(i2v::ReadMetafile(bytes));
  i2v::Raster raster(size.width, size.height);
  i2v::PrepareTextDrawing();
  for (auto _ : state) {
    i2v::DrawMetafile(bytes, raster);
    benchmark::DoNotOptimize(raster.Pixels());
  }
  state.counters["pixels"] = static_cast<double>(size.width) * size.height;
}

}  // namespace

int main(int argc, char** argv) {
  for (const char* name : {"metafiles/dotnet-runtime-assets/milkmateya01.emf",
                           "metafiles/dotnet-runtime-assets/telescope_01.wmf",
                           "metafiles/imagemagick/clock.wmf", "metafiles/imagemagick/wizard.wmf",
                           "metafiles/libgdiplus/test.emf", "metafiles/libgdiplus/test.wmf",
                           "metafiles/pillow/drawing.emf", "metafiles/pillow/drawing.wmf"}) {
    const std::string bytes = DataFile(name);
    benchmark::RegisterBenchmark(name, [bytes](benchmark::State& s) {
      DrawFile(s, bytes);
    })->Unit(benchmark::kMillisecond);
  }
  // 20000 ellipses over the whole picture; 100000 SaveDC records.
  const std::string fills = HostileEmf(42, {0, 0, 4096, 4096}, 20000);
  benchmark::RegisterBenchmark("hostile/20000_full_fills_4096",
                               [fills](benchmark::State& s) { DrawFile(s, fills); })
      ->Unit(benchmark::kMillisecond)
      ->Iterations(3);
  const std::string saves = HostileEmf(33, {}, 100000);
  benchmark::RegisterBenchmark("hostile/100000_save_dc_4096",
                               [saves](benchmark::State& s) { DrawFile(s, saves); })
      ->Unit(benchmark::kMillisecond)
      ->Iterations(3);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
