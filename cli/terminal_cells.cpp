#include "cli/terminal_cells.h"

#include <string>

#include "engine/palette.h"

namespace i2v::cli {

namespace {

// The background escape of a text palette index. The palette's index bits
// are blue 1, green 2, red 4 and intensity 8; the terminal's colour numbers
// have red 1, green 2 and blue 4, with 40-47 for the dark half (47 is light
// gray) and 100-107 for the bright one (100 is dark gray).
int BackgroundCode(unsigned index) {
  const unsigned terminal = (index & 4) >> 2 | (index & 2) | (index & 1) << 2;
  return static_cast<int>(((index & 8) != 0 ? 100 : 40) + terminal);
}

std::string CellText(PackedColor color) {
  unsigned index = 0;
  for (const PaletteEntry& entry : FullTextPalette) {
    if (entry.color == color) index = static_cast<unsigned>(entry.code / 16);
  }
  return "\x1b[" + std::to_string(BackgroundCode(index)) + "m ";
}

}  // namespace

void WriteTerminalCells(const Preview& preview,
                        const std::function<void(std::string_view)>& write) {
  std::string line;
  for (std::int32_t row = 0; row < preview.Rows(); ++row) {
    line.clear();
    for (std::int32_t column = 0; column < preview.Columns(); ++column) {
      line += CellText(preview.Pixel(column * preview.CellWidth(), row * preview.CellHeight()));
    }
    line += "\x1b[0m\n";
    write(line);
  }
}

}  // namespace i2v::cli
