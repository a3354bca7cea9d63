// Where the time of one image2varnok-cli run goes, stage by stage, on one
// PNG file: read the file, inflate, unfilter and convert the rows, reduce
// the cells, make the text, write it. Each stage is timed on its own, the
// median of several rounds, so that the next limit shows.
//
//   run_split FILE [ROUNDS]      (default ROUNDS: 9)
//
// Stages that overlap in the product are also timed as the product runs
// them (decode on two threads, with the cells on the way; the whole run),
// so the table adds up.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/conversion.h"
#include "app/defaults.h"
#include "engine/cell_sampler.h"
#include "engine/memory.h"
#include "engine/simd_way.h"
#include "pictures/deflate_check.h"
#include "pictures/file_io.h"
#include "pictures/png_inflate.h"
#include "pictures/png_reader_testing.h"

namespace {

using Clock = std::chrono::steady_clock;

// Times each call of the stage on its own, sorts the times and takes the middle one, so a single
// slow round does not move the result. An even count takes the upper of the two middle times: 4
// rounds give index 2, the third smallest. At least one round is required, as an empty list has no
// element to return.
double MedianMs(int rounds, const std::function<void()>& stage) {
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    const auto start = Clock::now();
    stage();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Each byte is widened before its shift; as a plain int, a first byte of 128 or more would be
// shifted into the sign bit. The bytes 00 00 01 02 give 258.
std::uint32_t BigEndian32(const unsigned char* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// The IDAT chunks of a file the reader has accepted already.
std::vector<std::string_view> ImageData(std::string_view png) {
  // The views point into the caller's bytes and copy nothing, so those bytes must outlive the
  // list.
  std::vector<std::string_view> chunks;
  const auto* p = reinterpret_cast<const unsigned char*>(png.data());
  // Chunks start after the 8-byte signature. Each has a 4-byte length, a 4-byte type, the data and
  // a 4-byte checksum, so with fewer than 12 bytes left there is no further chunk.
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = BigEndian32(p + at);
    if (std::memcmp(p + at + 4, "IDAT", 4) == 0) chunks.push_back(png.substr(at + 8, length));
    // Widening the length first keeps the sum from wrapping at 32 bits. A first chunk with 13
    // bytes of data moves the position from 8 to 33.
    at += 12 + std::size_t{length};
  }
  return chunks;
}

// The whole file with one read() into a LargeBuffer, no second thread.
std::size_t ReadOneThread(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) std::exit(1);
  const off_t size = ::lseek(fd, 0, SEEK_END);
  // The spare byte leaves room for one more request after the last byte of the file, and that
  // request returns 0 and ends the loop.
  i2v::LargeBuffer buffer(static_cast<std::size_t>(size) + 1);
  std::size_t done = 0;
  // A read may come back short, so the count done moves both the target address and the file
  // offset on.
  for (ssize_t got; (got = ::pread(fd, buffer.data() + done, buffer.size() - done,
                                   static_cast<off_t>(done))) > 0;) {
    done += static_cast<std::size_t>(got);
  }
  ::close(fd);
  return done;
}

// A count of rounds as the command line gives it: digits only, at least 1.
std::optional<int> ParseRounds(std::string_view text) {
  int rounds = 0;
  // from_chars skips no spaces and takes no plus sign, and it reports empty or overflowing text as
  // an error. It does parse "-3", which the test for at least 1 then refuses; "9x" fails because
  // the end is not reached.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), rounds);
  if (error != std::errc() || end != text.data() + text.size() || rounds < 1) return std::nullopt;
  return rounds;
}

}  // namespace

