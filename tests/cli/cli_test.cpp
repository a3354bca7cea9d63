// image2varnok-cli end to end: the real binary with its arguments, its
// standard output and error, its exit status and the files it leaves.
#include <regex>
#include <set>

#include "cli/file_system.h"
#include "tests/cli/cli_fixture.h"

namespace i2v {
namespace {

using support::Says;

// With the default cells of 8 x 12 the picture has two rows of two cells. Each row gives two cell
// lines and one row end, so six lines are generated, and they replace the marker among the
// template's seven other lines: 7 + 6 = 13.
TEST_F(CliTest, SixteenByTwentyFourBitmapWithDefaultsGivesThirteenLines) {
  const RunResult run = Run({"four.bmp"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, DefaultResult(kFourCellLines));
  // Thirteen lines, each with CR LF; lines 4 to 9 are the generated ones.
  std::vector<std::string> lines;
  // Holds where the next line begins; after the last CR LF it points just past it.
  std::size_t start = 0;
  for (std::size_t end; (end = run.out.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(run.out.substr(start, end - start));
  }
  // Equal only if the text ends in CR LF. Anything left after the last break would leave the start
  // short of the size.
  EXPECT_EQ(start, run.out.size());
  ASSERT_EQ(lines.size(), 13u);
  // The range is indexes 3 to 8, the end being excluded. The count asserted above keeps it inside
  // the vector.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.begin() + 9), kFourCellLines);
  // A picture of exactly the pixel limit still opens (384 = 16 x 24).
  const RunResult atTheLimit = Run({"--max-pixels", "384", "four.bmp"});
  // The limit is inclusive; the same picture with a limit of 383 is among the error cases further
  // down.
  EXPECT_EQ(atTheLimit.status, 0);
  EXPECT_EQ(atTheLimit.out, run.out);
}

// With both outputs sent to files, standard output must stay empty, and an existing output file is
// replaced by the new text.
TEST_F(CliTest, WritesTheOutputAndPreviewFiles) {
  // If the new text were written over the old bytes without cutting the file, a tail of x's would
  // remain and the comparison below would fail.
  Put(folder_ / "old.txt", std::string(5000, 'x'));
  const RunResult run = Run({"four.bmp", "-o", "old.txt", "--preview", "preview.png"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Slurp(folder_ / "old.txt"), DefaultResult(kFourCellLines));

  // The preview is a 24-bit bottom-up BMP whatever its name; each cell in
  // its palette colour.
  const std::string bmp = Slurp(folder_ / "preview.png");
  // 54 bytes of headers and 24 rows of 48 bytes, 1206 in all. A row of 16 x 3 bytes is already a
  // multiple of four, so it has no padding. The lambda below reads by offset and relies on this
  // size.
  ASSERT_EQ(bmp.size(), 54u + 16 * 3 * 24);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  // Takes y from the top while the file stores the bottom row first, hence 23 - y. Pixel (8, 12),
  // the green cell's first, lies at 54 + 11 x 48 + 8 x 3 = 606.
  const auto pixel = [&](int x, int y) {
    const std::size_t at =
        54 + static_cast<std::size_t>(23 - y) * 48 + static_cast<std::size_t>(x) * 3;
    return std::string(bmp, at, 3);  // blue, green, red
  };
  EXPECT_EQ(pixel(0, 0), "\xFF\xFF\xFF");
  // The length is given because the bytes contain zeros, at which a plain literal would end.
  EXPECT_EQ(pixel(15, 11), std::string("\xFF\0\0", 3));
  EXPECT_EQ(pixel(7, 23), std::string("\0\0\0", 3));
  EXPECT_EQ(pixel(8, 12), std::string("\0\x80\0", 3));
  // No temporary file is left next to the outputs.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder_))
    names.push_back(Utf8FromPath(entry.path().filename()));
  // A folder lists its entries in no fixed order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"four.bmp", "mixed.bmp", "old.txt", "preview.png"}));
}

// Each case changes one or two settings and compares the whole text. A cell's code is its palette
// index times 16: white is 15 and gives 240, light blue 9 and 144, green 2 and 32. With the
// largest glyph offset, whose low byte is FF, white's glyph is the low byte of FF + 0F = 10E, so
// 0E, and black's is FF itself.
TEST_F(CliTest, OptionsShapeTheLines) {
  // The length of 10 keeps the zero byte inside the text. The template ends its lines in three
  // ways, CR LF, LF and a lone CR, and its last line has no break; the result must end them all in
  // CR LF and carry the zero byte through.
  Put(folder_ / "template.txt", std::string("a\0b\r\n*\nc\rd", 10));
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    // The expected bytes are in Windows-1251, also where the argument is UTF-8: the two bytes D0
    // B6 on the command line come out as the single byte E6.
    std::string out;
  };
  // clang-format off
  const Case cases[] = {
      // The mean of the packed values, 0xFF0000 / 3, snaps to dark blue.
      {"summing_takes_the_mean", {"--mode", "summing", "mixed.bmp"},
       DefaultResult({CellLine(16), "pln \"\""})},
      {"selection_takes_the_most_frequent", {"--mode", "selection", "mixed.bmp"},
       DefaultResult({CellLine(0), "pln \"\""})},
      {"selection_by_default", {"mixed.bmp"}, DefaultResult({CellLine(0), "pln \"\""})},
      // Two thirds black and one third blue, averaged in linear light: nearest
      // to dark blue, and without mixing that is all (nor can one cell hand
      // its error to others). The ordered mixing shows it as 2 of 16 cells
      // blue, the rest dark blue, and the grid's first cell is blue.
      {"perceptual_takes_the_linear_mean", {"--mode", "perceptual", "--dither", "none", "mixed.bmp"},
       DefaultResult({CellLine(16), "pln \"\""})},
      {"perceptual_diffusion_in_one_cell", {"--mode", "perceptual", "--dither", "diffusion", "mixed.bmp"},
       DefaultResult({CellLine(16), "pln \"\""})},
      {"perceptual_ordered_by_default", {"--mode", "perceptual", "mixed.bmp"},
       DefaultResult({CellLine(144), "pln \"\""})},
      {"perceptual_four_cells", {"--mode", "perceptual", "--dither", "diffusion", "four.bmp"},
       DefaultResult(kFourCellLines)},
      {"cell_size", {"--cell-width", "4", "--cell-height", "6", "four.bmp"},
       DefaultResult({CellLine(240), CellLine(240), CellLine(144), CellLine(144), "pln \"\"",
                      CellLine(240), CellLine(240), CellLine(144), CellLine(144), "pln \"\"",
                      CellLine(0), CellLine(0), CellLine(32), CellLine(32), "pln \"\"",
                      CellLine(0), CellLine(0), CellLine(32), CellLine(32), "pln \"\""})},
      {"value_starting_with_dash", {"--line", "-%d", "four.bmp"},
       DefaultResult({"-240", "-144", "pln \"\"", "-0", "-32", "pln \"\""})},
      {"empty_row_end_gives_empty_lines", {"--row-end", "", "four.bmp"},
       DefaultResult({CellLine(240), CellLine(144), "", CellLine(0), CellLine(32), ""})},
      {"empty_line_template", {"--line", "", "four.bmp"},
       DefaultResult({"", "", "pln \"\"", "", "", "pln \"\""})},
      // The glyph is the low byte of offset + palette index: -5 + 15 is 10
      // (a line feed inside the line), -5 + 0 is 251.
      {"negative_glyph_offset", {"--glyph-offset", "-5", "--line", "%d[%s]", "four.bmp"},
       DefaultResult({"240[\n]", "144[\x04]", "pln \"\"", "0[\xFB]", "32[\xFD]", "pln \"\""})},
      {"glyph_offset_largest", {"--glyph-offset", "2147483647", "--line", "%1:s", "four.bmp"},
       DefaultResult({"\x0E", "\x08", "pln \"\"", "\xFF", "\x01", "pln \"\""})},
      {"utf8_text_in_code_page", {"--line", "\xD0\xB6=%d", "--row-end", "\xE2\x84\x96", "four.bmp"},
       DefaultResult({"\xE6=240", "\xE6=144", "\xB9", "\xE6=0", "\xE6=32", "\xB9"})},
      {"template_bytes_with_nul_and_breaks", {"--template", "template.txt", "four.bmp"},
       std::string("a\0b\r\n", 5) + Lines(kFourCellLines) + "c\r\nd\r\n"},
      {"last_value_wins", {"--cell-width", "1", "--cell-width", "8", "four.bmp"},
       DefaultResult(kFourCellLines)},
      {"picture_after_double_dash", {"--", "four.bmp"}, DefaultResult(kFourCellLines)},
      {"plus_sign_and_leading_zeros", {"--cell-width", "+0008", "four.bmp"},
       DefaultResult(kFourCellLines)},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult run = Run(c.arguments);
    EXPECT_EQ(run.status, 0);
    // Standard error must be silent in a good run, so a warning would fail the case even with the
    // right text.
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, c.out);
  }
}

// A cell is drawn as one blank on its background colour, and the colours are reset before the line
// ends so that they do not run on to the right of the picture.
TEST_F(CliTest, ShowDrawsThePreviewAsTerminalCells) {
  // White, blue / black, dark green: bright white 107, bright blue 104;
  // black 40, dark green 42. A row of cells a line.
  const std::string cells = "\x1b[107m \x1b[104m \x1b[0m\n\x1b[40m \x1b[42m \x1b[0m\n";
  // Without an output file the drawing takes standard output for itself; the generated text is not
  // mixed into it.
  const RunResult shown = Run({"--show", "four.bmp"});
  EXPECT_EQ(shown.status, 0);
  EXPECT_EQ(shown.err, "");
  EXPECT_EQ(shown.out, cells);
  // With -o the text goes to its file as it would without --show.
  const RunResult both = Run({"--show", "-o", "text.txt", "four.bmp"});
  EXPECT_EQ(both.status, 0);
  EXPECT_EQ(both.out, cells);
  EXPECT_EQ(Slurp(folder_ / "text.txt"), DefaultResult(kFourCellLines));
  // Light gray, which only the perceptual mode reaches, is 47; dark gray 100.
  Put(folder_ / "grays.bmp", Bmp24(4, 2, [](int x, int) {
        return x < 2 ? Rgb{192, 192, 192} : Rgb{128, 128, 128};
      }));
  // Cells of 2 x 2 cut the 4 x 2 picture into one row of two cells, one of each gray, so the
  // drawing is a single line.
  const RunResult grays = Run(
      {"--show", "--mode", "perceptual", "--cell-width", "2", "--cell-height", "2", "grays.bmp"});
  EXPECT_EQ(grays.out, "\x1b[47m \x1b[100m \x1b[0m\n");
}

// The cell width is the picture's width divided by the columns, rounded down but at least 1, and
// the height is that width times the ratio, 1.5 unless given. One column of four.bmp is 16 wide
// and 16 x 1.5 = 24 high; a hundred columns give a width of 1 and a height of 1.5, rounded up to
// 2.
TEST_F(CliTest, ColumnsSetTheCellSizeFromThePicturesWidth) {
  // four.bmp is 16 x 24 pixels.
  struct Case {
    const char* name;
    std::vector<std::string> columns;
    std::vector<std::string> cellSize;  // what the same run is with cell sizes
  };
  // clang-format off
  const Case cases[] = {
      {"two_columns_of_the_default_shape", {"--columns", "2"}, {}},
      {"one_column", {"--columns", "1"}, {"--cell-width", "16", "--cell-height", "24"}},
      {"square_cells", {"--columns", "4", "--cell-ratio", "1"}, {"--cell-width", "4", "--cell-height", "4"}},
      // 16 div 3 is 5; 5 x 0.5 = 2.5 rounds up.
      {"width_rounded_down_height_rounded", {"--columns", "3", "--cell-ratio", "0.5"},
       {"--cell-width", "5", "--cell-height", "3"}},
      // More columns than pixels: cells of one pixel's width.
      {"more_columns_than_pixels", {"--columns", "100"}, {"--cell-width", "1", "--cell-height", "2"}},
      {"tall_cells", {"--columns", "8", "--cell-ratio", "10"}, {"--cell-width", "2", "--cell-height", "20"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty list leaves the default cells of 8 x 12, which is also what two columns come to.
    std::vector<std::string> sized = c.cellSize;
    sized.emplace_back("four.bmp");
    const RunResult expected = Run(sized);
    // Without this stop, two runs that failed in the same way would agree on an empty text.
    ASSERT_EQ(expected.status, 0) << expected.err;
    std::vector<std::string> arguments = c.columns;
    arguments.emplace_back("four.bmp");
    const RunResult byColumns = Run(arguments);
    EXPECT_EQ(byColumns.status, 0);
    EXPECT_EQ(byColumns.err, "");
    EXPECT_EQ(byColumns.out, expected.out);
    // Standard input, whose picture is read before its width is known.
    arguments.back() = "-";
    // The picture is the last argument, so only that word is exchanged. No format is given: the
    // reader is found from the first bytes of the input.
    EXPECT_EQ(Run(arguments, Piped(FourCellPicture())).out, expected.out);
  }
  // A metafile is measured as drawn: 2 columns of a 100-pixel drawing.
  fs::copy_file(fs::path(I2V_TEST_DATA_DIR) / "metafiles/pillow/drawing.emf",
                folder_ / "drawing.emf");
  const RunResult drawn = Run({"--show", "--columns", "2", "drawing.emf"});
  EXPECT_EQ(drawn.status, 0) << drawn.err;
  const std::string firstRow = drawn.out.substr(0, drawn.out.find('\n'));
  // The escape sequences hold no blanks, so the blanks of a line count its cells. The drawing's
  // text goes along with the failure message.
  EXPECT_EQ(std::count(firstRow.begin(), firstRow.end(), ' '), 2) << drawn.out;
}

// The perceptual mode's diffusion carries error from cell to cell, so any
// difference in a cell's colour shows in every cell after it, and the
// ordered mixing places its patterns by the cells' rows: a PNG that is
// converted as it decodes and the same pixels as a bitmap, converted whole,
// must give the same bytes on every processor way.
TEST_F(CliTest, PerceptualModeGivesTheSameTextOnEveryRoadAndWay) {
  const fs::path png = fs::path(I2V_TEST_DATA_DIR) / "pngsuite/basn2c08.png";
  Put(folder_ / "photo.png", Slurp(png));
  // Decoded in this process, to be written again below as a bitmap of the same pixels.
  Picture picture = LoadPictureFile(Utf8FromPath(png));
  const Raster& pixels = TakeAsRaster(picture);
  // A pixel is packed with red in the low byte, green above it and blue above that; the lambda
  // takes them apart for Bmp24, which stores them in the order blue, green, red.
  Put(folder_ / "photo.bmp", Bmp24(pixels.Width(), pixels.Height(), [&](int x, int y) {
        const auto c = static_cast<std::uint32_t>(pixels.Pixel(x, y));
        return Rgb{int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)};
      }));
  for (const char* dither : {"ordered", "diffusion", "none"}) {
    // Started afresh for each dither, since the dithers may give different texts. The first run,
    // the PNG on the scalar way, sets the text that the other three must repeat.
    std::optional<std::string> first;
    for (const char* way : {"scalar", "avx2"}) {
      // Set around the runs of one way, so that the program started below inherits it.
      const ScopedEnvironment simd({std::pair<std::string, std::string>("I2V_SIMD", way)});
      for (const char* file : {"photo.png", "photo.bmp"}) {
        SCOPED_TRACE(testing::Message() << dither << ", " << way << ", " << file);
        // Small cells make many of them from a small picture, which gives carried error room to
        // spread, and the bare code as the line keeps the texts easy to compare.
        const RunResult run = Run({"--mode", "perceptual", "--dither", dither, "--cell-width", "2",
                                   "--cell-height", "3", "--line", "%d", file});
        ASSERT_EQ(run.status, 0) << run.err;
        if (!first) first = run.out;
        EXPECT_EQ(run.out, *first);
      }
    }
    // The 16 x 10 cells of the gradient take many colours.
    std::set<std::string> codes;
    std::istringstream lines(*first);
    for (std::string line; std::getline(lines, line);) codes.insert(line);
    EXPECT_GE(codes.size(), 8u) << dither;
  }
}

// A metafile is drawn by the player module, which the program loads for it,
// with no display at all, and converts exactly as the same drawing converts
// in this process.
TEST_F(CliTest, MetafileIsDrawnWithoutADisplayAndConvertsLikeItsDrawing) {
  const std::string bytes = Slurp(fs::path(I2V_TEST_DATA_DIR) / "metafiles/pillow/drawing.wmf");
  // The capitals in the extension are deliberate: the reader must be found whatever their case.
  Put(folder_ / "drawing.WMF", bytes);
  RunResult run;
  {
    // The scope ends right after the run, so the drawing made in this process below does not see
    // these settings. An empty platform name keeps one set in the tester's environment from
    // deciding the outcome.
    const ScopedEnvironment noDisplay(
        {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}});
    run = Run({"drawing.WMF", "--preview", "preview.bmp"});
  }
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");

  // The red circle's drawing at its own size, 110 x 110, converted here.
  Raster drawing(110, 110);
  DrawMetafile(bytes, drawing);
  ConversionSettings settings;
  // The settings are filled with the program's defaults by hand, because the program was run
  // without any option for them; a default that differs between the two would show as a different
  // text.
  settings.LineTemplate = defaults::kLineTemplate;
  settings.LineBreakText = defaults::kLineBreakText;
  settings.LocationTemplate = defaults::LocationTemplateLines();
  Preview preview;
  // Gives the text as its result and fills the preview on the side. The two size checks below are
  // about this preview; the file the program wrote is checked by its length at the end.
  const ConversionOutput expected = RunConversion(drawing, settings, preview);
  EXPECT_EQ(run.out, expected.ResultText());
  // 13 x 9 cells of 8 x 12: a light red middle (palette entry 12) among
  // black corners.
  EXPECT_EQ(preview.Width(), 110);
  EXPECT_EQ(preview.Height(), 110);
  // Palette entry 12 has the code 12 x 16 = 192.
  EXPECT_NE(run.out.find(CellLine(192)), std::string::npos);
  EXPECT_NE(run.out.find(CellLine(0)), std::string::npos);
  // 110 x 110 x 3 is 36300 bytes of bare pixels; headers and row padding must bring a complete
  // 24-bit bitmap above that.
  EXPECT_GT(fs::file_size(folder_ / "preview.bmp"), 110u * 110u * 3u);
}

// These failures are found while the work is done, not while the options are read, so the status
// is 1 and no usage text follows. A cell size of 0 is one of them: it is a valid integer for the
// parser and fails only in the conversion.
TEST_F(CliTest, ErrorsGoToStandardErrorAndTouchNoFile) {
  // The extension alone chooses the reader for a file, so PNG bytes under this name must be
  // refused by the bitmap reader.
  Put(folder_ / "picture.bmp", Slurp(fs::path(I2V_TEST_DATA_DIR) / "pngsuite/basn2c08.png"));
  Put(folder_ / "result.txt", "earlier result");
  Put(folder_ / "preview.bmp", "earlier preview");
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string err;
  };
  // clang-format off
  const Case cases[] = {
      {"unknown_extension", {"picture.tif"}, "Unknown picture file extension (.tif)\n"},
      {"no_extension", {"picture"}, "Unknown picture file extension (.)\n"},
      {"missing_file", {"missing.bmp"},
       "Cannot open file \"" + Full("missing.bmp") + "\". " + Says().noSuchFile + ".\n"},
      {"missing_file_with_utf8_name", {"\xD0\xBA\xD0\xBE\xD1\x82.bmp"},
       "Cannot open file \"" + Full("\xD0\xBA\xD0\xBE\xD1\x82.bmp") + "\". " + Says().noSuchFile + ".\n"},
      {"png_named_bmp", {"picture.bmp"}, "Bitmap image is not valid.\n"},
      {"missing_template", {"--template", "none.txt", "four.bmp"},
       "Cannot open file \"" + Full("none.txt") + "\". " + Says().noSuchFile + ".\n"},
      {"cell_height_zero", {"--cell-height", "0", "four.bmp"}, "Division by zero.\n"},
      {"cell_width_zero", {"--cell-width", "0", "four.bmp"}, "Division by zero.\n"},
      {"string_directive_for_a_number", {"--line", "%s", "four.bmp"},
       "Format '%s' invalid or incompatible with argument.\n"},
      {"missing_argument_ends_in_quote", {"--line", "%d %d", "four.bmp"},
       "No argument for format '%d'\n"},
      {"directive_quoted_in_utf8", {"--line", "%\xD0\xB6", "four.bmp"},
       "Format '%\xD0\xB6' invalid or incompatible with argument.\n"},
      {"one_pixel_above_the_limit", {"--max-pixels", "383", "four.bmp"},
       "Picture is too large: 16 x 24 pixels (limit 383)\n"},
  };
  // clang-format on
  const auto before = Snapshot();
  for (const Case& c : cases) {
    // The two rounds look for different damage: new names would show a file created and left
    // behind, existing ones a file emptied or replaced before the failure was known.
    for (const bool toFiles : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (toFiles ? " to existing files" : " to new files"));
      std::vector<std::string> arguments = c.arguments;
      const std::vector<std::string> outputs =
          toFiles ? std::vector<std::string>{"-o", "result.txt", "--preview", "preview.bmp"}
                  : std::vector<std::string>{"-o", "new.txt", "--preview", "new.bmp"};
      // Put in front, so that the case's own options and its picture keep their order at the end.
      arguments.insert(arguments.begin(), outputs.begin(), outputs.end());
      const RunResult run = Run(arguments);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, c.err);
      // Names and bytes are both compared, so a temporary file left in the folder fails the case
      // as well.
      EXPECT_EQ(Snapshot(), before);
    }
    // Without output options the text would go to standard output, and a failed run must not have
    // written a part of it.
    const RunResult toStandardOutput = Run(c.arguments);
    EXPECT_EQ(toStandardOutput.status, 1);
    EXPECT_EQ(toStandardOutput.out, "");
    EXPECT_EQ(toStandardOutput.err, c.err);
  }
}

