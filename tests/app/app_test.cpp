// The shared road and what both front ends share: the code page, the error
// text rule, and one conversion from picture to result text.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/codepage.h"
#include "app/conversion.h"
#include "app/defaults.h"
#include "app/error_text.h"
#include "engine/errors.h"
#include "pictures/errors.h"
#include "pictures/file_io.h"

namespace i2v {
namespace {

TEST(CodePageTest, EveryByteSurvivesATripThroughUtf8) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const auto back = Utf8ToCp1251(Cp1251ToUtf8(all));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, all);
  EXPECT_EQ(Cp1251ToUtf8("\xC6\xE8\xB8\x88\xB9"), "Жиё€№");
}

TEST(CodePageTest, TextTheCodePageCannotHoldIsRefused) {
  struct Case {
    const char* name;
    std::string utf8;
    char32_t bad;
  };
  const Case cases[] = {
      {"a character outside the code page", "ok \xE4\xB8\xAD", U'\u4E2D'},
      {"a sequence cut off by the end", "ab\xD0", 0xFFFD},
      {"a lone continuation byte", "\x80", 0xFFFD},
      {"an overlong slash", "\xC0\xAF", 0xFFFD},
      {"a surrogate", "\xED\xA0\x80", 0xFFFD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char32_t bad = 0;
    EXPECT_FALSE(Utf8ToCp1251(c.utf8, &bad).has_value());
    EXPECT_EQ(bad, c.bad);
  }
}

TEST(ErrorTextTest, AFullStopFollowsALastByteAboveTheDot) {
  struct Case {
    const char* message;
    const char* shown;
  };
  const Case cases[] = {
      {"Division by zero", "Division by zero."},
      {"No argument for format '%d'", "No argument for format '%d'"},
      {"Stream read error.", "Stream read error."},
      {"(crc error)", "(crc error)"},
      {"ends with a slash/", "ends with a slash/."},
      {"", ""},
      {"Cyrillic \xC6", "Cyrillic \xC6."},
  };
  for (const Case& c : cases) EXPECT_EQ(WithFullStop(c.message), c.shown) << c.message;
}

TEST(ErrorTextTest, EachKindOfErrorReadsInUtf8) {
  struct Case {
    const char* name;
    std::exception_ptr error;
    std::string shown;
  };
  // clang-format off
  const Case cases[] = {
      {"a file error quotes its path as the file system's bytes",
       std::make_exception_ptr(FileError("Cannot open file \"/tmp/\xD0\x9F.bmp\". No such file or directory")),
       "Cannot open file \"/tmp/\xD0\x9F.bmp\". No such file or directory."},
      {"a picture error passes unchanged",
       std::make_exception_ptr(PictureError("Unknown picture file extension (.\xD0\xB6)")),
       "Unknown picture file extension (.\xD0\xB6)"},
      {"an engine error is Windows-1251 text",
       std::make_exception_ptr(LineFormatError("Format '%\xC6' invalid or incompatible with argument")),
       "Format '%\xD0\x96' invalid or incompatible with argument."},
      {"a failed allocation", std::make_exception_ptr(std::bad_alloc()), "Out of memory."},
      {"the engine's own refusal", std::make_exception_ptr(OutOfMemoryError()), "Out of memory."},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(UserMessage(c.error), c.shown) << c.name;
}

ConversionSettings DefaultSettings() {
  ConversionSettings settings;
  settings.CellWidth = defaults::kCellWidth;
  settings.CellHeight = defaults::kCellHeight;
  settings.SamplingMode = SamplingMode::Selection;
  settings.LineTemplate = defaults::kLineTemplate;
  settings.LineBreakText = defaults::kLineBreakText;
  settings.LocationTemplate = defaults::LocationTemplateLines();
  return settings;
}

TEST(ConversionRoad, A16x24BitmapGivesThirteenLinesWithTheGeneratedOnesInPlaceOfTheMarker) {
  Raster source(16, 24);
  source.FillRect(8, 0, 8, 12, 0xFFFFFF);  // top right cell white, the rest black
  Preview preview;
  const ConversionOutput output = RunConversion(source, DefaultSettings(), preview);
  const std::string text = output.ResultText();
  const std::vector<std::string> lines = CutTemplateLines(text);
  ASSERT_EQ(lines.size(), 13u);
  const std::vector<std::string> generated(lines.begin() + 3, lines.begin() + 9);
  EXPECT_EQ(generated, (std::vector<std::string>{
                           "txtcolor=0; p(char(160));", "txtcolor=240; p(char(160));", "pln \"\"",
                           "txtcolor=0; p(char(160));", "txtcolor=0; p(char(160));", "pln \"\""}));
  EXPECT_EQ(lines[2], "function char(i) return string.char(i) end;");
  EXPECT_EQ(lines[9], "else");
  // CR LF after every line, the last one too, and nothing else in between.
  EXPECT_EQ(text.substr(text.size() - 6), "endl\r\n");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 13);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 13);
  // The pieces handed to a sink make the same bytes.
  std::string pieces;
  output.WriteResultText([&](std::string_view piece) { pieces.append(piece); });
  EXPECT_EQ(pieces, text);
  const LargeBuffer buffer = output.ResultTextBuffer();
  ASSERT_EQ(output.ResultSize(), text.size());
  EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(buffer.data()), text.size()), text);
  EXPECT_EQ(preview.Width(), 16);
  EXPECT_EQ(preview.Pixel(15, 0), 0xFFFFFF);
}