int main(int argc, char** argv) {
  // The second argument is looked at only if it is there; otherwise the count is 9 and the test
  // below fails only for a missing FILE.
  const std::optional<int> roundsGiven = argc > 2 ? ParseRounds(argv[2]) : 9;
  if (argc < 2 || !roundsGiven) {
    (void)std::fputs("usage: run_split FILE [ROUNDS]   (ROUNDS: a whole number, at least 1)\n",
                     stderr);
    return 2;
  }
  const std::string path = argv[1];
  const int rounds = *roundsGiven;
  const std::string out =
      std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/i2v-run-split.txt";

  // This object holds the bytes that png and chunks look into, so it has to stay alive for all the
  // stages below.
  const i2v::FileBytes file = i2v::ReadFileBytes(path);
  const std::string_view png = file.View();
  const i2v::Raster raster = i2v::ReadPng(png);
  const std::vector<std::string_view> chunks = ImageData(png);
  // One filter byte leads each row of 3 bytes per pixel: 100 x 50 pixels make 301 * 50 = 15050
  // bytes. inflateAll asks for exactly this many.
  const std::size_t filtered =
      (1 + std::size_t{3} * static_cast<std::size_t>(raster.Width())) *
      static_cast<std::size_t>(raster.Height());  // 8-bit RGB, as png_bench writes

  i2v::ConversionSettings settings;
  settings.LineTemplate = i2v::defaults::kLineTemplate;
  settings.LineBreakText = i2v::defaults::kLineBreakText;
  settings.LocationTemplate = i2v::defaults::LocationTemplateLines();

  const auto inflateAll = [&](i2v::Inflater inflater, bool follow) {
    // Declared before the rows, which hold a pointer to it, so that it is destroyed after them.
    // Each call builds both anew and so starts again at the head of the stream.
    std::optional<i2v::DeflateCheck> check;
    if (follow) check.emplace(chunks);
    i2v::FilteredRows rows(chunks, 0, inflater, check ? &*check : nullptr);
    for (std::size_t left = filtered; left > 0;) {
      // Asks for 64 KiB at a time, with a shorter last piece: 150000 bytes go as 65536, 65536 and
      // 18928.
      const std::size_t step = std::min<std::size_t>(left, 64 << 10);
      rows.Next(step);
      left -= step;
    }
    rows.Finish();
  };

  std::printf("%s: %d x %d, %zu bytes; SIMD way %s; medians of %d rounds\n", path.c_str(),
              raster.Width(), raster.Height(), png.size(), i2v::SimdWayName(i2v::ActiveSimdWay()),
              rounds);
  // The file has been read once above, so these rounds normally find it in the page cache and
  // measure little of the disk.
  const double read2 = MedianMs(rounds, [&] { i2v::ReadFileBytes(path); });
  const double read1 = MedianMs(rounds, [&] { ReadOneThread(path); });
  const double isal = MedianMs(rounds, [&] { inflateAll(i2v::Inflater::kIsal, false); });
  const double followed = MedianMs(rounds, [&] { inflateAll(i2v::Inflater::kIsal, true); });
  const double zlib = MedianMs(rounds, [&] { inflateAll(i2v::Inflater::kZlib, false); });
  const double check = MedianMs(rounds, [&] { i2v::DeflateCheck(chunks).Run(); });
  const double decode1 =
      MedianMs(rounds, [&] { i2v::ReadPng(png, {}, i2v::PngInflateRoad::kFastestOneThread); });
  const double decode2 =
      MedianMs(rounds, [&] { i2v::ReadPng(png, {}, i2v::PngInflateRoad::kFastest); });
  const double decodeZlib2 =
      MedianMs(rounds, [&] { i2v::ReadPng(png, {}, i2v::PngInflateRoad::kZlibTwoThreads); });
  const double cells = MedianMs(rounds, [&] {
    i2v::CellSampler sampler;
    const std::int32_t columns = raster.Width() / settings.CellWidth;
    // The extra slot keeps the vector from being empty when the picture is narrower than one cell
    // and columns is 0.
    std::vector<i2v::PackedColor> row(static_cast<std::size_t>(columns) + 1);
    // Only full rows of cells count: with a height of 100 and cells 12 high, 8 rows are reduced
    // and the last 4 pixel rows are left out.
    for (std::int32_t top = 0; top + settings.CellHeight <= raster.Height();
         top += settings.CellHeight) {
      sampler.ReduceRow(raster, top, settings.CellWidth, settings.CellHeight, columns,
                        settings.SamplingMode, row.data());
    }
  });
  const double convert = MedianMs(rounds, [&] {
    // A new preview each round, so no round starts with what an earlier one left behind.
    i2v::Preview preview;
    i2v::RunConversion(raster, settings, preview);
  });
  i2v::Preview preview;
  // Made once outside the clock, so that the write stage does not include the conversion.
  const i2v::ConversionOutput output = i2v::RunConversion(raster, settings, preview);
  const double write = MedianMs(rounds, [&] {
    i2v::WriteFile(out, [&](const i2v::ByteSink& sink) { output.WriteResultText(sink); });
  });
  // The batch converter's road: the cells found as the rows are decoded.
  const double decodeCells = MedianMs(rounds, [&] {
    i2v::StreamedCodeLines streamed(settings);
    i2v::ReadPngRows(png, {}, streamed);
  });
  // Starts from the path and ends with the written file, so reading and writing are both inside
  // this time.
  const double whole = MedianMs(rounds, [&] {
    i2v::Preview p;
    const i2v::ConversionOutput o = i2v::Convert(i2v::PictureSource::File(path), {}, settings, p);
    i2v::WriteFile(out, [&](const i2v::ByteSink& sink) { o.WriteResultText(sink); });
  });
  // Has the same start and end as the run above, but the complete raster exists before the
  // conversion begins.
  const double wholeRaster = MedianMs(rounds, [&] {
    const i2v::FileBytes bytes = i2v::ReadFileBytes(path);
    i2v::Preview p;
    const i2v::ConversionOutput o = i2v::RunConversion(i2v::ReadPng(bytes.View()), settings, p);
    i2v::WriteFile(out, [&](const i2v::ByteSink& sink) { o.WriteResultText(sink); });
  });
  // A scratch file left behind is harmless: the next run writes over it.
  (void)std::remove(out.c_str());

  // Medians taken separately can cross through noise, so differences stop at 0: 10.2 against 9.8
  // ms gives 0.4, but 9.7 against 9.8 gives 0.
  const double follow = std::max(0.0, followed - isal);
  // The followed run covers both inflating and checking, so taking it from the one-thread decode
  // leaves the work on the rows.
  const double unfilter = std::max(0.0, decode1 - followed);
  std::printf("%-44s %8.2f ms\n", "read (as shipped)", read2);
  std::printf("%-44s %8.2f ms\n", "read (one pread, for reference)", read1);
  std::printf("%-44s %8.2f ms\n", "inflate, ISA-L", isal);
  std::printf("%-44s %8.2f ms\n", "inflate, zlib (for reference)", zlib);
  std::printf("%-44s %8.2f ms\n", "zlib-rules check, walking alone", check);
  std::printf("%-44s %8.2f ms\n", "zlib-rules check, following ISA-L", follow);
  std::printf("%-44s %8.2f ms\n", "unfilter/convert (one-thread decode - both)", unfilter);
  std::printf("%-44s %8.2f ms\n", "decode, ISA-L road, one thread", decode1);
  std::printf("%-44s %8.2f ms\n", "decode, zlib, two threads", decodeZlib2);
  std::printf("%-44s %8.2f ms\n", "decode as shipped (two threads)", decode2);
  std::printf("%-44s %8.2f ms\n", "cells", cells);
  // The conversion finds the cells itself, so their separately measured time is taken off to leave
  // the text.
  std::printf("%-44s %8.2f ms\n", "text (conversion - cells)", std::max(0.0, convert - cells));
  std::printf("%-44s %8.2f ms\n", "write", write);
  std::printf("%-44s %8.2f ms\n", "decode with the cells on the way", decodeCells);
  std::printf("%-44s %8.2f ms\n", "whole run in process, as the CLI runs it", whole);
  std::printf("%-44s %8.2f ms\n", "whole run through the raster (the window)", wholeRaster);
  return 0;
}