// Here the picture converts and only the writing fails. The two outputs stand or fall together:
// when one cannot be written, the other must be neither created nor changed.
TEST_F(CliTest, OutputFailuresLeaveTheOtherFileAlone) {
  // The target of the case that names a folder as its output. Its system message differs from that
  // of a missing folder.
  fs::create_directory(folder_ / "folder");
  Put(folder_ / "result.txt", "earlier result");
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string err;
  };
  // clang-format off
  const Case cases[] = {
      {"output_on_full_disk", {"four.bmp", "-o", "/dev/full", "--preview", "new.bmp"},
       "Stream write error.\n"},
      {"preview_on_full_disk", {"four.bmp", "-o", "result.txt", "--preview", "/dev/full"},
       "Stream write error.\n"},
      {"standard_output_kept_when_preview_fails", {"four.bmp", "--preview", "none/p.bmp"},
       "Cannot create file \"" + Full("none/p.bmp") + "\". " + Says().noSuchFolder + ".\n"},
      {"output_in_missing_folder", {"four.bmp", "-o", "none/r.txt", "--preview", "new.bmp"},
       "Cannot create file \"" + Full("none/r.txt") + "\". " + Says().noSuchFolder + ".\n"},
      {"preview_in_missing_folder", {"four.bmp", "-o", "result.txt", "--preview", "none/p.bmp"},
       "Cannot create file \"" + Full("none/p.bmp") + "\". " + Says().noSuchFolder + ".\n"},
      {"output_is_a_folder", {"four.bmp", "-o", "folder", "--preview", "new.bmp"},
       "Cannot create file \"" + Full("folder") + "\". " + Says().folderAsFile + ".\n"},
      {"output_under_a_regular_file", {"four.bmp", "-o", "result.txt/r.txt"},
       "Cannot create file \"" + Full("result.txt/r.txt") + "\". " + Says().fileOnTheWay + ".\n"},
  };
  // clang-format on
  const auto before = Snapshot();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult run = Run(c.arguments);
    EXPECT_EQ(run.status, 1);
    // Also holds for the case whose text is meant for standard output: the text may be sent only
    // after the preview has been written.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    // /dev/full can be opened and fails only on writing, so in the case with the preview there the
    // text is already known to be good, and result.txt must still hold its earlier bytes.
    EXPECT_EQ(Snapshot(), before);
  }
}

