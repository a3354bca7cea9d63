// The metafile player: every valid test metafile draws at its own size, the
// two files with Windows renderings match them, the coordinate rules
// (frame and drawn extent fill the raster, arc direction), and files that
// are hostile or broken byte by byte.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "metafile_player/metafile_player.h"
#include "pictures/errors.h"
#include "pictures/metafile_reader.h"
#include "pictures/picture.h"

namespace i2v {
namespace {

std::string DataFile(const std::string& name) {
  std::ifstream in(std::string(I2V_TEST_DATA_DIR) + "/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// ---------------------------------------------------------------------------
// Files built in code.

void Put32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i) & 0xFF);
}
void Put16(std::string& s, std::uint16_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}
void PutFloat(std::string& s, float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, 4);
  Put32(s, bits);
}

constexpr std::uint32_t kStock = 0x80000000u;
constexpr std::uint32_t kNullPen = kStock | 8;
constexpr std::uint32_t kRed = 0x0000FF;  // COLORREF 0x00BBGGRR
constexpr std::uint32_t kBlue = 0xFF0000;

// An enhanced metafile of width x height pixels: its recording device has
// 10 pixels per millimetre (1000 pixels over 100 mm), its frame covers
// width x height of them, and logical units are device pixels (MM_TEXT).
class Emf {
 public:
  Emf& Record(std::uint32_t type, std::initializer_list<std::int32_t> fields) {
    std::string body;
    for (std::int32_t f : fields) Put32(body, static_cast<std::uint32_t>(f));
    return Raw(type, body);
  }
  Emf& Raw(std::uint32_t type, const std::string& body) {
    Put32(records_, type);
    Put32(records_, static_cast<std::uint32_t>(8 + body.size()));
    records_ += body;
    return *this;
  }
  // A solid brush in slot `slot`, selected, and no pen.
  Emf& SolidBrush(std::uint32_t slot, std::uint32_t color) {
    Record(39, {static_cast<std::int32_t>(slot), 0, static_cast<std::int32_t>(color), 0});
    Record(37, {static_cast<std::int32_t>(slot)});
    return Record(37, {static_cast<std::int32_t>(kNullPen)});
  }
  Emf& Rectangle(int left, int top, int right, int bottom) {
    return Record(43, {left, top, right, bottom});
  }
  std::string Build(int width, int height) const {
    std::string file;
    Put32(file, 1);
    Put32(file, 88);
    for (int v : {0, 0, width - 1, height - 1}) Put32(file, static_cast<std::uint32_t>(v));
    for (int v : {0, 0, width * 10, height * 10}) Put32(file, static_cast<std::uint32_t>(v));
    Put32(file, 0x464D4520);  // " EMF"
    Put32(file, 0x10000);
    const std::string eof = [] {
      std::string r;
      for (std::uint32_t v : {14u, 20u, 0u, 16u, 20u}) Put32(r, v);
      return r;
    }();
    Put32(file, static_cast<std::uint32_t>(88 + records_.size() + eof.size()));
    Put32(file, 0);   // nRecords
    Put16(file, 16);  // nHandles
    Put16(file, 0);
    for (int i = 0; i < 3; ++i) Put32(file, 0);  // description, palette
    for (int v : {1000, 1000, 100, 100}) Put32(file, static_cast<std::uint32_t>(v));
    return file + records_ + eof;
  }

 private:
  std::string records_;
};

// A placeable metafile whose header box is (0, 0)-(box, box) at 96 units per
// inch, so its own size is box x box pixels.
class Wmf {
 public:
  Wmf& Record(std::uint16_t function, std::initializer_list<std::int16_t> params) {
    Put32(records_, static_cast<std::uint32_t>(3 + params.size()));
    Put16(records_, function);
    for (std::int16_t p : params) Put16(records_, static_cast<std::uint16_t>(p));
    return *this;
  }
  std::string Build(std::int16_t box) const {
    std::string file;
    Put32(file, 0x9AC6CDD7);
    for (std::int16_t v :
         {std::int16_t{0}, std::int16_t{0}, std::int16_t{0}, box, box, std::int16_t{96}}) {
      Put16(file, static_cast<std::uint16_t>(v));
    }
    Put32(file, 0);
    std::uint16_t checksum = 0;
    for (std::size_t i = 0; i < 20; i += 2) {
      checksum ^= static_cast<std::uint16_t>(static_cast<unsigned char>(file[i]) |
                                             static_cast<unsigned char>(file[i + 1]) << 8);
    }
    Put16(file, checksum);
    // METAHEADER: disk metafile, 9 words, version 0x300, size, 8 objects.
    Put16(file, 2);
    Put16(file, 9);
    Put16(file, 0x300);
    Put32(file, 0);
    Put16(file, 8);
    Put32(file, 0);
    Put16(file, 0);
    std::string eof;
    Put32(eof, 3);
    Put16(eof, 0);
    return file + records_ + eof;
  }

