// Opening a picture file: the extension picks the reader before anything is
// opened, and the reader's kind decides what the picture holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "pictures/bitmap_fault.h"
#include "pictures/errors.h"
#include "pictures/file_io.h"
#include "pictures/gif_fault.h"
#include "pictures/jpeg_fault.h"
#include "pictures/metafile_fault.h"
#include "pictures/metafile_reader.h"
#include "pictures/picture.h"
#include "pictures/picture_limits.h"
#include "pictures/png_fault.h"
#include "pictures/webp_fault.h"
#include "tests/pictures/temp_folder.h"
#include "tests/support/run_program.h"
#include "tests/support/system_texts.h"

namespace i2v {
namespace {

// Binary mode keeps the bytes exactly as stored. A missing file is recorded as a non-fatal
// failure, and the function then returns an empty string, so the test goes on and may report
// follow-up failures.
std::string DataFile(const std::string& relative) {
  std::ifstream in(std::string(I2V_TEST_DATA_DIR) + "/" + relative, std::ios::binary);
  EXPECT_TRUE(in) << relative;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The binary PPM the test data gives as the expected raster of a PngSuite file.
Raster ReferenceRaster(const std::string& relative) {
  // The header is read as text and the pixels as raw bytes from the same stream, so the stream
  // must stay positioned exactly between the two.
  std::istringstream in(DataFile(relative));
  std::string magic;
  int width = 0, height = 0, maximum = 0;
  in >> magic >> width >> height >> maximum;
  // Formatted extraction stops right after the maximum value. The single whitespace byte that ends
  // the header has to be consumed here, or each channel would be read one byte off.
  in.get();
  Raster raster(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      unsigned char rgb[3];
      in.read(reinterpret_cast<char*>(rgb), 3);
      // Red goes into the low byte and blue into the third, so a pure red pixel becomes 0x0000FF
      // and a pure blue one 0xFF0000. The bytes are unsigned so that values above 127 do not
      // sign-extend into the other channels.
      raster.SetPixel(x, y, rgb[0] | rgb[1] << 8 | rgb[2] << 16);
    }
  }
  return raster;
}

// A 2 x 1 24-bit BMP: red, then blue.
std::string TwoPixelBmp() {
  // The sizes in the header add up as follows: pixels start at 14 + 40 = 54, a row of two 3-byte
  // pixels is padded from 6 to 8 bytes, and 54 + 8 gives the file size 62.
  std::string bytes("BM", 2);
  const unsigned char rest[] = {
      62, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0,   0,                 // size, reserved, offset
      40, 0, 0, 0, 2, 0, 0, 0, 1,  0, 0,   0,   1, 0, 24, 0,  // header, 2 x 1, 1 plane, 24 bits
      0,  0, 0, 0, 8, 0, 0, 0, 0,  0, 0,   0,   0, 0, 0,  0,
      0,  0, 0, 0, 0, 0, 0, 0, 0,  0, 255, 255, 0, 0, 0,  0};  // blue green red: red; blue; padding
  // The length is passed explicitly because the array is full of zero bytes, where a C string
  // append would stop.
  bytes.append(reinterpret_cast<const char*>(rest), sizeof rest);
  return bytes;
}

// Whether an error is the reader's own error type with the given fault: the
// fault must come through LoadPictureFile and ReadPicture, not only the text.
using FaultCheck = std::function<bool(const PictureError&)>;

// The caller names the error type and the fault's type is deduced from the argument. Naming both
// matters for bitmaps and icons, since BmpError and IcoError are each checked here against a
// BitmapFault value.
template <typename Error, typename Fault>
FaultCheck Is(Fault fault) {
  // The fault is captured by value because the returned check is stored in a table and runs long
  // after this call has ended.
  return [fault](const PictureError& error) {
    const auto* own = dynamic_cast<const Error*>(&error);
    // The null test comes first, so an error of another type gives false rather than a call
    // through a null pointer.
    return own != nullptr && own->Fault() == fault;
  };
}

class LoadPictureFileTest : public testing::TempFolder {
 protected:
  // Returns the path of the file just written, so the call can be nested directly inside
  // LoadPictureFile.
  std::string Place(const std::string& name, const std::string& bytes) const {
    Put(PathOf(name), bytes);
    return PathOf(name);
  }
};

TEST_F(LoadPictureFileTest, TheExtensionChoosesTheReader) {
  // The width and height are those expected of the picture itself; for rows that are not metafiles
  // the raster must have the same size.
  struct Case {
    const char* name;
    std::string file;
    std::string bytes;
    PictureKind kind;
    std::int32_t width, height;
  };
  // clang-format off
  const Case cases[] = {
      {"bitmap", "two.bmp", TwoPixelBmp(), PictureKind::Bitmap, 2, 1},
      {"zero_byte_bitmap_is_empty", "empty.bmp", "", PictureKind::Bitmap, 0, 0},
      {"png_in_capitals", "basn2c08.PNG", DataFile("pngsuite/basn2c08.png"), PictureKind::Png, 32, 32},
      {"jpg", "blocks.jpg", DataFile("photos/blocks_baseline.jpg"), PictureKind::Jpeg, 64, 32},
      {"jpeg_in_capitals", "blocks.JPEG", DataFile("photos/blocks_progressive.jpg"),
       PictureKind::Jpeg, 64, 32},
      {"jpe_turned_upright", "phone.jpe", DataFile("photos/exif_orientation_6.jpg"),
       PictureKind::Jpeg, 64, 32},
      {"gif_screen", "pattern.gif", DataFile("photos/pattern_on_screen.gif"), PictureKind::Gif,
       24, 16},
      {"webp_animated_canvas", "moving.webp", DataFile("photos/animated.webp"),
       PictureKind::WebP, 64, 32},
      {"icon_largest_entry", "icon.ico", DataFile("ico/dotnet-runtime-assets/48x48_multiple_entries_4bit.ico"),
       PictureKind::Icon, 48, 48},
      {"placeable_metafile", "drawing.wmf", DataFile("metafiles/pillow/drawing.wmf"), PictureKind::Metafile,
       110, 110},
      {"enhanced_metafile_in_capitals", "test.EMF", DataFile("metafiles/libgdiplus/test.emf"),
       PictureKind::Metafile, 99, 99},
      // Both metafile extensions reach one reader, which goes by the content.
      {"enhanced_metafile_named_wmf", "test.wmf", DataFile("metafiles/libgdiplus/test.emf"),
       PictureKind::Metafile, 99, 99},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Names the table row in any failure below, since all rows share the same assertion lines.
    SCOPED_TRACE(c.name);
    const Picture picture = LoadPictureFile(Place(c.file, c.bytes));
    EXPECT_EQ(picture.kind, c.kind);
    EXPECT_EQ(picture.width, c.width);
    EXPECT_EQ(picture.height, c.height);
    if (c.kind == PictureKind::Metafile) {
      // No drawer was handed over here: no pixels, as for an empty raster.
      EXPECT_FALSE(picture.HasRaster());
      EXPECT_TRUE(picture.raster.Empty());
    } else {
      // HasRaster is about whether the picture carries pixels at all, not about its area: the
      // zero-byte bitmap is expected to have a raster of 0 x 0.
      EXPECT_TRUE(picture.HasRaster());
      EXPECT_EQ(picture.raster.Width(), c.width);
      EXPECT_EQ(picture.raster.Height(), c.height);
    }
  }
}

TEST_F(LoadPictureFileTest, GivesTheReadersPixels) {
  const Picture bitmap = LoadPictureFile(Place("two.bmp", TwoPixelBmp()));
  // The two pixels differ in both red and blue, so swapped channels or a reversed row would each
  // show up here.
  EXPECT_EQ(bitmap.raster.Pixel(0, 0), 0x0000FF);
  EXPECT_EQ(bitmap.raster.Pixel(1, 0), 0xFF0000);

  const Picture png = LoadPictureFile(Place("basn2c08.png", DataFile("pngsuite/basn2c08.png")));
  const Raster expected = ReferenceRaster("reference/pngsuite/basn2c08.ppm");
  // The sizes are asserted first, with a fatal check, so that the loop below never asks the
  // decoded raster for a pixel outside it.
  ASSERT_EQ(png.raster.Width(), expected.Width());
  ASSERT_EQ(png.raster.Height(), expected.Height());
  for (std::int32_t y = 0; y < expected.Height(); ++y) {
    for (std::int32_t x = 0; x < expected.Width(); ++x) {
      // A fatal check ends the test at the first wrong pixel, instead of logging up to 32 x 32 =
      // 1024 failures for one decoding error.
      ASSERT_EQ(png.raster.Pixel(x, y), expected.Pixel(x, y)) << x << "," << y;
    }
  }
}

TEST_F(LoadPictureFileTest, AReaderRejectsAFileOfAnotherFormat) {
  const std::string png = DataFile("pngsuite/basn2c08.png");
  // Message and fault are held separately because a text can be too general to tell why a file was
  // refused. The two-byte "BM" row, for instance, must get past the signature and fail as
  // truncated.
  struct Case {
    const char* name;
    std::string file;
    std::string bytes;
    std::string message;
    FaultCheck fault;
  };
  // clang-format off
  const Case cases[] = {
      {"png_named_bmp", "picture.bmp", png, "Bitmap image is not valid",
       Is<BmpError>(BitmapFault::kNoBitmapSignature)},
      {"bitmap_named_png", "picture.png", TwoPixelBmp(),
       "The file being readed is not a valid \"Portable Network Graphics\" image because it contains "
       "an invalid header. This file may be corruped, try obtaining it again.",
       Is<PngError>(PngFault::kBadSignature)},
      {"bitmap_named_wmf", "picture.wmf", TwoPixelBmp(), "Metafile is not valid",
       Is<MetafileError>(MetafileFault::kNotRecognised)},
      {"png_named_emf", "picture.emf", png, "Metafile is not valid",
       Is<MetafileError>(MetafileFault::kNotRecognised)},
      {"short_bitmap", "short.bmp", "BM", "Stream read error", Is<BmpError>(BitmapFault::kTruncated)},
      {"cursor_named_ico", "cursor.ico", DataFile("ico/pillow/no_cursors.cur"), "Icon image is not valid",
       Is<IcoError>(BitmapFault::kNotAnIcon)},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      LoadPictureFile(Place(c.file, c.bytes));
      // Reached when nothing was thrown. It is non-fatal, so the remaining rows still run.
      ADD_FAILURE() << "no error";
    } catch (const PictureError& error) {
      EXPECT_EQ(error.what(), c.message);
      EXPECT_TRUE(c.fault(error)) << "rejected for another reason";
    }
  }
}

TEST_F(LoadPictureFileTest, TheExtensionIsCheckedBeforeTheFileIsOpened) {
  // None of the paths below is created. A row whose message speaks of the extension therefore
  // shows that the name was judged before any attempt to open the file, while the rows with a
  // known extension get as far as the system's own error.
  const std::string base = Utf8FromPath(folder_);
  // The extension is taken from the last path component, so the dot in "dir.png/missing" does not
  // count, and it is quoted in the letter case of the name. In the last row the message shows the
  // path with "none/.." already folded away.
  struct Case {
    const char* name;
    std::string path;
    std::string message;
  };
  // clang-format off
  const Case cases[] = {
      {"unknown_extension_of_missing_file", base + "/missing.tif",
       "Unknown picture file extension (.tif)"},
      {"spelled_as_in_the_name", base + "/missing.TiF", "Unknown picture file extension (.TiF)"},
      {"no_extension", base + "/missing", "Unknown picture file extension (.)"},
      {"dot_only_in_folder", base + "/dir.png/missing", "Unknown picture file extension (.)"},
      {"trailing_dot", base + "/missing.", "Unknown picture file extension (.)"},
      {"known_extension_of_missing_file", base + "/missing.bmp",
       "Cannot open file \"" + support::SystemPath(base + "/missing.bmp") + "\". " + support::Says().noSuchFile},
      {"known_extension_in_missing_folder", base + "/none/../none/missing.PNG",
       "Cannot open file \"" + support::SystemPath(base + "/none/missing.PNG") + "\". " +
           support::Says().noSuchFolder},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      LoadPictureFile(c.path);
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
      // The expected value is a std::string, so this compares the text and not the pointer that
      // what() returns.
      EXPECT_EQ(error.what(), c.message);
    }
  }
}