// Usage errors have a status of their own, 2, and are found before a picture is opened: other.bmp,
// linked.bmp and sub/four.png do not exist, and no case complains about that. The numeric cases
// stand right at the borders: 2147483648 is one above the largest 32-bit integer, and
// 9223372036854775809 is 2^63 + 1.
TEST_F(CliTest, UsageErrorsExitWithStatusTwo) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    // The part of the message between the program's name and the usage lines, which are the same
    // for all cases.
    std::string problem;
  };
  // clang-format off
  const Case cases[] = {
      {"no_picture", {}, "no picture file given"},
      {"two_pictures_without_output_folder", {"four.bmp", "other.bmp"},
       "2 pictures given; several pictures need --output-dir"},
      {"unknown_option", {"--width", "8", "four.bmp"}, "unknown option '--width'"},
      {"option_with_equals_sign", {"--cell-width=8", "four.bmp"}, "unknown option '--cell-width=8'"},
      {"missing_value", {"four.bmp", "--line"}, "--line: a value must follow"},
      {"missing_output_name", {"four.bmp", "-o"}, "-o: a value must follow"},
      {"decimal_fraction", {"--cell-width", "8.5", "four.bmp"}, "--cell-width: '8.5' is not a 32-bit integer"},
      {"empty_number", {"--cell-height", "", "four.bmp"}, "--cell-height: '' is not a 32-bit integer"},
      {"lone_sign", {"--cell-height", "-", "four.bmp"}, "--cell-height: '-' is not a 32-bit integer"},
      {"trailing_letters", {"--glyph-offset", "12x", "four.bmp"}, "--glyph-offset: '12x' is not a 32-bit integer"},
      {"leading_blank", {"--cell-width", " 8", "four.bmp"}, "--cell-width: ' 8' is not a 32-bit integer"},
      {"just_above_32_bits", {"--glyph-offset", "2147483648", "four.bmp"},
       "--glyph-offset: '2147483648' is not a 32-bit integer"},
      {"just_below_32_bits", {"--glyph-offset", "-2147483649", "four.bmp"},
       "--glyph-offset: '-2147483649' is not a 32-bit integer"},
      {"far_beyond_64_bits", {"--cell-width", "99999999999999999999999", "four.bmp"},
       "--cell-width: '99999999999999999999999' is not a 32-bit integer"},
      {"unknown_mode", {"--mode", "Summing", "four.bmp"}, "--mode: 'Summing' is none of summing, selection, perceptual"},
      {"unknown_dither", {"--mode", "perceptual", "--dither", "yes", "four.bmp"},
       "--dither: 'yes' is none of ordered, none, diffusion"},
      {"show_with_several_pictures", {"--show", "--output-dir", "out", "four.bmp", "mixed.bmp"},
       "--show takes a single picture"},
      {"dither_without_perceptual_mode", {"--dither", "none", "four.bmp"},
       "--dither is only for --mode perceptual"},
      {"dither_with_another_mode", {"--dither", "diffusion", "--mode", "summing", "four.bmp"},
       "--dither is only for --mode perceptual"},
      // Columns.
      {"no_columns", {"--columns", "0", "four.bmp"},
       "--columns: '0' is not a whole number from 1 to 2147483647"},
      {"negative_columns", {"--columns", "-4", "four.bmp"},
       "--columns: '-4' is not a whole number from 1 to 2147483647"},
      {"columns_and_cell_width", {"--columns", "80", "--cell-width", "8", "four.bmp"},
       "--columns sets the cell size; it cannot be given with --cell-width or --cell-height"},
      {"cell_height_and_columns", {"--cell-height", "12", "--columns", "80", "four.bmp"},
       "--columns sets the cell size; it cannot be given with --cell-width or --cell-height"},
      {"cell_ratio_without_columns", {"--cell-ratio", "2", "four.bmp"},
       "--cell-ratio is only for --columns"},
      {"cell_ratio_too_small", {"--columns", "2", "--cell-ratio", "0.05", "four.bmp"},
       "--cell-ratio: '0.05' is not a decimal number from 0.1 to 10"},
      {"cell_ratio_too_large", {"--columns", "2", "--cell-ratio", "10.5", "four.bmp"},
       "--cell-ratio: '10.5' is not a decimal number from 0.1 to 10"},
      {"cell_ratio_with_a_comma", {"--columns", "2", "--cell-ratio", "1,5", "four.bmp"},
       "--cell-ratio: '1,5' is not a decimal number from 0.1 to 10"},
      {"cell_ratio_not_a_number", {"--columns", "2", "--cell-ratio", "nan", "four.bmp"},
       "--cell-ratio: 'nan' is not a decimal number from 0.1 to 10"},
      {"cell_ratio_with_exponent", {"--columns", "2", "--cell-ratio", "1e0", "four.bmp"},
       "--cell-ratio: '1e0' is not a decimal number from 0.1 to 10"},
      {"no_pixels_allowed", {"--max-pixels", "0", "four.bmp"},
       "--max-pixels: '0' is not a whole number from 1 to 2^63"},
      {"signed_pixel_limit", {"--max-pixels", "+5", "four.bmp"},
       "--max-pixels: '+5' is not a whole number from 1 to 2^63"},
      {"pixel_limit_above_2_63", {"--max-pixels", "9223372036854775809", "four.bmp"},
       "--max-pixels: '9223372036854775809' is not a whole number from 1 to 2^63"},
      {"character_outside_code_page", {"--line", "\xE4\xB8\xAD%d", "four.bmp"},
       "--line: the character U+4E2D cannot be written in Windows-1251"},
      {"invalid_utf8", {"--row-end", "\xFF", "four.bmp"}, "--row-end: the text is not valid UTF-8"},
      // Output files per picture.
      {"output_with_several", {"-o", "r.txt", "--output-dir", "out", "four.bmp", "mixed.bmp"},
       "-o/--output and --output-dir cannot be given together"},
      {"output_with_several_and_no_folder", {"--output", "r.txt", "four.bmp", "mixed.bmp"},
       "-o/--output takes a single picture; use --output-dir for several"},
      {"preview_with_several", {"--output-dir", "out", "--preview", "p.bmp", "four.bmp", "mixed.bmp"},
       "--preview takes a single picture; use --preview-dir for several"},
      {"preview_and_preview_folder", {"--preview", "p.bmp", "--preview-dir", "out", "four.bmp"},
       "--preview and --preview-dir cannot be given together"},
      {"empty_folder_name", {"--output-dir", "", "four.bmp"}, "--output-dir: the folder name is empty"},
      {"same_name_in_two_folders", {"--output-dir", "out", "four.bmp", "sub/four.png", "mixed.bmp"},
       "'four.bmp' and 'sub/four.png' would both write '" + SystemPath("out/four.txt") + "'"},
      {"same_picture_twice", {"--output-dir", "out/", "--preview-dir", "out", "mixed.bmp", "./mixed.bmp"},
       "'mixed.bmp' and './mixed.bmp' would both write 'out/mixed.txt'"},
      {"same_name_in_preview_folder_only", {"--preview-dir", "out", "four.bmp", "sub/four.png"},
       "2 pictures given; several pictures need --output-dir"},
      {"preview_over_its_own_picture", {"--output-dir", "out", "--preview-dir", ".", "mixed.bmp", "four.bmp"},
       "the preview of 'mixed.bmp' ('" + SystemPath("./mixed.bmp") + "') would overwrite the picture 'mixed.bmp'"},
      {"text_over_a_picture_through_a_link", {"--output-dir", "out", "mixed.bmp", "linked.bmp"},
       "the text of 'linked.bmp' ('" + SystemPath("out/linked.txt") + "') would overwrite the picture 'mixed.bmp'"},
      // Standard input.
      {"format_with_a_file", {"--format", "bmp", "four.bmp"},
       "--format is only for standard input ('-'); a picture file's extension chooses its reader"},
      {"standard_input_with_a_file", {"--format", "bmp", "-", "four.bmp"},
       "standard input ('-') must be the only picture"},
      {"standard_input_twice", {"--format", "bmp", "--output-dir", "out", "-", "-"},
       "standard input ('-') must be the only picture"},
      {"unknown_format", {"--format", "tiff", "-"},
       "--format: 'tiff' is none of wmf, emf, ico, bmp, png, jpg, jpeg, jpe, gif, webp"},
      {"standard_input_into_a_folder", {"--format", "png", "--output-dir", "out", "-"},
       "--output-dir needs a picture file's name; use -o with standard input"},
      {"standard_input_preview_into_a_folder", {"--format", "png", "--preview-dir", "out", "-"},
       "--preview-dir needs a picture file's name; use --preview with standard input"},
  };
  // clang-format on
  // Folders and a link for the cases that name them: a run that went ahead
  // would write there.
  fs::create_directory(folder_ / "out");
  fs::create_directory(folder_ / "sub");
  // Makes out/linked.txt lead to the picture mixed.bmp. The text of linked.bmp would be written
  // there, so the check has to compare where names lead and not only how they are spelled.
  support::LinkFile(folder_ / "mixed.bmp", folder_ / "out" / "linked.txt");
  const auto before = Snapshot();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A whole bitmap waits on standard input, so a case with "-" that got past the option checks
    // would find a picture to convert, and its status would differ.
    const RunResult run = Run(c.arguments, Piped(FourCellPicture()));
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "image2varnok-cli: " + c.problem +
                           "\nUsage: image2varnok-cli [options] PICTURE...\n"
                           "Try 'image2varnok-cli --help' for more information.\n");
    // A refused command must leave the folders as they were, including the folders named as
    // outputs.
    EXPECT_EQ(Snapshot(), before);
  }
}