 private:
  std::string records_;
};

// Draws a file through the picture readers with the player handed over,
// as the programs do.
Picture Draw(const std::string& bytes) {
  return ReadPicture(
      bytes, PictureKind::Metafile,
      ReadOptions({}, [](std::string_view b, Raster& into) { DrawMetafile(b, into); }));
}

Raster DrawAt(const std::string& bytes, int width, int height, MetafileDrawOptions options = {}) {
  Raster raster(width, height);
  DrawMetafile(bytes, raster, options);
  return raster;
}

int CountOf(const Raster& r, PackedColor c) {
  int n = 0;
  for (int y = 0; y < r.Height(); ++y)
    for (int x = 0; x < r.Width(); ++x) n += r.Pixel(x, y) == c;
  return n;
}

// ---------------------------------------------------------------------------

TEST(MetafilePlayer, EveryValidTestFileDrawsSomethingAtItsOwnSize) {
  const char* files[] = {
      "metafiles/dotnet-runtime-assets/milkmateya01.emf",
      "metafiles/dotnet-runtime-assets/telescope_01.wmf",
      "metafiles/imagemagick/clock.wmf",
      "metafiles/imagemagick/wizard.wmf",
      "metafiles/libgdiplus/test.emf",
      "metafiles/libgdiplus/test.wmf",
      "metafiles/pillow/drawing.emf",
      "metafiles/pillow/drawing.wmf",
  };
  for (const char* name : files) {
    SCOPED_TRACE(name);
    const std::string bytes = DataFile(name);
    const MetafileSize own = ReadMetafile(bytes);
    const Picture picture = Draw(bytes);
    ASSERT_TRUE(picture.drawn);
    EXPECT_EQ(picture.raster.Width(), own.width);
    EXPECT_EQ(picture.raster.Height(), own.height);
    // What the records paint is the same over black and over white (black
    // lines included); at least a fiftieth of the picture is.
    MetafileDrawOptions onWhite;
    onWhite.background = 0xFFFFFF;
    const Raster overWhite = DrawAt(bytes, own.width, own.height, onWhite);
    int painted = 0;
    for (int y = 0; y < own.height; ++y)
      for (int x = 0; x < own.width; ++x)
        painted += picture.raster.Pixel(x, y) == overWhite.Pixel(x, y);
    EXPECT_GT(painted, own.width * own.height / 50);
  }
}

// Windows' renderings of the two drawings (a red disc with a black rim, on
// white) were made at other sizes than the drawings' own. The player draws
// at any size (the frame or the drawn extent fills the raster), so it draws
// at theirs: resampling either picture would blur the one-pixel rim into
// grey. At most 3 % of the pixels may differ by more than 64 in a channel.
TEST(MetafilePlayer, MatchesTheWindowsRenderings) {
  struct Case {
    const char* file;
    const char* rendering;
  };
  const Case cases[] = {
      {"metafiles/pillow/drawing.wmf", "metafiles/pillow/drawing_wmf_ref.png"},  // 82, own 110
      {"metafiles/pillow/drawing.emf", "metafiles/pillow/drawing_emf_ref.png"},  // 1625, own 1370
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    QImage theirs;
    ASSERT_TRUE(
        theirs.load(QString::fromStdString(std::string(I2V_TEST_DATA_DIR) + "/" + c.rendering)));
    theirs = theirs.convertToFormat(QImage::Format_RGB32);
    MetafileDrawOptions onWhite;
    onWhite.background = 0xFFFFFF;
    const Raster ours = DrawAt(DataFile(c.file), theirs.width(), theirs.height(), onWhite);
    int off = 0;
    for (int y = 0; y < ours.Height(); ++y) {
      for (int x = 0; x < ours.Width(); ++x) {
        const PackedColor a = ours.Pixel(x, y);
        const QColor b = theirs.pixelColor(x, y);
        off += std::max({std::abs(static_cast<int>(a & 0xFF) - b.red()),
                         std::abs(static_cast<int>(a >> 8 & 0xFF) - b.green()),
                         std::abs(static_cast<int>(a >> 16 & 0xFF) - b.blue())}) > 64;
      }
    }
    EXPECT_LE(off, ours.Width() * ours.Height() * 3 / 100) << off << " pixels off";
  }
}

