// ReadPng against libpng on 8-bit RGB photo-like pictures (4096 x 4096,
// 1920 x 1080, and small ones that show where the second thread starts to
// pay), encoded once in memory by libpng at zlib's default level with
// libpng's default filter choice. Each decode allocates its own output, as a
// real decode would. ReadPng runs on each of its roads: as the product
// chooses, ISA-L on one thread and on two, zlib on two threads and on one.
//
//   png_bench [benchmark options]            run the comparison
//   png_bench --write-sample FILE [W H]      write an encoded picture (4096 x 4096) and exit
//
// Medians side by side, with the ratios to libpng (bench/png_ratios.py):
//   png_bench --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
//             --benchmark_out=png.json
//   bench/png_ratios.py png.json
#include <benchmark/benchmark.h>
#include <png.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "pictures/png_reader_testing.h"

namespace {

struct Size {
  int width, height;
};
// Benchmark argument 0 picks one of these.
constexpr Size kSizes[] = {{4096, 4096}, {1920, 1080}, {1024, 1024},
                           {512, 512},   {384, 384},   {256, 256}};

// Smooth gradients and a few soft blobs, plus per-pixel noise, so the
// encoder's filters and zlib see what a photograph gives them. The pattern
// is laid out on a 4096-pixel square whatever the size, so every size shows
// the same kind of picture.
std::vector<std::uint8_t> MakePhotoLikePixels(int width, int height) {
  constexpr int kSide = 4096;
  std::vector<std::uint8_t> rgb(std::size_t{3} * width * height);
  std::uint32_t seed = 12345;
  auto noise = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>(seed >> 28) - 8;  // -8 .. 7
  };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double fx = x / double(kSide), fy = y / double(kSide);
      const double blob = 60 * std::sin(fx * 7.0 + std::cos(fy * 5.0)) * std::cos(fy * 6.0);
      const int base[3] = {static_cast<int>(40 + 150 * fx + blob),
                           static_cast<int>(30 + 120 * fy + 0.5 * blob),
                           static_cast<int>(200 - 120 * fx * fy - 0.7 * blob)};
      std::uint8_t* p = &rgb[(std::size_t{1} * width * y + x) * 3];
      for (int c = 0; c < 3; ++c) {
        const int v = base[c] + noise();
        p[c] = static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
      }
    }
  }
  return rgb;
}

void AppendToString(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

std::string EncodeWithLibpng(const std::vector<std::uint8_t>& rgb, int width, int height) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) throw std::runtime_error("libpng could not encode");
  png_set_write_fn(png, &out, AppendToString, nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    png_write_row(png, const_cast<png_bytep>(&rgb[std::size_t{1} * width * y * 3]));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::string EncodeSample(Size size) {
  return EncodeWithLibpng(MakePhotoLikePixels(size.width, size.height), size.width, size.height);
}

const std::string& Sample(std::size_t index) {
  static std::string encoded[std::size(kSizes)];
  if (encoded[index].empty()) encoded[index] = EncodeSample(kSizes[index]);
  return encoded[index];
}

struct MemoryReader {
  const std::string* bytes;
  std::size_t pos;
};

void ReadFromMemory(png_structp png, png_bytep data, png_size_t length) {
  auto* r = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (r->bytes->size() - r->pos < length) png_error(png, "read past end");
  std::memcpy(data, r->bytes->data() + r->pos, length);
  r->pos += length;
}

// libpng's classic interface: rows read straight into one RGB8 buffer.
std::unique_ptr<std::uint8_t[]> DecodeLibpngClassic(const std::string& bytes) {
  MemoryReader reader{&bytes, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::unique_ptr<std::uint8_t[]> pixels;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    throw std::runtime_error("libpng could not decode");
  }
  png_set_read_fn(png, &reader, ReadFromMemory);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const std::size_t stride = png_get_rowbytes(png, info);
  pixels.reset(new std::uint8_t[stride * height]);
  std::vector<png_bytep> rows(height);
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels.get() + stride * y;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  (void)width;
  return pixels;
}

// libpng's simplified interface, asked for RGB8.
std::unique_ptr<std::uint8_t[]> DecodeLibpngSimplified(const std::string& bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    throw std::runtime_error(image.message);
  }
  image.format = PNG_FORMAT_RGB;
  std::unique_ptr<std::uint8_t[]> pixels(new std::uint8_t[PNG_IMAGE_SIZE(image)]);
  if (!png_image_finish_read(&image, nullptr, pixels.get(), 0, nullptr)) {
    throw std::runtime_error(image.message);
  }
  return pixels;
}