// The border values that the usage cases just miss. Only the status is checked, since the point is
// that the parser lets them through.
TEST_F(CliTest, ExtremeNumbersAreAcceptedAsIntegers) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int status;
  };
  const Case cases[] = {
      {"smallest_glyph_offset", {"--glyph-offset", "-2147483648", "four.bmp"}, 0},
      // A negative cell size reaches the conversion, as the window lets it.
      {"negative_cell_width", {"--cell-width", "-8", "four.bmp"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult run = Run(c.arguments);
    EXPECT_EQ(run.status, c.status) << run.err;
  }
}

TEST_F(CliTest, HelpAndVersionGoToStandardOutput) {
  const RunResult help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  // Searching backwards from position 0 can match only at the very start, so this asks whether the
  // help begins with the usage line.
  EXPECT_EQ(help.out.rfind("Usage: image2varnok-cli [options] PICTURE\n", 0), 0u);
  for (const char* option :
       {"-o, --output FILE", "--preview FILE", "--cell-width N", "--cell-height N",
        "--mode summing|selection", "--glyph-offset N", "--line TEXT", "--row-end TEXT",
        "--template FILE", "--help, --version", "--output-dir DIR", "--preview-dir DIR",
        "--format FORMAT"}) {
    // The names are searched together with their value words, so an option listed without its
    // value would be missed here.
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  const RunResult version = Run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "image2varnok-cli 1.0.0\n");
  // Help wins over a missing picture.
  EXPECT_EQ(Run({"--cell-width", "8", "--help"}).status, 0);
}

// Runs one batch of fifteen pictures, three of which fail in different ways: a wrong content, a
// missing file and an output that cannot be written. The nine fixed cases and six gradients are
// then compared with single runs made with the same settings, which shows that pictures converted
// side by side do not disturb each other.
TEST_F(CliTest, BatchWritesWhatSingleRunsWriteAndReportsFailuresByPicture) {
  for (const char* sub : {"shots", "more", "out", "previews"}) fs::create_directory(folder_ / sub);
  const fs::path data = I2V_TEST_DATA_DIR;
  // Used twice: under its own kind of name it converts, and as broken.bmp it is refused.
  const std::string png = Slurp(data / "pngsuite/basn2c08.png");
  struct Case {
    std::string picture;
    std::optional<std::string> bytes;  // none: no such file
    std::string name;                  // DIR/NAME.txt, DIR/NAME.bmp
    std::string error;                 // empty: converts
  };
  // Not const, as the gradients are added below. An output name loses only the last extension, so
  // cat.v2.bmp gives cat.v2, and the leading dot of .hidden.bmp is part of the name.
  std::vector<Case> cases = {
      {"shots/four.bmp", FourCellPicture(), "four", ""},
      {"shots/photo.PNG", png, "photo", ""},
      {"shots/icon.ico", Slurp(data / "ico/pillow/hopper.ico"), "icon", ""},
      {"shots/broken.bmp", png, "broken", "Bitmap image is not valid."},
      {"more/drawing.wmf", Slurp(data / "metafiles/pillow/drawing.wmf"), "drawing", ""},
      {"more/cat.v2.bmp", GradientPicture(20, 30, 1), "cat.v2", ""},
      {"more/.hidden.bmp", GradientPicture(9, 13, 2), ".hidden", ""},
      {"more/missing.png", std::nullopt, "missing",
       "Cannot open file \"" + Full("more/missing.png") + "\". " + Says().noSuchFile + "."},
      // Converts, but its text cannot be written: its preview must not stay.
      {"more/blocked.bmp", FourCellPicture(), "blocked",
       "Cannot create file \"" + Full("out/blocked.txt") + "\". " + Says().folderAsFile + "."},
  };
  // More pictures than are ever in flight at once.
  for (int i = 0; i < 6; ++i) {
    const std::string name = "gradient" + std::to_string(i);
    // The size grows with the number, from 8 x 12 to 48 x 37, and each has its own seed, so a text
    // that ended up under another picture's name would not match.
    cases.push_back(
        {"more/" + name + ".bmp", GradientPicture(8 * (i + 1), 12 + 5 * i, i + 3), name, ""});
  }
  // A failed picture leaves its old result as it was.
  Put(folder_ / "out/broken.txt", "earlier result");
  // A folder in the place of the text file makes the writing of this one picture fail after its
  // conversion.
  fs::create_directory(folder_ / "out/blocked.txt");

  // Shared by the batch and by the single runs below; the comparison means something only if both
  // get the same settings.
  const std::vector<std::string> settings = {"--cell-width", "4", "--line", "%d;"};
  std::vector<std::string> arguments = settings;
  arguments.insert(arguments.end(), {"--output-dir", "out", "--preview-dir", "previews"});
  std::vector<std::string> reports;
  // These two are in the folder before the run and must still be there: one is the blocking
  // folder, the other the earlier result of the picture that fails. Nothing is expected for
  // missing.png.
  std::vector<std::string> texts = {"blocked.txt", "broken.txt"};
  std::vector<std::string> previews;
  for (const Case& c : cases) {
    // Only missing.png has no bytes and stays away from the disk, but it is named on the command
    // line like the rest.
    if (c.bytes) Put(folder_ / c.picture, *c.bytes);
    arguments.push_back(c.picture);
    if (!c.error.empty()) {
      // A report starts with the picture's name just as it was given, not with its full path.
      reports.push_back(c.picture + ": " + c.error);
    } else {
      texts.push_back(c.name + ".txt");
      previews.push_back(c.name + ".bmp");
    }
  }
  const RunResult batch = Run(arguments);
  // A single failure is enough for status 1, although the other pictures are still converted.
  EXPECT_EQ(batch.status, 1);
  EXPECT_EQ(batch.out, "");
  std::sort(reports.begin(), reports.end());
  EXPECT_EQ(SortedLines(batch.err), reports);
  // Splitting into lines cannot tell whether the last one was ended; counting the line feeds can.
  EXPECT_EQ(std::count(batch.err.begin(), batch.err.end(), '\n'), std::ssize(reports));
  std::sort(texts.begin(), texts.end());
  std::sort(previews.begin(), previews.end());
  EXPECT_EQ(NamesIn(folder_ / "out"), texts);
  // No preview may be there for the blocked picture, whose conversion succeeded, nor for the two
  // that could not be read.
  EXPECT_EQ(NamesIn(folder_ / "previews"), previews);
  EXPECT_EQ(Slurp(folder_ / "out/broken.txt"), "earlier result");

  // The settings reach every picture: four.bmp in 4 x 12 cells.
  EXPECT_EQ(Slurp(folder_ / "out/four.txt"),
            DefaultResult({"240;", "240;", "144;", "144;", "pln \"\"", "0;", "0;", "32;", "32;",
                           "pln \"\""}));
  for (const Case& c : cases) {
    if (!c.error.empty()) continue;
    SCOPED_TRACE(c.picture);
    std::vector<std::string> single = settings;
    // The same two file names serve every round, each run replacing the files of the one before.
    single.insert(single.end(), {"-o", "single.txt", "--preview", "single.bmp", c.picture});
    const RunResult run = Run(single);
    // Stops before the files are compared, since after a failed run they would still be those of
    // the previous picture.
    ASSERT_EQ(run.status, 0) << run.err;
    // Slurp gives an empty text for a file that is not there, so existence is asserted on its own
    // to get a clear message.
    ASSERT_TRUE(fs::exists(folder_ / "out" / (c.name + ".txt")));
    ASSERT_TRUE(fs::exists(folder_ / "previews" / (c.name + ".bmp")));
    EXPECT_EQ(Slurp(folder_ / "out" / (c.name + ".txt")), Slurp(folder_ / "single.txt"));
    EXPECT_EQ(Slurp(folder_ / "previews" / (c.name + ".bmp")), Slurp(folder_ / "single.bmp"));
  }

  // All pictures converting: status 0 and nothing on standard error.
  std::vector<std::string> good = {"--output-dir", "out"};
  for (const Case& c : cases) {
    if (c.error.empty()) good.push_back(c.picture);
  }
  const RunResult allGood = Run(good);
  EXPECT_EQ(allGood.status, 0);
  EXPECT_EQ(allGood.err, "");
  EXPECT_EQ(allGood.out, "");
  EXPECT_EQ(Slurp(folder_ / "out/four.txt"), DefaultResult(kFourCellLines));
}

// The folder options name their files from the picture even when there is just one, and the
// preview gets the extension .bmp. The slash at the end of "previews/" must make no difference.
TEST_F(CliTest, FolderOptionsWorkForASinglePicture) {
  fs::create_directory(folder_ / "out");
  fs::create_directory(folder_ / "previews");
  const RunResult single = Run({"--preview", "single.bmp", "four.bmp"});
  ASSERT_EQ(single.status, 0);

  const RunResult both = Run({"--output-dir", "out", "--preview-dir", "previews/", "four.bmp"});
  EXPECT_EQ(both.status, 0);
  EXPECT_EQ(both.out, "");
  EXPECT_EQ(both.err, "");
  EXPECT_EQ(Slurp(folder_ / "out/four.txt"), DefaultResult(kFourCellLines));
  // The two ways of asking for a preview must give the same bytes.
  EXPECT_EQ(Slurp(folder_ / "previews/four.bmp"), Slurp(folder_ / "single.bmp"));

  // A preview folder with the text on standard output, as without it.
  const RunResult previewOnly = Run({"--preview-dir", "previews", "mixed.bmp"});
  EXPECT_EQ(previewOnly.status, 0);
  // A preview folder alone does not silence standard output; only an output file or folder does.
  EXPECT_EQ(previewOnly.out, DefaultResult({CellLine(0), "pln \"\""}));
  EXPECT_TRUE(fs::exists(folder_ / "previews/mixed.bmp"));

  // With --output-dir a failure names its picture, as in a batch.
  Put(folder_ / "bad.png", "not a png");
  // Taken after the earlier runs and the bad file, so it holds finished results that the failing
  // run must leave alone.
  const auto before = Snapshot();
  const RunResult failed = Run({"--output-dir", "out", "--preview-dir", "previews", "bad.png"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.err, std::string("bad.png: ") + messages::kPngInvalidHeader + "\n");
  EXPECT_EQ(Snapshot(), before);
}

// Either outcome is right, depending on the folder: a refusal before anything is written, or two
// separate files.
TEST_F(CliTest, NamesThatDifferOnlyInCaseAreOneFileWhereTheFolderIgnoresCase) {
  // "a/Cat.bmp b/cat.bmp" write out/Cat.txt and out/cat.txt: one file on
  // Windows and in every folder that ignores letter case, where the two
  // pictures' workers would race to write it.
  for (const char* name : {"a", "b", "out", "previews"}) fs::create_directory(folder_ / name);
  Put(folder_ / "a/Cat.bmp", FourCellPicture());
  // The two pictures differ in content, so that the results tell which picture each file came
  // from.
  Put(folder_ / "b/cat.bmp", Slurp(folder_ / "mixed.bmp"));
  // Asked of the output folder itself, because ignoring case is a property of the folder and
  // cannot be told from the system alone.
  const bool ignoresCase = cli::FolderIgnoresCase(In("out"));
  const auto before = Snapshot();
  const RunResult run = Run({"--output-dir", "out", "a/Cat.bmp", "b/cat.bmp"});
  if (ignoresCase) {
    EXPECT_EQ(run.status, 2);
    // The name in the message is spelled after the second picture, cat.txt and not Cat.txt.
    EXPECT_EQ(run.err, "image2varnok-cli: 'a/Cat.bmp' and 'b/cat.bmp' would both write '" +
                           SystemPath("out/cat.txt") +
                           "'\nUsage: image2varnok-cli [options] PICTURE...\n"
                           "Try 'image2varnok-cli --help' for more information.\n");
    EXPECT_EQ(Snapshot(), before);
  } else {
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(Slurp(folder_ / "out/Cat.txt"), DefaultResult(kFourCellLines));
    EXPECT_EQ(Slurp(folder_ / "out/cat.txt"), DefaultResult({CellLine(0), "pln \"\""}));
  }
}

// A failed run and then a good one write through the same links. The first must leave the old
// targets whole; the second must replace what the links lead to and not the links themselves.
TEST_F(CliTest, AnOutputThroughALinkIsReplacedWholeWhereTheLinkLeads) {
  Put(folder_ / "target.txt", "old text");
  Put(folder_ / "target.bmp", "old preview");
  std::error_code error;
  fs::create_symlink("target.txt", folder_ / "link.txt", error);
  if (error) GTEST_SKIP() << "this process may make no symbolic link";
  // Needs no error code: the first link has shown that links are allowed, so a failure here may
  // throw.
  fs::create_symlink("target.bmp", folder_ / "link.bmp");
  // A picture cut short fails when most of its text is written.
  const std::string png = Slurp(fs::path(I2V_TEST_DATA_DIR) / "pngsuite/basn2c08.png");
  // The end chunk of a PNG takes 12 bytes, so cutting 40 reaches into the chunk before it and the
  // decoder runs out of data.
  Put(folder_ / "cut.png", png.substr(0, png.size() - 40));

  const auto before = Snapshot();
  // Cells of one pixel give a text line for each pixel, so a good deal of output exists by the
  // time the cut is met.
  const RunResult failed = Run({"cut.png", "--cell-width", "1", "--cell-height", "1", "-o",
                                "link.txt", "--preview", "link.bmp"});
  EXPECT_EQ(failed.status, 1);
  // Reading a link gives its target's bytes, so this covers the old text and preview under both
  // their names.
  EXPECT_EQ(Snapshot(), before);

  const RunResult done = Run({"four.bmp", "-o", "link.txt", "--preview", "link.bmp"});
  EXPECT_EQ(done.status, 0) << done.err;
  EXPECT_EQ(Slurp(folder_ / "target.txt"), DefaultResult(kFourCellLines));
  EXPECT_EQ(Slurp(folder_ / "target.bmp").substr(0, 2), "BM");
  // The links stay links to the same names.
  EXPECT_EQ(fs::read_symlink(folder_ / "link.txt"), fs::path("target.txt"));
  EXPECT_EQ(fs::read_symlink(folder_ / "link.bmp"), fs::path("target.bmp"));
  // The full list of names also shows that neither run left a temporary file behind.
  EXPECT_EQ(NamesIn(folder_),
            (std::vector<std::string>{"cut.png", "four.bmp", "link.bmp", "link.txt", "mixed.bmp",
                                      "target.bmp", "target.txt"}));
}

// A fault in what the pictures share is reported once, without a picture's name in front, and not
// once per picture. It is no usage error either: the options are well formed, so the status is 1
// and no usage lines follow.
TEST_F(CliTest, BatchStopsBeforeAnyPictureWhenWhatAllNeedIsMissing) {
  fs::create_directory(folder_ / "out");
  // A plain file to be given as the output folder; the system's message for it differs from that
  // for a missing folder.
  Put(folder_ / "file", "a file");
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string err;
  };
  // clang-format off
  const Case cases[] = {
      {"missing_output_folder", {"--output-dir", "none", "four.bmp", "mixed.bmp"},
       "Cannot write into folder \"" + Full("none") + "\". " + Says().noSuchFile + ".\n"},
      {"output_folder_is_a_file", {"--output-dir", "file", "four.bmp", "mixed.bmp"},
       "Cannot write into folder \"" + Full("file") + "\". " + Says().notAFolder + ".\n"},
      {"missing_preview_folder", {"--output-dir", "out", "--preview-dir", "none/deeper", "four.bmp", "mixed.bmp"},
       "Cannot write into folder \"" + Full("none/deeper") + "\". " + Says().noSuchFolder + ".\n"},
      {"missing_template", {"--template", "none.txt", "--output-dir", "out", "four.bmp", "mixed.bmp"},
       "Cannot open file \"" + Full("none.txt") + "\". " + Says().noSuchFile + ".\n"},
  };
  // clang-format on
  const auto before = Snapshot();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult run = Run(c.arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    // In two of the cases the output folder is good and only the preview folder or the template is
    // missing; even there no text may have been written into it.
    EXPECT_EQ(Snapshot(), before);
  }
}

// The run on the file sets the expected text and preview. The same bytes then come through
// standard input three times: with the format named, with the text sent to a file, and with the
// format left to the first bytes.
TEST_F(CliTest, StandardInputConvertsAsTheSameFileWould) {
  const fs::path data = I2V_TEST_DATA_DIR;
  Put(folder_ / "photo.png", Slurp(data / "pngsuite/basn2c08.png"));
  Put(folder_ / "icon.ico", Slurp(data / "ico/pillow/hopper.ico"));
  fs::copy_file(data / "metafiles/pillow/drawing.emf", folder_ / "drawing.emf");
  // Many times what a pipe holds, so it arrives in many reads.
  Put(folder_ / "large.bmp", GradientPicture(1500, 1000, 7));
  struct Case {
    const char* name;
    const char* picture;
    const char* format;
    // A pipe cannot be rewound and does not tell its length, while a redirected file can do both,
    // so the large bitmap, of 54 + 4500 x 1000 = 4500054 bytes, is tried each way.
    bool piped;  // else a redirected file
  };
  const Case cases[] = {
      {"bitmap_through_a_pipe", "four.bmp", "bmp", true},
      {"png_through_a_pipe", "photo.png", "png", true},
      {"format_in_capitals", "photo.png", "PNG", true},
      {"icon_from_a_file", "icon.ico", "ico", false},
      {"metafile_through_a_pipe", "drawing.emf", "emf", true},
      {"large_bitmap_through_a_pipe", "large.bmp", "bmp", true},
      {"large_bitmap_from_a_file", "large.bmp", "bmp", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult fromFile = Run({"--preview", "file.bmp", c.picture});
    // The preview names are used again for each case; going on after a failure would compare with
    // the preview of an earlier picture.
    ASSERT_EQ(fromFile.status, 0) << fromFile.err;
    // Describes the input without using it up, so the same value can feed the three runs below.
    const Input input = c.piped ? Piped(Slurp(folder_ / c.picture)) : FromFile(folder_ / c.picture);
    const RunResult toOutput = Run({"--format", c.format, "--preview", "input.bmp", "-"}, input);
    EXPECT_EQ(toOutput.status, 0);
    EXPECT_EQ(toOutput.err, "");
    EXPECT_EQ(toOutput.out, fromFile.out);
    EXPECT_EQ(Slurp(folder_ / "input.bmp"), Slurp(folder_ / "file.bmp"));
    // Into a file, and with the reader named before the options that follow.
    const RunResult toFile = Run({"--format", c.format, "-o", "input.txt", "-"}, input);
    EXPECT_EQ(toFile.status, 0);
    EXPECT_EQ(Slurp(folder_ / "input.txt"), fromFile.out);
    // Without --format, the reader its first bytes name.
    const RunResult bySignature = Run({"--preview", "sniffed.bmp", "-"}, input);
    EXPECT_EQ(bySignature.status, 0) << bySignature.err;
    EXPECT_EQ(bySignature.out, fromFile.out);
    EXPECT_EQ(Slurp(folder_ / "sniffed.bmp"), Slurp(folder_ / "file.bmp"));
  }
}

// The failures of standard input follow the rules for files: status 1, one message and no output
// touched. They are of three kinds: an input that cannot be read, bytes the named reader refuses,
// and bytes that name no reader.
TEST_F(CliTest, StandardInputErrorsTouchNoFile) {
  const std::string png = Slurp(fs::path(I2V_TEST_DATA_DIR) / "pngsuite/basn2c08.png");
  Put(folder_ / "result.txt", "earlier result");
  Put(folder_ / "preview.bmp", "earlier preview");
  struct Case {
    const char* name;
    Input input;
    // Null leaves the option out, so the first bytes have to decide. "GIF88a" is close to a real
    // signature but is none, whereas "BM" is enough to choose the bitmap reader, which then fails
    // for lack of data.
    const char* format;
    std::string err;
  };
  // clang-format off
  const Case cases[] = {
      {"png_read_as_bitmap", Piped(png), "bmp", "Bitmap image is not valid.\n"},
      {"bitmap_read_as_png", Piped(FourCellPicture()), "png", std::string(messages::kPngInvalidHeader) + "\n"},
      {"nothing_to_read", Piped(""), "wmf", "Metafile is not valid.\n"},
      {"closed_input", ClosedInput(), "bmp", "Cannot read standard input. " + Says().closedInput + ".\n"},
      {"folder_as_input", FromFile(folder_), "bmp", "Cannot read standard input. " + Says().folderAsFile + ".\n"},
      // No --format: the first bytes must name the reader.
      {"no_known_signature", Piped("GIF88a and then some"), nullptr,
       "Standard input holds no picture this program knows by its first bytes (PNG, BMP, ICO, "
       "JPEG, GIF, WebP, EMF or placeable WMF); --format names its reader.\n"},
      {"nothing_and_no_format", Piped(""), nullptr,
       "Standard input holds no picture this program knows by its first bytes (PNG, BMP, ICO, "
       "JPEG, GIF, WebP, EMF or placeable WMF); --format names its reader.\n"},
      {"signature_of_a_cut_bitmap", Piped("BM cut short"), nullptr, "Stream read error.\n"},
  };
  // clang-format on
  const auto before = Snapshot();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments = {"-o", "result.txt", "--preview", "preview.bmp", "-"};
    // Goes in front of the other options, so that "-" stays the last word.
    if (c.format != nullptr) arguments.insert(arguments.begin(), {"--format", c.format});
    const RunResult run = Run(arguments, c.input);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(Snapshot(), before);
  }
}

// Option names ("-o", "--output-dir") among the words of `text`: a dash or
// two, then a letter. A lone "--" is the end of the options, not one.
std::set<std::string> OptionNames(const std::string& text) {
  // The name must stand at the start or after a blank or a comma, so the dashes inside
  // --cell-width begin no new name. From "-o, --output FILE" it takes -o and --output; FILE has no
  // dash. Names divided by other signs with no blank between them would be missed.
  static const std::regex kName(R"((?:^|[\s,])(--?[a-z][a-z0-9-]*))");
  std::set<std::string> names;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kName);
       it != std::sregex_iterator(); ++it) {
    // Group 1 is the name without the blank or comma matched in front of it.
    names.insert((*it)[1]);
  }
  return names;
}