TEST(MetafilePlayer, TheFrameFillsTheRasterAtAnySize) {
  // A red rectangle over the right half of a 20 x 10 frame.
  const std::string emf = Emf().SolidBrush(1, kRed).Rectangle(10, 0, 20, 10).Build(20, 10);
  for (const auto& [w, h] : {std::pair{20, 10}, std::pair{40, 20}, std::pair{10, 5}}) {
    SCOPED_TRACE(w);
    const Raster r = DrawAt(emf, w, h);
    EXPECT_EQ(r.Pixel(w / 4, h / 2), 0);
    EXPECT_EQ(r.Pixel(3 * w / 4, h / 2), static_cast<PackedColor>(kRed));
  }
}

TEST(MetafilePlayer, APlaceableMetafilesDrawnExtentFillsTheRaster) {
  // A blue square at (30, 30)-(60, 60) in a 100-unit box: the only thing
  // drawn, so it fills the whole 100 x 100 raster.
  const std::string wmf = Wmf()
                              .Record(0x02FC, {0, static_cast<std::int16_t>(kBlue & 0xFFFF),
                                               static_cast<std::int16_t>(kBlue >> 16), 0})
                              .Record(0x012D, {0})
                              .Record(0x02FA, {5, 0, 0, 0, 0})  // PS_NULL pen in slot 1
                              .Record(0x012D, {1})
                              .Record(0x041B, {60, 60, 30, 30})  // bottom, right, top, left
                              .Build(100);
  const Picture picture = Draw(wmf);
  ASSERT_EQ(picture.raster.Width(), 100);
  EXPECT_EQ(CountOf(picture.raster, static_cast<PackedColor>(kBlue)), 100 * 100);
}

TEST(MetafilePlayer, PiesRunCounterClockwiseUnlessTheDirectionSaysOtherwise) {
  // A pie in (0, 0)-(40, 40) from the radial to the right to the one at the
  // top: counter-clockwise that is the upper right quarter; clockwise, the
  // other three.
  const auto pie = [](bool clockwise) {
    Emf emf;
    emf.SolidBrush(1, kRed);
    if (clockwise) emf.Record(57, {2});  // AD_CLOCKWISE
    emf.Record(47, {0, 0, 40, 40, 40, 20, 20, 0});
    return DrawAt(emf.Build(40, 40), 40, 40);
  };
  const Raster ccw = pie(false);
  EXPECT_EQ(ccw.Pixel(28, 12), static_cast<PackedColor>(kRed));  // upper right
  EXPECT_EQ(ccw.Pixel(12, 12), 0);
  EXPECT_EQ(ccw.Pixel(12, 28), 0);
  EXPECT_EQ(ccw.Pixel(28, 28), 0);
  const Raster cw = pie(true);
  EXPECT_EQ(cw.Pixel(28, 12), 0);
  EXPECT_EQ(cw.Pixel(12, 12), static_cast<PackedColor>(kRed));
  EXPECT_EQ(cw.Pixel(12, 28), static_cast<PackedColor>(kRed));
  EXPECT_EQ(cw.Pixel(28, 28), static_cast<PackedColor>(kRed));
}

