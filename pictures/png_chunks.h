// The PNG chunk walk: signature, chunk lengths and CRCs, the header's
// fields, and the order of IHDR, PLTE, tRNS, IDAT and IEND. Internal to the
// PNG reader: it finds the first fault in the file's structure and collects
// what decoding the image data needs.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace i2v::png {

enum ColourType : int { kGrey = 0, kRgb = 2, kIndexed = 3, kGreyAlpha = 4, kRgbAlpha = 6 };

// IHDR's fields, checked: a colour type with a bit depth it allows, a size
// of 1 to 65535 each way, the only compression and filter methods there are.
struct Header {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int depth = 0;
  int colourType = 0;
  bool interlaced = false;
};

// Everything the chunk walk finds that decoding needs. The views point into
// the file's bytes.
struct FileLayout {
  Header header;
  std::string_view palette;  // PLTE data, 3 bytes an entry
  bool hasPalette = false;
  std::string_view transparency;            // tRNS data as stored
  std::vector<std::string_view> imageData;  // the IDAT run, in order
  std::uint64_t imageDataBytes = 0;
};

// Every chunk up to IEND is present, has a correct CRC and is one the reader
// knows or may skip; the image data is one consecutive run. Throws PngError
// with the first fault met, in file order.
FileLayout WalkChunks(std::string_view bytes);

}  // namespace i2v::png
