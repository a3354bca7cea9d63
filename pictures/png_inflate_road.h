// The road a PNG's image data takes to pixels: ISA-L where it reads the
// stream as zlib does, a second thread that unfilters and converts while the
// first inflates, and zlib on one thread whenever a faster road gives up.
// Internal to the PNG reader; tests and benchmarks pick a road through
// pictures/png_reader_testing.h.
#pragma once

#include <cstdint>

#include "pictures/png_inflate.h"

namespace i2v {

// kFastestOneThread and kFastestTwoThreads take ISA-L where it reads the
// stream as zlib does (pictures/deflate_check.h), with rows unfiltered and
// converted on the same or on a second thread (pictures without interlacing
// only); kZlibTwoThreads is the second of these with zlib; kZlibOnly is zlib
// on one thread. Every failure on the first three is judged again by
// kZlibOnly, so all give the same pixels or the same error. kFastest, the
// product's road, is the fastest of them as measured: see
// InflateRoad::kProductInflater.
enum class PngInflateRoad {
  kFastest,
  kFastestOneThread,
  kFastestTwoThreads,
  kZlibTwoThreads,
  kZlibOnly,
};

namespace png {

struct FileLayout;
class RowDecoder;
class RowTarget;

class InflateRoad {
 public:
  // `layout` and `decoder` must outlive the road.
  InflateRoad(const FileLayout& layout, const RowDecoder& decoder, PngInflateRoad road);

  // Inflates the image data and decodes every row into `target`; returns
  // the inflater whose rows the target holds. Any failure on a fast road, of
  // the stream or of the rows, is judged again by zlib on one thread from
  // the start, so the verdict and the message are always that road's: a
  // PngError, or what the target's bands threw. Bands may come again from
  // the top when zlib decodes the picture once more.
  Inflater Decode(RowTarget& target) const;

  // Below this many filtered bytes starting the second thread costs more
  // than it saves.
  static constexpr std::uint64_t kTwoThreadsFrom = std::uint64_t{256} << 10;
  // The inflater of the product's road (PngInflateRoad::kFastest): ISA-L,
  // with the check following its bytes (bench/app/run_split shows the parts).
  static constexpr Inflater kProductInflater = Inflater::kIsal;

 private:
  // Every row on this thread, pass by pass.
  void DecodeOnOneThread(RowTarget& target, Inflater inflater) const;
  // A picture without interlacing inflated on this thread while a second
  // one unfilters and converts. Throws IsalGaveUp when either thread finds
  // anything wrong in the picture, and what the target's bands threw when
  // they did.
  void DecodeOnTwoThreads(RowTarget& target, Inflater inflater) const;

  const FileLayout& layout_;
  const RowDecoder& decoder_;
  PngInflateRoad road_;
};

}  // namespace png
}  // namespace i2v