TEST(ConversionRoad, AFailedRunLeavesThePreviewResizedAndThrows) {
  Raster source(32, 20);
  ConversionSettings settings = DefaultSettings();
  settings.CellHeight = 0;
  Preview preview;
  EXPECT_THROW(RunConversion(source, settings, preview), ConversionError);
  EXPECT_EQ(preview.Width(), 32);
  EXPECT_EQ(preview.Height(), 20);

  settings = DefaultSettings();
  settings.LineTemplate = "%s";  // without glyph matching there is no %s argument
  EXPECT_THROW(RunConversion(source, settings, preview), LineFormatError);
}

TEST(ConversionRoad, APictureWithoutPixelsConvertsAsAnEmptyBitmap) {
  Picture metafile;
  metafile.kind = PictureKind::Metafile;
  metafile.width = 40;
  metafile.height = 30;
  const Raster& raster = TakeAsRaster(metafile);
  EXPECT_TRUE(raster.Empty());
  EXPECT_EQ(metafile.kind, PictureKind::Bitmap);
  EXPECT_EQ(metafile.width, 0);
  EXPECT_EQ(metafile.height, 0);

  Preview preview;
  const ConversionOutput output = RunConversion(raster, DefaultSettings(), preview);
  // No cells: the template without its marker line.
  const std::vector<std::string> lines = CutTemplateLines(output.ResultText());
  std::vector<std::string> expected = defaults::LocationTemplateLines();
  expected.erase(expected.begin() + 3);
  EXPECT_EQ(lines, expected);
  EXPECT_TRUE(preview.Empty());
}

TEST(ConversionRoad, ABitmapKeepsItsPixels) {
  Picture picture;
  picture.kind = PictureKind::Png;
  picture.raster = Raster(3, 2);
  picture.raster.SetPixel(2, 1, 0x123456);
  picture.width = 3;
  picture.height = 2;
  const Raster& raster = TakeAsRaster(picture);
  EXPECT_EQ(&raster, &picture.raster);
  EXPECT_EQ(raster.Pixel(2, 1), 0x123456);
}

// Convert decodes PNG files as it converts them; it must give
// what opening the picture and converting its raster gives: text, preview
// and error, with the picture's errors before the conversion's.
struct RoadResult {
  std::optional<std::string> text;
  std::string error;
  Raster preview;
};

// The text or error of `convert`, and the preview it left.
RoadResult Through(const std::function<ConversionOutput(Preview&)>& convert) {
  RoadResult r;
  Preview preview;
  try {
    r.text = convert(preview).ResultText();
  } catch (const std::exception& e) {
    r.error = e.what();
  }
  r.preview = preview.ToRaster();
  return r;
}

RoadResult ThroughPicture(const std::string& path, const ConversionSettings& settings) {
  return Through([&](Preview& preview) {
    Picture picture = LoadPictureFile(path);
    return RunConversion(TakeAsRaster(picture), settings, preview);
  });
}

RoadResult ThroughFile(const std::string& path, const ConversionSettings& settings) {
  return Through([&](Preview& preview) {
    return Convert(PictureSource::File(path), PictureLimits{}, settings, preview);
  });
}