void SetCounters(benchmark::State& state) {
  const Size size = kSizes[state.range(0)];
  state.SetBytesProcessed(state.iterations() * std::int64_t{3} * size.width * size.height);
  state.counters["png_bytes"] = static_cast<double>(Sample(state.range(0)).size());
}

// Argument 1: 0 the product's road, 1 ISA-L on one thread, 2 ISA-L on two
// threads whatever the size, 3 zlib on two threads, 4 zlib alone.
const i2v::PngInflateRoad kRoads[] = {
    i2v::PngInflateRoad::kFastest, i2v::PngInflateRoad::kFastestOneThread,
    i2v::PngInflateRoad::kFastestTwoThreads, i2v::PngInflateRoad::kZlibTwoThreads,
    i2v::PngInflateRoad::kZlibOnly};

void BM_ReadPng(benchmark::State& state) {
  const std::string& bytes = Sample(state.range(0));
  const i2v::PngInflateRoad* roads = kRoads;
  const i2v::PngInflateRoad road = roads[state.range(1)];
  for (auto _ : state) {
    i2v::Raster r = i2v::ReadPng(bytes, i2v::PictureLimits{}, road);
    benchmark::DoNotOptimize(r.Pixels());
  }
  SetCounters(state);
}

void BM_LibpngClassic(benchmark::State& state) {
  const std::string& bytes = Sample(state.range(0));
  for (auto _ : state) {
    auto pixels = DecodeLibpngClassic(bytes);
    benchmark::DoNotOptimize(pixels.get());
  }
  SetCounters(state);
}

void BM_LibpngSimplified(benchmark::State& state) {
  const std::string& bytes = Sample(state.range(0));
  for (auto _ : state) {
    auto pixels = DecodeLibpngSimplified(bytes);
    benchmark::DoNotOptimize(pixels.get());
  }
  SetCounters(state);
}

BENCHMARK(BM_ReadPng)
    ->ArgNames({"size", "road"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_LibpngClassic)
    ->ArgName("size")
    ->DenseRange(0, 5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_LibpngSimplified)
    ->ArgName("size")
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A side of the sample as the command line gives it: a whole number above 0.
std::optional<int> ParseSide(std::string_view text) {
  int side = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), side);
  if (error != std::errc() || end != text.data() + text.size() || side <= 0) return std::nullopt;
  return side;
}

int Run(int argc, char** argv) {
  if ((argc == 3 || argc == 5) && std::strcmp(argv[1], "--write-sample") == 0) {
    Size size = kSizes[0];
    if (argc == 5) {
      const std::optional<int> width = ParseSide(argv[3]), height = ParseSide(argv[4]);
      if (!width || !height) {
        (void)std::fputs("png_bench: a sample needs a width and a height above 0\n", stderr);
        return 2;
      }
      size = {*width, *height};
    }
    const std::string bytes = EncodeSample(size);
    std::FILE* f = std::fopen(argv[2], "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f)) {
      std::perror(argv[2]);
      return 1;
    }
    return 0;
  }
  // Every road and libpng must give the same pixels, or the comparison means nothing.
  for (std::size_t index = 0; index < std::size(kSizes); ++index) {
    const Size size = kSizes[index];
    const auto theirs = DecodeLibpngClassic(Sample(index));
    for (const i2v::PngInflateRoad road : kRoads) {
      i2v::Inflater inflatedBy{};
      const i2v::Raster ours = i2v::ReadPng(Sample(index), i2v::PictureLimits{}, road, &inflatedBy);
      const bool isalRoad = road == i2v::PngInflateRoad::kFastestOneThread ||
                            road == i2v::PngInflateRoad::kFastestTwoThreads;
      if (road != i2v::PngInflateRoad::kFastest &&
          isalRoad != (inflatedBy == i2v::Inflater::kIsal)) {
        (void)std::fprintf(stderr, "road %d took the wrong inflater\n", static_cast<int>(road));
        return 1;
      }
      for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
          const std::uint8_t* p = &theirs[(std::size_t{1} * size.width * y + x) * 3];
          if (ours.Pixel(x, y) != (p[0] | p[1] << 8 | p[2] << 16)) {
            (void)std::fprintf(stderr, "decoders disagree at (%d,%d)\n", x, y);
            return 1;
          }
        }
      }
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Encoding a sample or decoding it may throw; the run then fails with the reason.
  try {
    return Run(argc, argv);
  } catch (const std::exception& error) {
    (void)std::fprintf(stderr, "png_bench: %s\n", error.what());
    return 1;
  }
}
