// Every icon and cursor file of the test data through ReadIco: the valid
// icons decode to the size of the entry we choose and, where a rendering
// exists, to its pixels composited over black; the rest fail with the
// message for their fault; none crashes.
#include <gtest/gtest.h>

#include <map>
#include <variant>

#include "bmp_support.h"
#include "engine/errors.h"
#include "pictures/bitmap_fault.h"
#include "pictures/errors.h"
#include "pictures/ico_reader.h"
#include "pictures/messages.h"
#include "pictures/png_fault.h"

namespace i2v {
namespace {

using testing::DataDir;
using testing::ReadFileBytes;

// The icon's own fault, or that of a chosen PNG-coded image.
using IconFault = std::variant<BitmapFault, PngFault>;

struct Failure {
  IconFault fault;
  std::string message;
};

// Files that must fail, with the fault and the message each one shows.
// clang-format off
const std::map<std::string, Failure> kFailures = {
    {"ico/dotnet-runtime-assets/invalid.ico", {BitmapFault::kTruncated, messages::kStreamReadError}},  // 0 bytes
    // 65535 planes (the first field checked) and 65535 bits per pixel.
    {"ico/dotnet-runtime-assets/overflowicon.ico", {BitmapFault::kBadPlanes, messages::kIconNotValid}},
    {"ico/pillow/deerstalker.cur", {BitmapFault::kNotAnIcon, messages::kIconNotValid}},
    {"ico/pillow/mask_1.cur", {BitmapFault::kNotAnIcon, messages::kIconNotValid}},
    {"ico/pillow/mask_L.cur", {BitmapFault::kNotAnIcon, messages::kIconNotValid}},
    {"ico/pillow/no_cursors.cur", {BitmapFault::kNotAnIcon, messages::kIconNotValid}},
    // Its bitmap header claims 65535 x 65535 in a file of a few hundred bytes.
    {"ico/pillow/decompression_bomb.ico", {BitmapFault::kTruncated, messages::kStreamReadError}},
    // An RLE4-compressed bitmap, which icons cannot hold.
    {"ico/image-rs/regression/crash-981fee302fe0fc543ee48292cc3d6ace7e97e633.ico",
     {BitmapFault::kBadIconImage, messages::kIconNotValid}},
    // Embedded PNGs whose patched IHDR (widths of 469762080 and 788529184)
    // no longer matches its CRC.
    {"ico/image-rs/regression/oom-0d0085eb7f66ea55d9119206235cd29e089b9140.ico",
     {PngFault::kCrcMismatch, messages::kPngCrcError}},
    {"ico/image-rs/regression/oom-ff076e7064c13ec1f8e2c5bbbfb7a77a08db2361.ico",
     {PngFault::kCrcMismatch, messages::kPngCrcError}},
    // Its largest image, a 256 x 256 PNG listed as 13 x 13, has a bad CRC.
    {"ico/dotnet-runtime-assets/pngwithheight_icon.ico", {PngFault::kCrcMismatch, messages::kPngCrcError}},
};
// clang-format on

TEST(IcoSuiteTest, EveryIconAndCursorOfTheManifestGetsItsOutcome) {
  std::size_t files = 0;
  std::size_t compared = 0;
  for (const auto& row : testing::ReadManifest()) {
    if (row.format != "ico" && row.format != "cur") continue;
    ++files;
    SCOPED_TRACE(row.path);
    const std::string bytes = ReadFileBytes(DataDir() / row.path);
    std::optional<Raster> raster;
    std::optional<IconFault> fault;
    std::string message;
    try {
      raster = ReadIco(bytes);
    } catch (const IcoError& e) {
      fault = e.Fault();
      message = e.what();
    } catch (const PngError& e) {
      fault = e.Fault();
      message = e.what();
    } catch (const PictureError& e) {
      message = e.what();
    } catch (const OutOfMemoryError& e) {
      message = e.what();
    }

    const auto failure = kFailures.find(row.path);
    if (failure != kFailures.end()) {
      EXPECT_FALSE(raster);
      EXPECT_EQ(fault, failure->second.fault) << message;
      EXPECT_EQ(message, failure->second.message);
      continue;
    }
    ASSERT_TRUE(raster) << message;
    EXPECT_EQ(std::to_string(raster->Width()), row.width);
    EXPECT_EQ(std::to_string(raster->Height()), row.height);

    const std::string name = std::filesystem::path(row.path).filename().string();
    const auto ref =
        testing::ReadReferencePng(DataDir() / "ico/image-rs/reference" / (name + ".png"));
    if (row.path.rfind("ico/image-rs/good/", 0) != 0 || !ref) continue;
    ++compared;
    ASSERT_EQ(ref->width, raster->Width());
    ASSERT_EQ(ref->height, raster->Height());
    std::size_t mismatches = 0;
    for (int y = 0; y < ref->height; ++y) {
      for (int x = 0; x < ref->width; ++x) {
        const std::uint8_t* p = &ref->rgba[(static_cast<std::size_t>(y) * ref->width + x) * 4];
        const auto over = [&](int c) { return (c * p[3] + 127) / 255; };
        const PackedColor expected = testing::Rgb(over(p[0]), over(p[1]), over(p[2]));
        if (raster->Pixel(x, y) != expected && mismatches++ < 3) {
          ADD_FAILURE() << "pixel (" << x << ", " << y << "): got " << std::hex
                        << raster->Pixel(x, y) << ", reference over black " << expected;
        }
      }
    }
    EXPECT_EQ(mismatches, 0u);
  }
  EXPECT_EQ(files, 48u);    // 44 icons and 4 cursors: the manifest was read
  EXPECT_EQ(compared, 9u);  // every rendering of image-rs/reference
}

}  // namespace
}  // namespace i2v