// The options --help lists: its lines that start, indented, with one.
std::set<std::string> HelpOptions(const std::string& help) {
  std::set<std::string> names;
  std::istringstream in(help);
  for (std::string line; std::getline(in, line);) {
    // Exactly two blanks and a dash open an option's line; continuation lines, indented further,
    // are passed over. An option mentioned later on such a line is taken as well, and the set
    // keeps a repeated name once.
    if (line.rfind("  -", 0) == 0) names.merge(OptionNames(line));
  }
  return names;
}

// The options the manual's OPTIONS section lists: the tag lines of its
// .TP paragraphs, with the font changes and escaped minus signs read.
std::set<std::string> ManualOptions(const std::string& manual) {
  std::set<std::string> names;
  std::istringstream in(manual);
  // Two flags carry the place in the manual from line to line: whether the OPTIONS section is
  // open, and whether the line to come is the tag of a paragraph.
  bool inOptions = false;
  bool tagFollows = false;
  for (std::string line; std::getline(in, line);) {
    // Tested before the section flag, because a heading both opens the section and, being any
    // other heading, closes it.
    if (line.rfind(".SH", 0) == 0) {
      inOptions = line == ".SH OPTIONS";
      continue;
    }
    if (!inOptions) continue;
    if (line == ".TP") {
      tagFollows = true;
      continue;
    }
    if (!tagFollows) continue;
    // A paragraph has one tag line. Clearing the flag here keeps its description out, where other
    // options may be mentioned.
    tagFollows = false;
    // These four steps turn a tag into plain words. The line .BR \-o ", " \-\-output first gets
    // its minus signs, then loses the macro's name and the quotes, and leaves -o , --output for
    // OptionNames. Blanks are put in, not nothing, so that a name after a font change still has a
    // separator before it.
    line = std::regex_replace(line, std::regex(R"(\\f[BIRP])"), " ");
    line = std::regex_replace(line, std::regex(R"(\\-)"), "-");
    line = std::regex_replace(line, std::regex(R"(^\.[A-Z]+)"), " ");
    line = std::regex_replace(line, std::regex("\""), " ");
    names.merge(OptionNames(line));
  }
  return names;
}