TEST(ReadPicture, TheKindDecidesNotTheContent) {
  // One set of valid bitmap bytes goes to several readers. Each must refuse it with its own error
  // type, which would not happen if the content were sniffed and sent to the bitmap reader.
  const std::string bitmap = TwoPixelBmp();
  const Picture asBitmap = ReadPicture(bitmap, PictureKind::Bitmap);
  EXPECT_EQ(asBitmap.kind, PictureKind::Bitmap);
  EXPECT_EQ(asBitmap.width, 2);
  EXPECT_THROW(ReadPicture(bitmap, PictureKind::Png), PngError);
  EXPECT_THROW(ReadPicture(bitmap, PictureKind::Metafile), MetafileError);
  EXPECT_THROW(ReadPicture(bitmap, PictureKind::Jpeg), JpegError);
  EXPECT_THROW(ReadPicture(bitmap, PictureKind::Gif), GifError);
  EXPECT_THROW(ReadPicture(bitmap, PictureKind::WebP), WebPError);
}

// The drawer a program hands over draws every metafile it reads: called with
// the file's bytes and a raster of the drawn size, its pixels become the
// picture's. The pixel limit weighs the drawn size.
std::string drawnBytes;
void FillWithRed(std::string_view bytes, Raster& into) {
  // Assigning to the string copies the bytes, so the test can compare them after the call without
  // depending on the lifetime of the view.
  drawnBytes = bytes;
  // Filling the raster to its own edges lets the test probe the last corner, (109, 109), to see
  // that the whole drawn area reached the picture.
  into.FillRect(0, 0, into.Width(), into.Height(), 0x0000FF);
}