TEST(MetafilePlayer, PenWidthsScaleWithTheMapping) {
  // A 10x mapping (MM_ANISOTROPIC, window 20 x 20 onto viewport 200 x 200)
  // and red lines across it with pens of widths 0 to 3: a width is in
  // logical units, so 1 is ten pixels; only 0 is one pixel whatever the
  // mapping.
  const int widths[] = {0, 1, 2, 3};
  const int expected[] = {1, 10, 20, 30};
  Emf emf;
  emf.Record(17, {8}).Record(9, {20, 20}).Record(11, {200, 200});
  for (int i = 0; i < 4; ++i) {
    const int y = 3 + 5 * i;
    emf.Record(38, {i + 1, 0, widths[i], 0, static_cast<std::int32_t>(kRed)})  // CREATEPEN
        .Record(37, {i + 1})
        .Record(27, {2, y})    // MOVETOEX
        .Record(54, {18, y});  // LINETO
  }
  const Raster r = DrawAt(emf.Build(200, 200), 200, 200);
  for (int i = 0; i < 4; ++i) {
    int thickness = 0;
    for (int y = (3 + 5 * i) * 10 - 24; y <= (3 + 5 * i) * 10 + 24; ++y) {
      thickness += r.Pixel(100, y) == static_cast<PackedColor>(kRed);
    }
    EXPECT_EQ(thickness, expected[i]) << "pen width " << widths[i];
  }
}

TEST(MetafilePlayer, PlaceablePenWidthsScaleWithTheMapping) {
  // The same in a placeable metafile: a blue square fills the 20 x 20
  // logical units, and so the raster, at 10 pixels a unit; red lines of
  // widths 0, 1 and 2 across it.
  Wmf wmf;
  wmf.Record(0x0103, {8})          // SETMAPMODE: MM_ANISOTROPIC
      .Record(0x020C, {20, 20})    // SETWINDOWEXT
      .Record(0x020E, {200, 200})  // SETVIEWPORTEXT
      .Record(0x02FC, {0, static_cast<std::int16_t>(kBlue & 0xFFFF),
                       static_cast<std::int16_t>(kBlue >> 16), 0})  // brush, slot 0
      .Record(0x012D, {0})
      .Record(0x02FA, {5, 0, 0, 0, 0})  // PS_NULL pen, slot 1
      .Record(0x012D, {1})
      .Record(0x041B, {20, 20, 0, 0});  // RECTANGLE: bottom, right, top, left
  const int expected[] = {1, 10, 20};
  for (std::int16_t width = 0; width < 3; ++width) {
    const auto y = static_cast<std::int16_t>(5 + 5 * width);
    wmf.Record(0x02FA,
               {0, width, 0, static_cast<std::int16_t>(kRed & 0xFFFF), 0})  // slot 2 + width
        .Record(0x012D, {static_cast<std::int16_t>(2 + width)})
        .Record(0x0214, {y, 2})    // MOVETO: y, x
        .Record(0x0213, {y, 18});  // LINETO
  }
  const Raster r = DrawAt(wmf.Build(200), 200, 200);
  for (int width = 0; width < 3; ++width) {
    int thickness = 0;
    for (int y = (5 + 5 * width) * 10 - 24; y <= (5 + 5 * width) * 10 + 24; ++y) {
      thickness += r.Pixel(100, y) == static_cast<PackedColor>(kRed);
    }
    EXPECT_EQ(thickness, expected[width]) << "pen width " << width;
  }
}