// Convert with the text handed on as it is made: what it hands, or its
// error; a run that fails must have handed nothing.
RoadResult ThroughHandedText(const PictureSource& source, const ConversionSettings& settings,
                             int* pieces = nullptr) {
  std::string handed;
  int count = 0;
  RoadResult r = Through([&](Preview& preview) {
    return Convert(source, PictureLimits{}, settings, preview, {}, [&](std::string_view piece) {
      handed.append(piece);
      ++count;
    });
  });
  if (r.text) {
    EXPECT_EQ(*r.text, "") << "the output of a run that hands its text on holds nothing";
    r.text = handed;
  } else {
    EXPECT_EQ(handed, "") << "a failed run handed text before its error";
  }
  if (pieces != nullptr) *pieces = count;
  return r;
}

TEST(ConversionRoad, PicturesDecodedAsTheyConvertGiveWhatTheirRasterGives) {
  const std::string suite = std::string(I2V_TEST_DATA_DIR) + "/pngsuite/";
  const std::string bmp = std::string(I2V_TEST_DATA_DIR) + "/bmpsuite/g/rgb24.bmp";
  ASSERT_TRUE(std::filesystem::exists(bmp));
  struct Case {
    const char* name;
    std::string file;
    std::int32_t cellWidth, cellHeight;
    std::string lineTemplate;
    bool converts;
  };
  // clang-format off
  const Case cases[] = {
      {"plain RGB", suite + "basn2c08.png", 3, 5, defaults::kLineTemplate, true},
      {"interlaced, 1 x 1 cells", suite + "basi3p04.png", 1, 1, defaults::kLineTemplate, true},
      {"negative cell width", suite + "basn0g08.png", -3, 5, defaults::kLineTemplate, true},
      {"zero cell height: the settings' error", suite + "basn0g08.png", 8, 0,
       defaults::kLineTemplate, false},
      {"a broken picture's error before the template's", suite + "xcsn0g01.png", 4, 4, "%s",
       false},
      {"the template's error", suite + "basn0g08.png", 4, 4, "%s", false},
      {"a bitmap takes the whole raster", bmp, 4, 4, defaults::kLineTemplate, true},
      {"a missing file", suite + "missing.png", 4, 4, defaults::kLineTemplate, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConversionSettings settings = DefaultSettings();
    settings.CellWidth = c.cellWidth;
    settings.CellHeight = c.cellHeight;
    settings.LineTemplate = c.lineTemplate;
    const RoadResult expected = ThroughPicture(c.file, settings);
    const RoadResult got = ThroughFile(c.file, settings);
    EXPECT_EQ(expected.text.has_value(), c.converts) << expected.error;
    EXPECT_EQ(got.text, expected.text);
    EXPECT_EQ(got.error, expected.error);
    // The same text handed on as it is made, read from the file or from
    // its bytes.
    const FileBytes bytes = c.converts ? ReadFileBytes(c.file) : FileBytes();
    const PictureKind kind = FindFormat(ExtensionOf(c.file))->kind;
    const RoadResult fromFile = ThroughHandedText(PictureSource::File(c.file), settings);
    const RoadResult fromBytes =
        c.converts ? ThroughHandedText(PictureSource::Bytes(bytes.View(), kind), settings)
                   : ThroughHandedText(PictureSource::File(c.file), settings);
    for (const RoadResult* result : {&got, &fromFile, &fromBytes}) {
      EXPECT_EQ(result->text, expected.text);
      EXPECT_EQ(result->error, expected.error);
      EXPECT_EQ(result->preview.Width(), expected.preview.Width());
      ASSERT_EQ(result->preview.Height(), expected.preview.Height());
      for (std::int32_t y = 0; y < result->preview.Height(); ++y) {
        ASSERT_TRUE(std::equal(result->preview.Row(y),
                               result->preview.Row(y) + result->preview.Width(),
                               expected.preview.Row(y)))
            << "preview row " << y;
      }
    }
  }
  // The broken picture's error is the picture's own.
  ConversionSettings settings = DefaultSettings();
  settings.LineTemplate = "%s";
  EXPECT_NE(ThroughFile(suite + "xcsn0g01.png", settings).error,
            ThroughFile(suite + "basn0g08.png", settings).error);
  EXPECT_TRUE(ConvertsAsDecoded(PictureKind::Png, DefaultSettings()));
  EXPECT_FALSE(ConvertsAsDecoded(PictureKind::Bitmap, DefaultSettings()));
}

// A picture of `width` x `height` pixels whose colours change from pixel to pixel.
Picture VariedPicture(std::int32_t width, std::int32_t height) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.raster = Raster(width, height);
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      picture.raster.Row(y)[x] = static_cast<PackedColor>((x * 0x010305 + y * 0x070301) & 0xFFFFFF);
    }
  }
  return picture;
}