// The options are written down in four places: the program's help, the manual, the completion and
// the set below. A new option has to be added to each of them, and to the list of options without
// a value at the end if it takes none.
TEST_F(CliTest, HelpManualAndCompletionNameTheSameOptions) {
  const RunResult help = Run({"--help"});
  ASSERT_EQ(help.status, 0);
  const std::set<std::string> fromHelp = HelpOptions(help.out);
  // Every option the program takes, so the extraction itself is checked.
  EXPECT_EQ(fromHelp, (std::set<std::string>{"-o",        "--output",       "--preview",
                                             "--show",    "--output-dir",   "--preview-dir",
                                             "--format",  "--cell-width",   "--cell-height",
                                             "--columns", "--cell-ratio",   "--mode",
                                             "--dither",  "--glyph-offset", "--max-pixels",
                                             "--line",    "--row-end",      "--template",
                                             "-h",        "--help",         "--version"}));

  const std::string manual = Slurp(I2V_CLI_MANPAGE);
  // A manual that cannot be opened reads as an empty text; this names the path instead of showing
  // a long difference between two sets.
  ASSERT_FALSE(manual.empty()) << I2V_CLI_MANPAGE;
  EXPECT_EQ(ManualOptions(manual), fromHelp);

  // The completion's list of options: the word list offered for a word
  // that starts with "-".
  const std::string completion = Slurp(I2V_CLI_COMPLETION);
  // A match keeps positions in the searched text and no copy of it, so the completion text must
  // outlive it unchanged.
  std::smatch list;
  ASSERT_TRUE(std::regex_search(completion, list, std::regex(R"(compgen -W '(-[^']*)')")))
      << "no option list in " << I2V_CLI_COMPLETION;
  EXPECT_EQ(OptionNames(list[1]), fromHelp);
  // The options whose value completion skips or completes are the ones
  // that take a value; "--" after one of them is no end of options.
  std::smatch skipped;
  // Finds the branch of the completion that steps over an option's value, and captures its
  // alternatives up to the closing parenthesis. OptionNames accepts a name only after a blank or a
  // comma, so the alternatives need blanks around their bars.
  ASSERT_TRUE(std::regex_search(
      completion, skipped, std::regex(R"(case \$\{words\[i\]\} in\s*([^)]*)\)\s*\(\(i\+\+\)\))")))
      << "no list of options with a value in " << I2V_CLI_COMPLETION;
  std::set<std::string> withValue = fromHelp;
  // The four options that stand alone. What is left must match the completion's branch in both
  // directions: an option missing there would have its value taken for a word of its own.
  for (const char* name : {"-h", "--help", "--version", "--show"}) withValue.erase(name);
  EXPECT_EQ(OptionNames(skipped[1]), withValue);
}

}  // namespace
}  // namespace i2v