TEST(MetafilePlayer, ADarkDrawingIsDrawnAgainOnAWhitePage) {
  struct Case {
    const char* name;
    std::function<void(Emf&)> records;
    PackedColor corner;  // what the records leave: the page
    PackedColor middle;  // what they paint there
  };
  const Case cases[] = {
      // Black line art: a black frame of 2-pixel lines round an unpainted page.
      {"black line art",
       [](Emf& emf) {
         emf.SolidBrush(1, 0x000000);
         emf.Rectangle(20, 20, 80, 80).SolidBrush(2, 0x010101).Rectangle(22, 22, 78, 78);
       },
       0xFFFFFF, 0x010101},
      // Colour in more than 1 % of the picture: kept on black.
      {"a coloured drawing", [](Emf& emf) { emf.SolidBrush(1, kRed).Rectangle(40, 40, 60, 60); },
       0x000000, static_cast<PackedColor>(kRed)},
      // Nothing painted at all: nothing to show on any page, black stays.
      {"records that paint nothing", [](Emf& emf) { emf.Record(17, {1}); }, 0x000000, 0x000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Emf emf;
    c.records(emf);
    const std::string bytes = emf.Build(100, 100);
    const Raster drawn = DrawAt(bytes, 100, 100);
    EXPECT_EQ(drawn.Pixel(2, 2), c.corner);
    EXPECT_EQ(drawn.Pixel(50, 50), c.middle);
    // The rule can be turned off: the page stays black.
    MetafileDrawOptions blackPage;
    blackPage.darkDrawingBackground = std::nullopt;
    EXPECT_EQ(DrawAt(bytes, 100, 100, blackPage).Pixel(2, 2), 0);
  }
}

// A 60 x 40 EMF that writes UTF-16 code units in white on black, 30 units
// high, with a font of that face (empty: the default), character set and
// weight: EXTCREATEFONTINDIRECTW, text colour, EXTTEXTOUTW with the
// reference point at the top left.
std::string TextMetafile(const std::u16string& face, int charset, const std::u16string& units,
                         std::int32_t weight = 400) {
  std::string font;
  Put32(font, 1);  // slot
  for (std::int32_t v : {-30, 0, 0, 0, weight}) Put32(font, static_cast<std::uint32_t>(v));
  font += std::string(3, '\0');  // italic, underline, strike-out
  font += static_cast<char>(charset);
  font += std::string(4, '\0');  // precisions, quality, pitch
  for (int i = 0; i < 32; ++i) Put16(font, i < static_cast<int>(face.size()) ? face[i] : 0);
  std::string text;
  for (int i = 0; i < 4; ++i) Put32(text, 0);  // bounds
  Put32(text, 1);                              // GM_COMPATIBLE
  PutFloat(text, 1);
  PutFloat(text, 1);
  for (std::int32_t v : {4, 4, static_cast<std::int32_t>(units.size()), 76, 0, 0, 0, 0, 0, 0}) {
    Put32(text, static_cast<std::uint32_t>(v));
  }
  for (char16_t unit : units) Put16(text, unit);
  if (units.size() % 2 != 0) Put16(text, 0);  // records end on 4 bytes
  return Emf()
      .Raw(82, font)
      .Record(37, {1})
      .Record(24, {0xFFFFFF})
      .Record(18, {1})  // TRANSPARENT
      .Raw(84, text)
      .Build(60, 40);
}

TEST(MetafilePlayer, TextIsDrawnWithoutADisplay) {
  // White "MM", bold, in the default face.
  const Raster r = DrawAt(TextMetafile(u"", 0, u"MM", 700), 60, 40);
  EXPECT_GT(60 * 40 - CountOf(r, 0), 100);
}

int DifferingPixels(const Raster& a, const Raster& b) {
  int differing = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) differing += a.Pixel(x, y) != b.Pixel(x, y);
  return differing;
}