TEST(ConversionRoad, TextHandedOnBandByBandIsTheTextKept) {
  // 480 x 300 pixels at 1 x 1 cells: 144,000 cells, three bands of lines.
  struct Case {
    const char* name;
    SamplingMode mode;
    std::vector<std::string> templateLines;
  };
  const Case cases[] = {
      {"selection, default template", SamplingMode::Selection, defaults::LocationTemplateLines()},
      {"perceptual with the ordered mixing, marker first", SamplingMode::Perceptual, {"*", "tail"}},
      {"summing, no marker: the lines are dropped", SamplingMode::Summing, {"head", "tail"}},
      {"marker alone", SamplingMode::Selection, {"*"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConversionSettings settings = DefaultSettings();
    settings.CellWidth = 1;
    settings.CellHeight = 1;
    settings.SamplingMode = c.mode;
    settings.LocationTemplate = c.templateLines;
    Picture picture = VariedPicture(480, 300);
    const RoadResult kept = Through([&](Preview& preview) {
      return Convert(PictureSource::Held(picture), PictureLimits{}, settings, preview);
    });
    ASSERT_TRUE(kept.text.has_value()) << kept.error;
    int pieces = 0;
    const RoadResult handed = ThroughHandedText(PictureSource::Held(picture), settings, &pieces);
    EXPECT_EQ(handed.text, kept.text);
    ASSERT_EQ(handed.preview.Height(), kept.preview.Height());
    ASSERT_EQ(handed.preview.Width(), kept.preview.Width());
    for (std::int32_t y = 0; y < kept.preview.Height(); ++y) {
      ASSERT_TRUE(std::equal(handed.preview.Row(y), handed.preview.Row(y) + kept.preview.Width(),
                             kept.preview.Row(y)));
    }
    if (c.templateLines == std::vector<std::string>{"*"}) {
      EXPECT_EQ(pieces, 3) << "a piece a band";
    }
  }
}

TEST(ConversionRoad, AResultTooLargeToHoldIsRefusedBeforeTheRun) {
  // 2 x 1 pixels at 1 x 1 cells, "%d" (the longest code, 240, is 3 bytes):
  // two cell lines of 5 bytes with CR LF, an empty row-end line of 2, the
  // marker line of 3, and 4 bytes of preview for each of the 2 cells: 23.
  ConversionSettings settings = DefaultSettings();
  settings.CellWidth = 1;
  settings.CellHeight = 1;
  settings.LineTemplate = "%d";
  settings.LineBreakText = "";
  settings.LocationTemplate = {"*"};
  EXPECT_NO_THROW(CheckKeptResultFits(2, 1, settings, 23));
  try {
    CheckKeptResultFits(2, 1, settings, 22);
    ADD_FAILURE() << "not refused";
  } catch (const NotEnoughMemoryError& e) {
    EXPECT_STREQ(
        e.what(),
        "Not enough memory for the result: it may take up to 1 MB, and 0 MB are available");
  }
  struct Case {
    const char* name;
    std::int32_t width, height, cellWidth, cellHeight;
    const char* lineTemplate;
    std::uint64_t needed;
  };
  const Case cases[] = {
      // "%*:d" fails at every code above 1: only code 0 ("0", 1 byte) is made.
      {"codes that fail to format count for nothing", 2, 1, 1, 1, "%*:d", 2 * 3 + 2 + 3 + 8},
      {"a zero cell size makes no lines", 2, 1, 0, 1, "%d", 3},
      {"cells wider than the picture: rows of no cells, each with its row-end line", 2, 1, 3, 1,
       "%d", 2 + 3},
      {"cells taller than the picture: no rows", 2, 1, 1, 2, "%d", 3},
      // 4096 x 4096 at 1 x 1 with the default line: 29 bytes a cell.
      {"a large picture", 4096, 4096, 1, 1, defaults::kLineTemplate,
       4096ull * 4096 * (29 + 4) + 4096ull * 2 + 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings.CellWidth = c.cellWidth;
    settings.CellHeight = c.cellHeight;
    settings.LineTemplate = c.lineTemplate;
    EXPECT_NO_THROW(CheckKeptResultFits(c.width, c.height, settings, c.needed));
    EXPECT_THROW(CheckKeptResultFits(c.width, c.height, settings, c.needed - 1),
                 NotEnoughMemoryError);
  }
}

}  // namespace
}  // namespace i2v