TEST(ReadPicture, AHandedOverDrawerDrawsMetafiles) {
  const std::string wmf = DataFile("metafiles/pillow/drawing.wmf");
  // Without a drawer a metafile keeps its size and no pixels.
  const Picture undrawn = ReadPicture(wmf, PictureKind::Metafile);
  EXPECT_FALSE(undrawn.drawn);
  EXPECT_FALSE(undrawn.HasRaster());
  // The global must be empty on entry for this to hold. The test leaves it empty at its end, so a
  // repeated run in the same process still passes.
  EXPECT_EQ(drawnBytes, "");
  const Picture picture = ReadPicture(wmf, PictureKind::Metafile, ReadOptions({}, FillWithRed));
  EXPECT_EQ(drawnBytes, wmf);
  EXPECT_TRUE(picture.drawn);
  EXPECT_TRUE(picture.HasRaster());
  // Fatal, because the pixel at (109, 109) is read below and exists only if the raster is at least
  // 110 on each side.
  ASSERT_EQ(picture.raster.Width(), 110);
  ASSERT_EQ(picture.raster.Height(), 110);
  EXPECT_EQ(picture.width, 110);
  EXPECT_EQ(picture.raster.Pixel(109, 109), 0x0000FF);

  PictureLimits limits;
  // 110 * 110 is 12100 pixels, so a limit of 12099 must refuse the drawing by a single pixel. The
  // limit of exactly 12100 further down must accept it, which makes the limit inclusive.
  limits.maxPixels = std::uint64_t{110} * 110 - 1;
  EXPECT_THROW(ReadPicture(wmf, PictureKind::Metafile, ReadOptions(limits, FillWithRed)),
               PictureTooLargeError);
  limits.maxPixels = std::uint64_t{110} * 110;
  EXPECT_NO_THROW(ReadPicture(wmf, PictureKind::Metafile, ReadOptions(limits, FillWithRed)));

  // The drawer is never called for a file the checker rejects.
  drawnBytes.clear();
  EXPECT_THROW(
      ReadPicture("not a metafile at all", PictureKind::Metafile, ReadOptions({}, FillWithRed)),
      MetafileError);
  EXPECT_EQ(drawnBytes, "");
}