TEST(MetafilePlayer, SymbolFontCodesAreDrawnAsTheirCharacters) {
  // Codes in a symbol font are drawn exactly as the characters they stand
  // for are in the face the player stands in with, whether the codes come
  // as bytes or in the private-use range of symbol fonts, and whatever the
  // letter case of the face name.
  const struct {
    const char* name;
    std::u16string face;
    int charset;
    std::u16string codes;
    std::u16string standIn;     // the face that holds the characters
    std::u16string characters;  // what the codes stand for
  } cases[] = {
      // Chi and an equals sign.
      {"Symbol, codes as bytes", u"Symbol", 2, u"c=", u"DejaVu Serif", u"\u03C7="},
      {"Symbol, private-use codes", u"Symbol", 2, u"\uF063\uF03D", u"DejaVu Serif", u"\u03C7="},
      {"Symbol, face in capitals", u"SYMBOL", 1, u"c=", u"DejaVu Serif", u"\u03C7="},
      // A smiling face and black scissors.
      {"Wingdings", u"Wingdings", 2, u"J\"", u"Symbola", u"\u263A\u2702"},
      {"Wingdings, private-use codes", u"wingdings", 2, u"\uF04A\uF022", u"Symbola",
       u"\u263A\u2702"},
      // A ballot box with check and a circled digit one.
      {"Wingdings 2", u"Wingdings 2", 2, u"Rj", u"Symbola", u"\u2611\u2460"},
      // Leftwards and upwards triangle-headed arrows.
      {"Wingdings 3", u"Wingdings 3", 2, u"!#", u"Symbola", u"\u2B60\u2B61"},
      // Black medium left- and right-pointing triangles.
      {"Webdings", u"Webdings", 2, u"34", u"Symbola", u"\u23F4\u23F5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Raster reference = DrawAt(TextMetafile(c.standIn, 0, c.characters), 60, 40);
    ASSERT_GT(60 * 40 - CountOf(reference, 0), 50) << "the reference text is drawn";
    EXPECT_EQ(DifferingPixels(DrawAt(TextMetafile(c.face, c.charset, c.codes), 60, 40), reference),
              0);
    // The codes as Latin letters would have drawn something else.
    EXPECT_GT(DifferingPixels(DrawAt(TextMetafile(c.standIn, 0, c.codes), 60, 40), reference), 10);
  }
}

TEST(MetafilePlayer, SymbolCodesBeyondTheFirstPlaneDrawOneWholeCharacterEach) {
  // Most dingbats are beyond U+FFFF (two UTF-16 units): a lower left pencil
  // and a ringing bell in Wingdings, a spider in
  // Webdings. Halves drawn apart would draw nothing, or the same box for
  // each; one advance per code keeps the second character in the picture.
  const std::u16string codes[][2] = {
      {u"Wingdings", u"!"}, {u"Wingdings", u"%"}, {u"Webdings", u"!"}};
  std::vector<Raster> drawn;
  for (const auto& [face, code] : codes) {
    drawn.push_back(DrawAt(TextMetafile(face, 2, code), 60, 40));
    EXPECT_GT(60 * 40 - CountOf(drawn.back(), 0), 50);
  }
  EXPECT_GT(DifferingPixels(drawn[0], drawn[1]), 50);
  EXPECT_GT(DifferingPixels(drawn[0], drawn[2]), 50);
}

// Broken files: the message the checker gives, or a drawing of what the
// records before the fault draw (a red square over the middle of 20 x 20)
// and nothing else going wrong.
TEST(MetafilePlayer, HostileAndBrokenFiles) {
  const auto redSquareThen = [](const std::function<void(Emf&)>& fault) {
    Emf emf;
    emf.SolidBrush(1, kRed).Rectangle(5, 5, 15, 15);
    fault(emf);
    return emf.Build(20, 20);
  };
  struct Case {
    const char* name;
    std::string file;
  };
  // clang-format off
  std::vector<Case> drawable = {
      {"polygon_count_past_its_record",
       redSquareThen([](Emf& e) { e.Record(3, {0, 0, 0, 0, 0x7FFFFFFF, 1, 1}); })},
      {"polypolygon_counts_past_their_total",
       redSquareThen([](Emf& e) { e.Record(8, {0, 0, 0, 0, 2, 3, 0x40000000, 0x40000000}); })},
      {"huge_extents",
       redSquareThen([](Emf& e) {
         // An outline far outside the picture, and nothing filled.
         e.Record(37, {static_cast<std::int32_t>(kStock | 7)});  // BLACK_PEN
         e.Record(37, {static_cast<std::int32_t>(kStock | 5)});  // NULL_BRUSH
         e.Record(42, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX});
         e.Record(2, {0, 0, 0, 0, 4, INT32_MIN, 0, INT32_MAX, 7, 3, INT32_MAX, INT32_MIN, 9});
       })},
      {"save_dc_a_hundred_thousand_times_without_restore",
       redSquareThen([](Emf& e) {
         for (int i = 0; i < 100000; ++i) e.Record(33, {});
         e.Record(34, {-1});
         e.Record(34, {INT32_MIN});
       })},
      {"degenerate_and_not_finite_transforms",
       redSquareThen([](Emf& e) {
         e.Record(35, {0, 0, 0, 0, 0, 0});
         std::string nan;
         for (int i = 0; i < 6; ++i) PutFloat(nan, std::nanf(""));
         Put32(nan, 4);
         e.Raw(36, nan);
         e.Record(17, {8});        // MM_ANISOTROPIC
         e.Record(9, {0, 0});      // a window extent of zero is refused
         e.Record(9, {1, 1});
         e.Record(11, {0, 5});     // so is a viewport extent of zero
       })},
      {"objects_outside_the_table",
       redSquareThen([](Emf& e) {
         e.Record(39, {70000, 0, static_cast<std::int32_t>(kBlue), 0});
         e.Record(37, {70000});
         e.Record(40, {-1});
         e.Record(37, {static_cast<std::int32_t>(kStock | 0x7FFFFFF)});
       })},
      {"bitmap_claiming_a_billion_pixels",
       redSquareThen([](Emf& e) {
         // STRETCHDIBITS with a 40-byte info header of 40000 x 40000 at 8 bits, RLE8.
         std::string body;
         for (int i = 0; i < 4; ++i) Put32(body, 0);
         for (std::int32_t v : {0, 0, 0, 0, 40000, 40000, 80, 40, 120, 4, 0, 0xCC0020, 20, 20})
           Put32(body, static_cast<std::uint32_t>(v));
         for (std::int32_t v : {40, 40000, 40000}) Put32(body, static_cast<std::uint32_t>(v));
         Put16(body, 1);
         Put16(body, 8);
         for (std::int32_t v : {1, 4, 0, 0, 0, 0}) Put32(body, static_cast<std::uint32_t>(v));
         Put32(body, 0x00000100);  // RLE8: end of bitmap
         e.Raw(81, body);
       })},
      {"text_longer_than_its_record",
       redSquareThen([](Emf& e) {
         std::string text;
         for (int i = 0; i < 4; ++i) Put32(text, 0);
         Put32(text, 1);
         PutFloat(text, 1);
         PutFloat(text, 1);
         for (std::int32_t v : {0, 0, 0x7FFFFFFF, 76, 0, 0, 0, 0, 0, 76}) Put32(text, static_cast<std::uint32_t>(v));
         e.Raw(84, text);
       })},
  };
  // clang-format on
  for (const Case& c : drawable) {
    SCOPED_TRACE(c.name);
    const Raster r = DrawAt(c.file, 20, 20);
    EXPECT_EQ(r.Pixel(10, 10), static_cast<PackedColor>(kRed));
    EXPECT_EQ(r.Pixel(1, 1), 0);
  }

  // What the checker rejects never reaches the player.
  std::string cut = Emf().SolidBrush(1, kRed).Build(20, 20);
  cut.resize(cut.size() - 4);
  std::string badChecksum = Wmf().Build(50);
  badChecksum[20] ^= 1;
  std::string recordPastTheEnd = Emf().SolidBrush(1, kRed).Build(20, 20);
  recordPastTheEnd[88 + 4] = 0x7C;  // the first record claims more than nBytes
  const struct {
    const char* name;
    std::string file;
    const char* message;
  } rejected[] = {
      {"enhanced_metafile_cut_short", cut, "Stream read error"},
      {"placeable_checksum_wrong", badChecksum, "Metafile is not valid"},
      {"record_size_past_the_end", recordPastTheEnd, "Metafile is not valid"},
  };
  for (const auto& c : rejected) {
    SCOPED_TRACE(c.name);
    try {
      Draw(c.file);
      ADD_FAILURE() << "no error";
    } catch (const PictureError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
    // Drawn directly, it leaves the background.
    EXPECT_EQ(CountOf(DrawAt(c.file, 8, 8), 0), 64);
  }
}

TEST(MetafilePlayer, DrawingStopsWhenItsTimeIsUp) {
  // With no time at all nothing is drawn; the same file draws its square
  // with the usual budget. A flood of full-picture fills ends the same way.
  const std::string emf = Emf().SolidBrush(1, kRed).Rectangle(0, 0, 20, 20).Build(20, 20);
  MetafileDrawOptions none;
  none.timeBudget = std::chrono::milliseconds(-1);
  EXPECT_EQ(CountOf(DrawAt(emf, 20, 20, none), 0), 400);
  EXPECT_EQ(CountOf(DrawAt(emf, 20, 20), static_cast<PackedColor>(kRed)), 400);
}

}  // namespace
}  // namespace i2v