TEST(DrawnMetafileSize, TheLongerSideFitsIn4096KeepingTheAspect) {
  struct Case {
    MetafileSize own, drawn;
  };
  // clang-format off
  const Case cases[] = {
      {{4096, 4096}, {4096, 4096}},    // at the limit: its own size
      {{9921, 14031}, {2896, 4096}},   // an A4 page at 1200 dpi: 9921 * 4096 / 14031 = 2896.1
      {{14031, 9921}, {4096, 2896}},
      {{4097, 1}, {4096, 1}},
      {{100000, 1}, {4096, 1}},        // a thin side never vanishes
      {{8192, 6144}, {4096, 3072}},
      {{0, 5000}, {0, 4096}},
  };
  // clang-format on
  for (const Case& c : cases) {
    // The shorter side is scaled by 4096 over the longer one: 8192 x 6144 gives 6144 * 4096 / 8192
    // = 3072. For 100000 x 1 the quotient is about 0.04 and is raised to 1, but a side that is
    // zero to begin with stays zero.
    const MetafileSize drawn = DrawnMetafileSize(c.own);
    // The rows have no names, so the metafile's own size is printed to identify the failing one.
    EXPECT_EQ(drawn.width, c.drawn.width) << c.own.width << " x " << c.own.height;
    EXPECT_EQ(drawn.height, c.drawn.height) << c.own.width << " x " << c.own.height;
  }
}

}  // namespace
}  // namespace i2v
